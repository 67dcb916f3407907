/*
 * Drives explorer panes over a temporary folder tree and checks browsing, history, the pane menu,
 * dragging files and the bookmarks. The bookmark list is shared by the panes: making the first
 * pane fills it from the bookmark file, and destroying that pane writes it back. Tests therefore
 * set the list after makePanes and call panes.clear() before they read the file. Folders are read
 * in the background, so a step that opens a new one runs inside waitLoaded, while dialogs,
 * messages and menus are answered by runners the test installs.
 */
#include "panes/ExplorerPane.h"

#include "../controls/PaneFixture.h"
#include "ListDoubles.h"
#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "controls/InputDialogs.h"
#include "controls/ListBox.h"
#include "controls/WindowMenu.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/UiThread.h"
#include "platform/ui/FolderView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"
#include "support/UiApplication.h"

#include <QEventLoop>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace TestSupport;
using Component::Bookmark;
using Component::ExplorerPane;
namespace Bookmarks = Component::ExplorerBookmarks;

// Everything runs on the test's thread.
class InlineUi : public System::UiThread {
public:
    bool isUiThread() const override { return true; }
    // Runs the function before returning, so the result of posted work can be checked on the next
    // line and no loop has to turn.
    void post(std::function<void()> function) override { function(); }
    bool send(std::function<void()> function) override {
        function();
        return true;
    }
    bool beginBlockingWait() override { return true; }
    void endBlockingWait() override {}
};

// Explorer panes over a tree of folders, with their dialogs, messages, menus and bookmark list answered
// by the test.
class ExplorerPaneTest : public PaneFixture {
protected:
    ExplorerPaneTest() {
        // Qt needs its application object before a widget is made, so this comes first.
        ensureUiApplication();
        folder.writeFile("install/style.conf", std::string("[Color]\n") + kRangeColours +
                                                   "Border=ff0000\nBorderFocus=00ff00\nTextSelect=0000ff\n"
                                                   "[Font]\nEditControl=11,Noto Sans CJK JP\n");
        // The old service is destroyed before the new one is made, so two never exist side by
        // side. The new one is made after the style file has been written.
        settings.reset();
        settings = std::make_unique<Setting::SettingService>();
        tree.makeFolder("a");
        tree.makeFolder("b");
        tree.makeFolder("clips.v2");
        // The list is not a member of the test and outlives it, so it is emptied here and again at
        // the end.
        Bookmarks::list().clear();
        ExplorerPane::lentListBox = &listBox;
        Platform::Ui::setMessageBoxRunner([this](const Platform::Ui::MessageBoxRequest& request) {
            messages.push_back(request.text);
            return Platform::Ui::MessageAnswer::Ok;
        });
        // Stands in for the name dialog: keeps the name it was offered, then types the test's
        // answer, or cancels when there is none. The cast to a reference throws if a dialog of
        // another kind is opened.
        Dialog::setDialogRunner([this](Dialog::DialogTemplate& dialog) {
            auto& input = dynamic_cast<Dialog::InputStringDialog&>(dialog);
            offeredNames.push_back(input.item->value);
            if (!answer)
                return false;
            input.item->value = *answer;
            return true;
        });
    }
    ~ExplorerPaneTest() override {
        // The panes go first, while the list box, the runners and the bookmarks they may use are
        // still in place. The runners hold a pointer to this test and must not outlast it.
        panes.clear();
        ExplorerPane::lentListBox = nullptr;
        Platform::Ui::setMessageBoxRunner(nullptr);
        Dialog::setDialogRunner(nullptr);
        Platform::Ui::Menu::setRunner({});
        Bookmarks::list().clear();
    }

    std::string bookmarkFile() const {
        return System::toUtf8String(System::FileName::expandToString(ExplorerPane::kBookmarkFile));
    }
    std::string readBookmarkFile() const {
        // Binary mode keeps the carriage returns, which the tests compare.
        std::ifstream in(bookmarkFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void writeBookmarkFile(const std::string& bytes) const {
        // A test may write the file before anything has made its folder.
        std::filesystem::create_directories(std::filesystem::path(bookmarkFile()).parent_path());
        std::ofstream(bookmarkFile(), std::ios::binary) << bytes;
    }

    // Makes the panes with the indices 0 to count - 1, lays each out and waits until its browser has
    // read its first folder.
    void makePanes(uint32_t count) {
        for (uint32_t index = 0; index < count; ++index) {
            panes.push_back(std::make_unique<ExplorerPane>(index));
            ExplorerPane& pane = *panes.back();
            pane.setClientRect({0, 0, 300, 200});
            // Laying the pane out starts its first reading, so it has to happen inside the wait.
            waitLoaded(pane, [&] { pane.procMove(); });
            ASSERT_TRUE(pane.view().initialised());
        }
    }

    // Runs the step and the loop until the pane's browser has read a folder it had not read before.
    template <typename Step> void waitLoaded(ExplorerPane& pane, Step step) {
        bool loaded = false;
        QEventLoop loop;
        // Set before the step runs, because the folder may already be read by the time the step
        // returns.
        pane.view().loaded = [&](const std::u16string&) {
            loaded = true;
            loop.quit();
        };
        step();
        // Only a lost signal runs into this bound; the test fails then.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // Quitting a loop that has not started does nothing. If the signal came during the step,
        // starting the loop now would wait for the time limit.
        if (!loaded)
            loop.exec();
        // The callback refers to local variables, so it must be gone before they are.
        pane.view().loaded = nullptr;
        EXPECT_TRUE(loaded) << "the folder was never read";
    }

    void browse(ExplorerPane& pane, const std::string& name) {
        // For folders this pane has not read yet. Going back to a known one gives no signal, and
        // the wait would run out.
        waitLoaded(pane, [&] { ASSERT_TRUE(pane.view().browseTo(tree.wide(name))); });
    }

    // The pane menu as shown: every item's text and whether it is enabled, the chosen one run.
    std::vector<std::pair<std::u16string, bool>> openMenu(ExplorerPane& pane, const std::u16string& choice) {
        std::vector<std::pair<std::u16string, bool>> shown;
        // Takes the place of the popup: tries 40 ids from the first command on, skips those
        // without an item, and returns the id whose text was asked for. With no match it returns
        // 0.
        Platform::Ui::Menu::setRunner([&](Platform::Ui::Menu& menu, int, int) -> uint32_t {
            uint32_t chosen = 0;
            for (uint32_t id = Window::RootMenu::FirstCommandId; id < Window::RootMenu::FirstCommandId + 40;
                 ++id) {
                const std::optional<std::u16string> text = menu.itemText(id);
                if (!text)
                    continue;
                shown.emplace_back(*text, menu.isItemEnabled(id));
                if (*text == choice)
                    chosen = id;
            }
            return chosen;
        });
        pane.onContextMenu(0, 0);
        return shown;
    }

    TempFolder tree;
    InlineUi ui;
    // Declared after the thread object it refers to, so it is also destroyed before it.
    Event::EventService events{ui};
    Window::ListBox listBox{std::make_unique<FakeList>()};
    // The list box owns the fake window. This reference lets a test read the texts and set the
    // selection directly.
    FakeList& list = static_cast<FakeList&>(listBox.window());
    std::vector<std::u16string> messages;
    std::vector<std::u16string> offeredNames;
    // Empty means that the user cancels the name dialog.
    std::optional<std::u16string> answer;
    std::vector<std::unique_ptr<ExplorerPane>> panes;
};

TEST_F(ExplorerPaneTest, EachInstanceHasItsTitleAndSectionAndNoneFloats) {
    // A floating key left in the settings would put the pane in a frame it could never leave.
    Setting::getSettingDocument()->getValue("Window.explorer:2", "floating").text = "1";
    // Sections count from 1 and indices from 0, so the key set above belongs to panes[1].
    makePanes(3);
    for (uint32_t i = 0; i < 3; ++i) {
        const std::string number = std::to_string(i + 1);
        EXPECT_EQ(panes[i]->title(), u"メディアエクスプローラー:" + System::toWideString(number));
        EXPECT_EQ(std::string(panes[i]->section()), "Window.explorer:" + number);
        EXPECT_EQ(panes[i]->hidden(), i != 0) << "only the first is shown at first";
    }
    // The search is limited to position 0, so this asks whether the error text starts with the
    // message.
    EXPECT_EQ(thrownText([&] { panes[1]->recreateClient(); }).rfind("not support floating window\n", 0), 0u);
    EXPECT_EQ(panes[1]->layout.floating, 0);
    panes.clear();
    // Destroying the panes writes their layout, which replaces the "1" set at the start.
    EXPECT_EQ(Setting::getSettingDocument()->getValue("Window.explorer:2", "floating").text, "0");
}

TEST_F(ExplorerPaneTest, ABookmarkShowsAtOnceInEveryPaneOnItsFolder) {
    makePanes(3);
    // Two panes on one folder and a third elsewhere: a bookmark for "a" must rename the first two
    // and leave the third with its path.
    browse(*panes[0], "a");
    browse(*panes[1], "a");
    browse(*panes[2], "b");
    answer = u"素材 2";
    ASSERT_TRUE(panes[0]->addBookmark());
    EXPECT_EQ(offeredNames, std::vector<std::u16string>{u"a"});
    EXPECT_EQ(Bookmarks::list(), (std::vector<Bookmark>{{u"素材 2", tree.wide("a")}}));
    EXPECT_EQ(panes[0]->pathInput().text(), u"素材 2");
    EXPECT_EQ(panes[1]->pathInput().text(), u"素材 2");
    EXPECT_EQ(panes[1]->getTitle(), u"素材 2");
    EXPECT_EQ(panes[2]->pathInput().text(), tree.wide("b"));

    // Bookmarked: only removing is offered, and removing reaches every pane.
    const auto shown = openMenu(*panes[1], u"ブックマークから削除");
    // Removed through a pane other than the one that added it, so the change has to travel both
    // ways.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(std::u16string(u"ブックマークに追加"), false));
    EXPECT_EQ(shown[1], std::make_pair(std::u16string(u"ブックマークから削除"), true));
    EXPECT_TRUE(Bookmarks::list().empty());
    EXPECT_EQ(panes[0]->pathInput().text(), tree.wide("a"));
    EXPECT_EQ(panes[1]->getTitle(), tree.wide("a"));
}

TEST_F(ExplorerPaneTest, AddingUnderAnExistingNameReplacesThatBookmark) {
    makePanes(1);
    ExplorerPane& pane = *panes[0];
    // Set after the pane is made, since making it loads the list.
    Bookmarks::list() = {{u"x", tree.wide("a")}, {u"y", tree.wide("clips.v2")}};
    browse(pane, "b");
    answer = u"x";
    ASSERT_TRUE(pane.addBookmark());
    // The old "x" is taken out and the new one added at the end, so "y" moves to the front.
    EXPECT_EQ(Bookmarks::list(),
              (std::vector<Bookmark>{{u"y", tree.wide("clips.v2")}, {u"x", tree.wide("b")}}));

    answer.reset();
    // Folder "a" has no bookmark any more, as "x" now points to "b", so the cancelled dialog is
    // the reason nothing is added.
    browse(pane, "a");
    EXPECT_FALSE(pane.addBookmark()) << "cancelled";
    EXPECT_EQ(Bookmarks::list().size(), 2u);
}

TEST_F(ExplorerPaneTest, AFolderThatIsGoneCannotBeBookmarked) {
    makePanes(1);
    browse(*panes[0], "a");
    // Removed while the pane still shows it. The check must look at the disk, and must do so
    // before asking for a name.
    std::filesystem::remove(tree.path() / "a");
    answer = u"gone";
    EXPECT_FALSE(panes[0]->addBookmark());
    EXPECT_EQ(messages, std::vector<std::u16string>{u"このフォルダはブックマークに追加できません"});
    EXPECT_TRUE(offeredNames.empty()) << "no dialog";
    EXPECT_TRUE(Bookmarks::list().empty());
}

TEST(ExplorerBookmarkName, IsTheLastPartWithoutItsExtension) {
    // Separators of both kinds count and those at the end are dropped. The last part is then cut
    // at its last dot, so "a.b.c" gives "a.b", but a dot at the very start is kept, as in
    // ".config". The root has no last part and gives an empty name.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"/media/clips.v2", u"clips"},   {u"/media/clips.v2/", u"clips"},
        {u"/media/a.b.c", u"a.b"},        {u"C:\\data\\scene.old", u"scene"},
        {u"/media\\mixed/name", u"name"}, {u"/home/u/.config", u".config"},
        {u"/home/u/素材//", u"素材"},     {u"/", u""},
    };
    for (const auto& [folder, name] : cases)
        EXPECT_EQ(Bookmarks::defaultName(folder), name) << System::toUtf8String(folder);
}

TEST_F(ExplorerPaneTest, TheFirstPaneSavesTheBookmarksAsCrLfUtf8) {
    makePanes(2);
    Bookmarks::list() = {{u"素材 2", u"/srv/映像/é"}, {u"b", u"/b"}};
    // Removes the second pane alone, whose end must not write the file.
    panes.pop_back();
    EXPECT_FALSE(std::filesystem::exists(bookmarkFile())) << "only the first pane saves";
    panes.clear();
    EXPECT_EQ(readBookmarkFile(), "[bookmark.0]\r\nname=素材 2\r\npath=/srv/映像/é\r\n"
                                  "[bookmark.1]\r\nname=b\r\npath=/b\r\n");

    // A new first pane reads the file back, which shows that names and paths outside ASCII survive
    // the round trip.
    makePanes(1);
    EXPECT_EQ(Bookmarks::list(), (std::vector<Bookmark>{{u"素材 2", u"/srv/映像/é"}, {u"b", u"/b"}}));
}

// explorer.ini has no escape for a line break: a bookmark with a line feed, or with a carriage return at
// the end of its name or path (read as part of the line's end), is left out with a warning rather than
// splitting the file or coming back changed; a carriage return inside either is kept.
TEST_F(ExplorerPaneTest, ABookmarkWithALineBreakIsNotSaved) {
    makePanes(1);
    // Four of the seven are left out: a line feed in a name, one in a path, and a carriage return
    // at the end of a name and of a path. The three that stay are numbered 0 to 2 without gaps.
    Bookmarks::list() = {{u"a", u"/a"},     {u"two\nlines", u"/b"}, {u"c", u"/c\r\nd"}, {u"r\rr", u"/r\rr"},
                         {u"end\r", u"/f"}, {u"g", u"/g\r"},        {u"e", u"/e"}};
    // Must be listening before the panes go, since the warnings are written during the save.
    TestSupport::LogCapture log;
    panes.clear();
    EXPECT_EQ(readBookmarkFile(),
              "[bookmark.0]\r\nname=a\r\npath=/a\r\n[bookmark.1]\r\nname=r\rr\r\npath=/r\rr\r\n"
              "[bookmark.2]\r\nname=e\r\npath=/e\r\n");
    const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
    EXPECT_EQ(
        std::count_if(warnings.begin(), warnings.end(),
                      [](const std::string& line) { return line.find("line break") != std::string::npos; }),
        4);
    makePanes(1);
    EXPECT_EQ(Bookmarks::list(), (std::vector<Bookmark>{{u"a", u"/a"}, {u"r\rr", u"/r\rr"}, {u"e", u"/e"}}));
}

TEST_F(ExplorerPaneTest, RemovingABookmarkRenumbersTheFileWithoutAGap) {
    makePanes(1);
    ExplorerPane& pane = *panes[0];
    Bookmarks::list() = {{u"x", tree.wide("a")}, {u"y", tree.wide("b")}, {u"z", tree.wide("clips.v2")}};
    browse(pane, "b");
    // Removes the bookmark of the folder on show, here "y". Then "z" has to move from number 2 to
    // 1, because loading stops at the first missing number.
    openMenu(pane, u"ブックマークから削除");
    panes.clear();
    const std::string a = System::toUtf8String(tree.wide("a"));
    const std::string clips = System::toUtf8String(tree.wide("clips.v2"));
    EXPECT_EQ(readBookmarkFile(),
              "[bookmark.0]\r\nname=x\r\npath=" + a + "\r\n[bookmark.1]\r\nname=z\r\npath=" + clips + "\r\n");
    makePanes(1);
    EXPECT_EQ(Bookmarks::list(),
              (std::vector<Bookmark>{{u"x", tree.wide("a")}, {u"z", tree.wide("clips.v2")}}));
}

// The file is replaced whole, never rewritten in place: a reader of the old file reads it to its end, and a
// save that cannot finish leaves nothing behind.
TEST_F(ExplorerPaneTest, TheBookmarkFileIsReplacedWhole) {
    const std::string old = "[bookmark.0]\r\nname=old\r\npath=/old\r\n";
    writeBookmarkFile(old);
    // Opened before the save and read after it. Writing into the same file would change what this
    // reader sees, while a replaced file stays complete for those who have it open.
    std::ifstream reader(bookmarkFile(), std::ios::binary);
    makePanes(1);
    Bookmarks::list() = {{u"new", u"/new"}};
    panes.clear();
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), old);
    EXPECT_EQ(readBookmarkFile(), "[bookmark.0]\r\nname=new\r\npath=/new\r\n");

    const std::filesystem::path data = std::filesystem::path(bookmarkFile()).parent_path();
    // Names of temporary files next to the bookmark file. There must be none after a save, whether
    // it worked or failed.
    const auto leftOver = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            if (entry.path().filename().string().find(".tmp") != std::string::npos)
                names.push_back(entry.path().filename().string());
        }
        return names;
    };
    EXPECT_TRUE(leftOver().empty());

    // A folder in the file's place: the save fails silently and the folder stays as it was.
    std::filesystem::remove(bookmarkFile());
    // A folder with something in it cannot be replaced by a file, so the save has to give up. The
    // inner folder shows that nothing was cleared away to make room.
    std::filesystem::create_directories(std::filesystem::path(bookmarkFile()) / "kept");
    makePanes(1);
    Bookmarks::list() = {{u"lost", u"/lost"}};
    panes.clear();
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(bookmarkFile()) / "kept"));
    EXPECT_TRUE(leftOver().empty());
}

TEST_F(ExplorerPaneTest, LoadingStopsAtTheFirstGapOrIncompleteBookmark) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<Bookmark> loaded;
    };
    const Case cases[] = {
        {"numbering gap", "[bookmark.0]\nname=a\npath=/a\n[bookmark.2]\nname=c\npath=/c\n", {{u"a", u"/a"}}},
        {"no path",
         "[bookmark.0]\nname=a\npath=/a\n[bookmark.1]\nname=b\n[bookmark.2]\nname=c\npath=/c\n",
         {{u"a", u"/a"}}},
        {"none at 0", "[bookmark.1]\nname=b\npath=/b\n", {}},
        {"no file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also removes what the previous case saved when its pane was destroyed. A file that is
        // not there is no error for this call.
        std::filesystem::remove(bookmarkFile());
        if (!c.file.empty())
            writeBookmarkFile(c.file);
        // Loading must replace the list and not add to it, even when there is no file at all.
        Bookmarks::list() = {{u"stale", u"/stale"}};
        makePanes(1);
        EXPECT_EQ(Bookmarks::list(), c.loaded);
        panes.clear();
    }
}

TEST_F(ExplorerPaneTest, TheBookmarkListSortsNaturallyAndMarksTheShownFolder) {
    makePanes(1);
    ExplorerPane& pane = *panes[0];
    browse(pane, "a");
    pane.bookmarkButton().clickCallback(pane.bookmarkButton());
    EXPECT_FALSE(listBox.shown()) << "no list without bookmarks";

    // Out of order on purpose. Case is ignored and digits compare as numbers, so 2 comes before
    // 10. Two entries point to the shown folder "a" and sort to places 0 and 1, of which the later
    // is marked.
    Bookmarks::list() = {{u"item10", tree.wide("b")}, {u"item2", tree.wide("a")}, {u"Item1", tree.wide("a")}};
    pane.bookmarkButton().clickCallback(pane.bookmarkButton());
    ASSERT_TRUE(listBox.shown());
    EXPECT_EQ(list.texts, (std::vector<std::u16string>{u"Item1", u"item2", u"item10"}));
    EXPECT_EQ(list.selection, 1) << "the last entry of the shown folder";
    // Opening the list sorts the shared bookmarks themselves and not just a copy for display, so
    // the saved file has the new order too.
    EXPECT_EQ(Bookmarks::list()[2].name, u"item10") << "the list stays sorted";

    // The third entry is "item10", and choosing it must open its folder "b".
    list.setCurrentSelection(2);
    waitLoaded(pane, [&] { listBox.select(); });
    EXPECT_EQ(pane.view().folderPath(), tree.wide("b"));
    EXPECT_EQ(pane.pathInput().text(), u"item10");
    listBox.hide();
    panes.clear();
    // The name follows directly after the first section line, whose 12 characters and line end put
    // it at position 14.
    EXPECT_EQ(readBookmarkFile().find("name=Item1"), std::string("[bookmark.0]\r\n").size());
}

TEST_F(ExplorerPaneTest, ButtonsAndThePathInputNavigate) {
    makePanes(1);
    ExplorerPane& pane = *panes[0];
    browse(pane, "a");
    // The code of the Enter key, kept in a variable because keyHook takes a modifiable argument. A
    // true result means the input has used the key up.
    uint32_t enter = 13;
    pane.pathInput().setText(tree.wide("b"));
    waitLoaded(pane, [&] { EXPECT_TRUE(pane.pathInput().keyHook(enter)); });
    EXPECT_EQ(pane.view().folderPath(), tree.wide("b"));
    uint32_t letter = 'A';
    EXPECT_FALSE(pane.pathInput().keyHook(letter)) << "other keys go to the input";

    // No wait here or for the way forward: both folders were read before, and the path changes at
    // once. The parent folder below is new to the pane and needs one.
    pane.backButton().clickCallback(pane.backButton());
    EXPECT_EQ(pane.pathInput().text(), tree.wide("a"));
    pane.forwardButton().clickCallback(pane.forwardButton());
    EXPECT_EQ(pane.pathInput().text(), tree.wide("b"));
    waitLoaded(pane, [&] { pane.parentButton().clickCallback(pane.parentButton()); });
    EXPECT_EQ(pane.pathInput().text(), tree.wide());

    // A path that does not exist still uses up the key, and the pane falls back to the desktop
    // folder.
    pane.pathInput().setText(tree.wide("missing"));
    EXPECT_TRUE(pane.pathInput().keyHook(enter));
    EXPECT_EQ(pane.view().folderPath(), Platform::Ui::FolderView::desktopFolder());
}

// Back and forward walk the pane's own history, and the path input names a bookmarked folder by its name.
TEST_F(ExplorerPaneTest, EachPaneWalksItsOwnHistory) {
    tree.makeFolder("c");
    makePanes(2);
    ExplorerPane& first = *panes[0];
    ExplorerPane& second = *panes[1];
    Bookmarks::list() = {{u"素材", tree.wide("a")}};
    browse(first, "a");
    browse(first, "b");
    // The newest visit of all, but in the other pane. A shared history would make the first pane's
    // back button start from here.
    browse(second, "clips.v2");
    const auto click = [](Control::IconButtonControl& button) { button.clickCallback(button); };

    click(first.backButton());
    EXPECT_EQ(first.pathInput().text(), u"素材");
    EXPECT_EQ(first.getTitle(), u"素材");
    EXPECT_EQ(second.view().folderPath(), tree.wide("clips.v2")) << "the other pane stays";
    click(second.backButton());
    EXPECT_EQ(first.view().folderPath(), tree.wide("a")) << "and its back is its own";
    click(first.forwardButton());
    EXPECT_EQ(first.pathInput().text(), tree.wide("b"));
    // The history ends at "b", so this click must leave the folder as it is.
    click(first.forwardButton());
    EXPECT_EQ(first.view().folderPath(), tree.wide("b")) << "nothing ahead";

    // A new folder after going back drops the way forward.
    click(first.backButton());
    // The history was at "a" with "b" ahead. Opening "c" puts it in place of "b", so forward does
    // nothing and back leads to "a".
    browse(first, "c");
    click(first.forwardButton());
    EXPECT_EQ(first.view().folderPath(), tree.wide("c"));
    click(first.backButton());
    EXPECT_EQ(first.pathInput().text(), u"素材");
}

// Files dragged out of a pane travel as local file URLs, whatever their names hold.
TEST_F(ExplorerPaneTest, DraggedFilesCarryTheirPathsAsAUriList) {
    // Names with characters that mean something in a URL, such as #, %, ? and a space. If they
    // were not escaped, the paths read back below would be cut or changed.
    const std::vector<std::string> names = {"clip.png", "素材 #1 100%.wav", "a;b?c.txt"};
    for (const std::string& name : names)
        tree.writeFile("a/" + name, "x");
    makePanes(1);
    ExplorerPane& pane = *panes[0];
    browse(pane, "a");
    // Sets, because the order of the dragged files need not be that of the selection.
    std::set<std::u16string> chosen;
    for (const std::string& name : names)
        chosen.insert(tree.wide("a/" + name));
    pane.view().view()->selectPaths(std::vector<std::u16string>(chosen.begin(), chosen.end()));
    const std::unique_ptr<QMimeData> data = pane.view().view()->dragData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    std::set<std::u16string> dragged;
    for (const QUrl& url : data->urls()) {
        EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        dragged.insert(url.toLocalFile().toStdU16String());
    }
    EXPECT_EQ(dragged, chosen);
}

TEST_F(ExplorerPaneTest, TheDataFolderItemsOpenTheProgramsFolders) {
    makePanes(1);
    ExplorerPane& pane = *panes[0];
    browse(pane, "a");
    const std::u16string scripts = System::FileName::expandToString(u"%Script%");
    // The folder has to exist, or choosing its menu item would have nothing to show.
    std::filesystem::create_directories(System::toUtf8String(scripts));
    std::vector<std::pair<std::u16string, bool>> shown;
    // The chosen item runs within openMenu and starts the reading, so the whole menu call is the
    // step to wait for.
    waitLoaded(pane, [&] { shown = openMenu(pane, u"スクリプトフォルダ"); });
    EXPECT_EQ(pane.view().folderPath(), scripts);
    // Guards the indices used below, the highest of which is 11.
    ASSERT_GE(shown.size(), 12u);
    // The menu was built while "a" was on show. That folder has no bookmark, so adding is enabled
    // and removing is not.
    EXPECT_EQ(shown[0], std::make_pair(std::u16string(u"ブックマークに追加"), true));
    EXPECT_EQ(shown[1], std::make_pair(std::u16string(u"ブックマークから削除"), false));
    EXPECT_EQ(shown[2].first, u"アプリケーションデータフォルダ");
    EXPECT_EQ(shown[11].first, u"言語ファイルフォルダ");
}

} // namespace
