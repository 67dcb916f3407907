/*
 * Checks a folder browser control on a temporary tree: where it starts, how it moves through
 * folders and its history, and which view settings outlive it. Tests seed the settings with
 * store(), create the control with make(), and often destroy it to see what stored() then returns.
 * Folders are read asynchronously, so a step that opens an unread folder runs inside waitLoaded(),
 * which keeps the Qt event loop going until the control reports it.
 */
#include "controls/ExplorerControl.h"

#include "PaneFixture.h"
#include "controls/WindowClient.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "platform/ui/FolderView.h"
#include "support/TempFolder.h"
#include "support/UiApplication.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEventLoop>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Control::ExplorerControl;
using Platform::Ui::FolderView;

// The control is made with this same section name, which is how store() and stored() reach its
// settings.
constexpr const char* kSection = "Window.explorer:1";
// A column is written as a GUID, a space and a number, and a list joins columns with commas. The
// type column is not in the default list.
const std::string kName = "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 10";
const std::string kSize = "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 12";
const std::string kType = "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 4";
const std::string kDate = "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 14";
const std::string kDefaultList = kName + "," + kSize + "," + kDate;

// A browser control filling the test pane, over a tree of folders and files.
class ExplorerControlTest : public PaneFixture {
protected:
    // The tests also name "gone", which must not be created here.
    ExplorerControlTest() {
        ensureUiApplication();
        tree.makeFolder("a/b/c");
        tree.makeFolder("other");
        tree.writeFile("a/clip.png", "png");
        tree.writeFile("a/日本語.txt", "text");
        tree.writeFile("a/z.wav", "wav");
    }

    std::string stored(const char* key) {
        return Setting::getSettingDocument()->getValue(kSection, key).text;
    }
    // Has to be called before make() if the value is to shape the new control.
    void store(const char* key, const std::string& text) {
        Setting::getSettingDocument()->getValue(kSection, key).text = text;
    }

    // Makes the control and lays it out, which makes the browser; waits until its first folder is read.
    void make() {
        control = std::make_unique<ExplorerControl>(pane->controls, 0, 0, 0, 0, kSection);
        // The layout is passed as the step because it creates the browser; the callback is then in
        // place before the first folder can be read.
        waitLoaded([&] { Window::WindowClient::layoutControls(pane->controls); });
        ASSERT_TRUE(control->initialised());
    }

    // Runs the step and the loop until the browser has read a folder it had not read before.
    template <typename Step> void waitLoaded(Step step) {
        bool loaded = false;
        QEventLoop loop;
        // Set before the step runs, so a folder read during the step itself is not missed. In that
        // case the loop is never entered: a quit() before exec() would not end it, and the test
        // would wait for the time limit.
        control->loaded = [&](const std::u16string&) {
            loaded = true;
            loop.quit();
        };
        step();
        // Only a lost signal runs into this bound; the test fails then.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!loaded)
            loop.exec();
        // The callback refers to locals of this function and must not outlive them.
        control->loaded = nullptr;
        EXPECT_TRUE(loaded) << "the folder was never read";
    }

    // Meant for folders the current control has not read yet. Back, forward and parent lead to
    // folders already read, so the tests call those directly.
    void browse(const std::string& name) {
        waitLoaded([&] { EXPECT_TRUE(control->browseTo(tree.wide(name))); });
    }

    // Declared before the control, so the folders are removed only after the control is gone.
    TempFolder tree;
    std::unique_ptr<ExplorerControl> control;
};

TEST_F(ExplorerControlTest, FirstStartShowsTheDesktopInDetailsWithTheDefaultColumns) {
    make();
    EXPECT_EQ(control->folderPath(), FolderView::desktopFolder());
    const Platform::Ui::FolderViewState state = control->view()->state();
    // View modes in these tests are 1 for icons, 3 for the small list and 4 for details.
    EXPECT_EQ(state.viewMode, 4);
    EXPECT_EQ(state.iconSize, 48);
    EXPECT_EQ(state.sortColumn, "");
    EXPECT_EQ(state.columns, (std::vector<std::string>{kName, kSize, kDate}));
    // Destroying the control comes first, so the checks see what it leaves behind in the settings.
    control.reset();
    EXPECT_EQ(stored("FolderViewMode"), "4");
    EXPECT_EQ(stored("FolderIconSize"), "48");
    EXPECT_EQ(stored("SortColumn"), "");
    EXPECT_EQ(stored("SortDirection"), "1");
    EXPECT_EQ(stored("ColumnNum"), "3");
    EXPECT_EQ(stored("ColumnList"), kDefaultList);
}

// Column settings that cannot be used are replaced by the defaults and stored so at the next change.
TEST_F(ExplorerControlTest, UnusableColumnSettingsFallBackToTheDefaults) {
    struct Case {
        const char* what;
        std::string num, list, widths;
    };
    // Each case breaks one rule: the count must agree with the keys, every key needs a width, a
    // width must be a number, and the column must be known. One bad entry discards the whole set,
    // so even the valid name and size columns give way to the three defaults.
    const Case cases[] = {
        {"count above the keys", "3", kName + "," + kSize, "100,80"},
        {"fewer widths than keys", "2", kName + "," + kSize, "100"},
        {"a width that is no number", "2", kName + "," + kSize, "100,wide"},
        {"an unknown column", "2", kName + ",{00000000-0000-0000-0000-000000000000} 2", "100,80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store("FolderPath", System::toUtf8String(tree.wide("a")));
        store("ColumnNum", c.num);
        store("ColumnList", c.list);
        store("ColumnWidth", c.widths);
        make();
        EXPECT_EQ(control->view()->state().columns, (std::vector<std::string>{kName, kSize, kDate}));
        // The change of folder is what puts the defaults into the settings, and they are checked
        // there before the control is destroyed.
        browse("other");
        EXPECT_EQ(control->settings.columnNum, 3);
        EXPECT_EQ(System::toUtf8String(control->settings.columnList), kDefaultList);
        control.reset();
        EXPECT_EQ(stored("ColumnNum"), "3");
    }
}

TEST_F(ExplorerControlTest, ViewStateSurvivesFolderChangesAndARestart) {
    struct Case {
        const char* what;
        Platform::Ui::FolderViewState state;
    };
    // The values are mode, icon size, sort column, direction, columns and their widths. A
    // direction of -1 is descending, and an empty sort column means unsorted.
    const Case cases[] = {
        {"large icons, sorted by size descending", {1, 96, kSize, -1, {kName, kDate}, {200, 120}}},
        {"small list, sorted by date", {3, 48, kDate, 1, {kDate, kName, kType}, {90, 150, 70}}},
        {"details, unsorted", {4, 32, "", 1, {kName}, {300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store("FolderPath", System::toUtf8String(tree.wide("a")));
        make();
        control->view()->apply(c.state);
        browse("other");
        EXPECT_EQ(control->view()->state(), c.state) << "kept across the change of folder";
        control.reset();
        make();
        EXPECT_EQ(control->folderPath(), tree.wide("other"));
        EXPECT_EQ(control->view()->state(), c.state) << "kept across a restart";
        control.reset();
        // Clears what this case stored, so that the next one can't pass on values left over. The
        // folder path is set afresh at the top of the loop.
        for (const char* key : {"FolderViewMode", "FolderIconSize", "SortColumn", "SortDirection",
                                "ColumnNum", "ColumnList", "ColumnWidth"})
            store(key, "");
    }
}

// The wheel with Ctrl over the browser, as the user changes the view.
TEST_F(ExplorerControlTest, CtrlWheelSwitchesBetweenDetailsAndIconsOfEverySize) {
    struct Case {
        const char* what;
        int32_t mode, size;
        int notches; // up positive
        Qt::KeyboardModifiers keys;
        int32_t shownMode, shownSize;
    };
    // From details or the small list, the first notch up only switches to icons at the current
    // size, and the second enlarges them, so two notches at 48 give 64. Going down from 48, the
    // first notch gives 32 and the second returns to details with the size still 32. At 256 a
    // further notch changes nothing.
    const Case cases[] = {
        {"details to icons", 4, 48, 1, Qt::ControlModifier, 1, 48},
        {"then larger", 4, 48, 2, Qt::ControlModifier, 1, 64},
        {"small list to icons", 3, 48, 1, Qt::ControlModifier, 1, 48},
        {"smaller icons", 1, 48, -1, Qt::ControlModifier, 1, 32},
        {"past the smallest to details", 1, 48, -2, Qt::ControlModifier, 4, 32},
        {"without Ctrl it scrolls", 4, 48, 1, Qt::NoModifier, 4, 48},
        {"no larger than 256", 1, 256, 1, Qt::ControlModifier, 1, 256},
    };
    store("FolderPath", System::toUtf8String(tree.wide("a")));
    make();
    FolderView& view = *control->view();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.apply({c.mode, c.size, "", 1, {kName}, {100}});
        // Looked up after apply(), since the stack's current page may have changed with the mode.
        // The event goes to the viewport of the page that is showing.
        auto& shown =
            dynamic_cast<QAbstractScrollArea&>(*static_cast<QStackedWidget&>(view.widget()).currentWidget());
        const QPoint at(10, 10);
        // One wheel notch is an angle of 120.
        QWheelEvent wheel(at, shown.viewport()->mapToGlobal(at), {}, {0, c.notches * 120}, Qt::NoButton,
                          c.keys, Qt::NoScrollPhase, false);
        QApplication::sendEvent(shown.viewport(), &wheel);
        EXPECT_EQ(view.state().viewMode, c.shownMode);
        EXPECT_EQ(view.state().iconSize, c.shownSize);
    }
    browse("other");
    control.reset();
    // The last case ended with icons at 256, and that is what must be stored.
    EXPECT_EQ(stored("FolderViewMode"), "1") << "the last view is kept";
    EXPECT_EQ(stored("FolderIconSize"), "256");
}

TEST_F(ExplorerControlTest, APathThatDoesNotExistOpensTheDesktop) {
    store("FolderPath", System::toUtf8String(tree.wide("gone")));
    make();
    EXPECT_EQ(control->folderPath(), FolderView::desktopFolder());
    browse("a");
    // A file is no folder, so the call fails. The control doesn't stay on "a" but falls back to
    // the desktop.
    EXPECT_FALSE(control->browseTo(tree.wide("a/clip.png")));
    EXPECT_EQ(control->folderPath(), FolderView::desktopFolder());
}

TEST_F(ExplorerControlTest, BackAndForwardWalkTheControlsOwnHistory) {
    store("FolderPath", System::toUtf8String(tree.wide("a")));
    make();
    std::vector<std::u16string> heard;
    // Set after make(), so the first folder is not among those heard.
    control->navigated = [&](ExplorerControl& shown) { heard.push_back(shown.folderPath()); };
    browse("a/b");
    browse("a/b/c");
    ASSERT_TRUE(control->back());
    EXPECT_EQ(control->folderPath(), tree.wide("a/b"));
    ASSERT_TRUE(control->back());
    EXPECT_EQ(control->folderPath(), tree.wide("a"));
    // The history is a, a/b, a/b/c, and two steps back have reached its start. A failed step
    // leaves the folder alone and adds nothing to heard.
    EXPECT_FALSE(control->back());
    ASSERT_TRUE(control->forward());
    EXPECT_EQ(control->folderPath(), tree.wide("a/b"));

    // A new folder drops the way forward.
    browse("other");
    EXPECT_FALSE(control->forward());
    ASSERT_TRUE(control->back());
    EXPECT_EQ(control->folderPath(), tree.wide("a/b"));
    ASSERT_TRUE(control->parent());
    EXPECT_EQ(control->folderPath(), tree.wide("a"));
    // Eight successful moves make eight entries, with back, forward and parent reported just like
    // a browse.
    EXPECT_EQ(heard, (std::vector<std::u16string>{tree.wide("a/b"), tree.wide("a/b/c"), tree.wide("a/b"),
                                                  tree.wide("a"), tree.wide("a/b"), tree.wide("other"),
                                                  tree.wide("a/b"), tree.wide("a")}));
}

TEST_F(ExplorerControlTest, DraggedFilesTravelAsAUriList) {
    store("FolderPath", System::toUtf8String(tree.wide("a")));
    make();
    control->view()->selectPaths({tree.wide("a/z.wav"), tree.wide("a/日本語.txt")});
    const std::vector<std::u16string> selected = control->selectedItems();
    // Compared as sets, so the test does not depend on the order in which the view lists its
    // selection.
    EXPECT_EQ(std::set<std::u16string>(selected.begin(), selected.end()),
              (std::set<std::u16string>{tree.wide("a/z.wav"), tree.wide("a/日本語.txt")}));

    const std::unique_ptr<QMimeData> data = control->view()->dragData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    std::set<std::u16string> dragged;
    // Turning each URL back into a local path also checks that the Japanese file name survives the
    // encoding.
    for (const QUrl& url : data->urls()) {
        EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        dragged.insert(url.toLocalFile().toStdU16String());
    }
    EXPECT_EQ(dragged, (std::set<std::u16string>{tree.wide("a/z.wav"), tree.wide("a/日本語.txt")}));
}

TEST_F(ExplorerControlTest, HidingThePaneHidesTheBrowserAndShowingRestoresIt) {
    store("FolderPath", System::toUtf8String(tree.wide("a")));
    make();
    FolderView* view = control->view();
    EXPECT_TRUE(view->shown());
    // Both the rectangle handed out by the fixture and the pane's show flag are changed; the
    // layout call then passes the new state on to the browser.
    service.laidOut = Window::WindowClient::kHiddenRect;
    pane->setShow(false);
    Window::WindowClient::layoutControls(pane->controls);
    EXPECT_FALSE(view->shown());
    // The same view object must remain, which lets the folder still be there when the pane is
    // shown again.
    EXPECT_EQ(control->view(), view) << "kept while hidden";
    service.laidOut = {0, 0, 200, 100};
    pane->setShow(true);
    Window::WindowClient::layoutControls(pane->controls);
    EXPECT_TRUE(view->shown());
    EXPECT_EQ(control->folderPath(), tree.wide("a"));
}

} // namespace
