/*
 * Checks what the open and save calls ask of the platform's file dialog and what they write back
 * into the caller's path. In most tests a DialogRecorder replaces the dialog runner, so a call
 * ends in a lambda that keeps the request and returns a scripted answer without opening a window.
 * The runner is shared state, so a test that replaces it also puts the previous one back. The last
 * test keeps the default runner and works a real QFileDialog from timers, with a RecordingTemplate
 * noting the calls its hook receives.
 */
#include "controls/FileDialog.h"

#include "controls/WindowLock.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "platform/ui/FileDialog.h"
#include "support/TempFolder.h"
#include "support/UiApplication.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Platform::Ui::FileDialogAnswer;
using Platform::Ui::FileDialogOutcome;
using Platform::Ui::FileDialogRequest;
using Platform::Ui::FileFilter;

// Description and pattern strings, each ended by a NUL, and one more NUL at the end.
constexpr char16_t kFilter[] = u"画像 (*.png;*.jpg)\0*.png; *.jpg\0動画\0*.mp4;*.avi\0すべて\0*.*\0";

// Records every dialog and answers from a list; when the list runs out it cancels.
class DialogRecorder {
public:
    // The lambda holds this, which is why copying is deleted. previous_ is declared after requests
    // and answers, so both vectors already exist when its initializer installs the runner.
    DialogRecorder()
        : previous_(Platform::Ui::setFileDialogRunner([this](const FileDialogRequest& request) {
              requests.push_back(request);
              if (answers.empty())
                  return FileDialogAnswer{};
              // Copied out first, because the erase destroys the front element.
              FileDialogAnswer next = answers.front();
              answers.erase(answers.begin());
              return next;
          })) {}
    // Without this the runner would go on pointing at a destroyed recorder, and the next dialog
    // call would write into it.
    ~DialogRecorder() { Platform::Ui::setFileDialogRunner(std::move(previous_)); }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    // Gives one entry for each dialog in the order shown, so a retry is visible as a second
    // element.
    std::vector<std::u16string> startPaths() const {
        std::vector<std::u16string> paths;
        for (const FileDialogRequest& request : requests)
            paths.push_back(request.path);
        return paths;
    }

    std::vector<FileDialogRequest> requests;
    std::vector<FileDialogAnswer> answers;

private:
    Platform::Ui::FileDialogRunner previous_;
};

// No answer is queued, so the recorder cancels and the call returns false; only the request
// matters here.
TEST(FileDialog, TheFilterListIsConvertedAndThePathsExtensionChoosesItsPair) {
    DialogRecorder recorder;
    std::u16string path = u"/work/clip.png";
    EXPECT_FALSE(Dialog::showOpenFileDialog(path, kFilter));
    ASSERT_EQ(recorder.requests.size(), 1u);
    const std::vector<FileFilter>& filters = recorder.requests[0].filters;
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].description, u"画像 (*.png;*.jpg)");
    // The list has a space after the semicolon in "*.png; *.jpg", and it must not end up in the
    // second pattern.
    EXPECT_EQ(filters[0].patterns, (std::vector<std::u16string>{u"*.png", u"*.jpg"}));
    EXPECT_EQ(filters[2].patterns, (std::vector<std::u16string>{u"*.*"}));
    // The dialog matches the patterns in the last parentheses and hides them.
    EXPECT_EQ(Platform::Ui::nameFilterText(filters[1]), u"動画 (*.mp4 *.avi)");

    struct Case {
        std::u16string path;
        int index;
        // It is the extension of the first pattern in the matched pair, not that of the path:
        // clip.jpg matches pair 0 through its second pattern and gets png, and clip.AVI matches
        // pair 1 regardless of case and gets mp4. With clip.txt the index stays 0 and the suffix
        // empty, so the *.* pair does not count as a match.
        std::u16string suffix; // of the open dialog
    };
    const Case cases[] = {
        {u"/work/clip.jpg", 0, u"png"},
        {u"/work/clip.AVI", 1, u"mp4"},
        {u"/work/clip.txt", 0, u""},
        {u"/work/clip", 0, u""},
        {u"", 0, u""},
    };
    for (const Case& c : cases) {
        recorder.requests.clear();
        // The call takes the path by reference and may change it, so the case's own value is kept
        // for the comparison.
        std::u16string start = c.path;
        Dialog::showOpenFileDialog(start, kFilter);
        ASSERT_EQ(recorder.requests.size(), 1u);
        const FileDialogRequest& request = recorder.requests[0];
        EXPECT_EQ(request.kind, Platform::Ui::FileDialogKind::Open);
        EXPECT_EQ(request.filterIndex, c.index) << System::toUtf8String(c.path);
        EXPECT_EQ(request.defaultSuffix, c.suffix) << System::toUtf8String(c.path);
        EXPECT_EQ(request.path, c.path);
    }
}

// A refused start name leads to one further dialog with an empty name, and only if the name was
// not empty already. The caller's path changes only on Chosen: after refused and then cancelled it
// is still the name with the line break.
TEST(FileDialog, ARefusedStartNameIsDroppedForOneMoreTry) {
    const FileDialogAnswer refused{FileDialogOutcome::RefusedStartName, {}};
    const FileDialogAnswer cancelled{FileDialogOutcome::Cancelled, {}};
    const FileDialogAnswer chosen{FileDialogOutcome::Chosen, u"/work/chosen.png"};
    struct Case {
        const char* name;
        std::u16string start;
        std::vector<FileDialogAnswer> answers;
        // This also limits the retries. A third dialog after "refused twice" would be cancelled by
        // the recorder and give the same result and path, but it would add a third entry here.
        std::vector<std::u16string> startPaths; // of each dialog shown
        bool result;
        std::u16string path;
    };
    const Case cases[] = {
        {"chosen at once", u"/work/a.png", {chosen}, {u"/work/a.png"}, true, u"/work/chosen.png"},
        {"refused, then chosen",
         u"/work/a\n.png",
         {refused, chosen},
         {u"/work/a\n.png", u""},
         true,
         u"/work/chosen.png"},
        {"refused, then cancelled",
         u"/work/a\n.png",
         {refused, cancelled},
         {u"/work/a\n.png", u""},
         false,
         u"/work/a\n.png"},
        {"refused twice",
         u"/work/a\n.png",
         {refused, refused},
         {u"/work/a\n.png", u""},
         false,
         u"/work/a\n.png"},
        {"cancelled", u"/work/a.png", {cancelled}, {u"/work/a.png"}, false, u"/work/a.png"},
        {"an empty name refused", u"", {refused}, {u""}, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool save : {false, true}) {
            // Made anew for each pass, so the open and the save call both start with no requests
            // and the full list of answers.
            DialogRecorder recorder;
            recorder.answers = c.answers;
            std::u16string path = c.start;
            const bool result = save ? Dialog::showSaveFileDialog(path, kFilter, u"保存", nullptr, true, 0)
                                     : Dialog::showOpenFileDialog(path, kFilter);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(recorder.startPaths(), c.startPaths);
        }
    }
}

TEST(FileDialog, TheSaveDialogTakesTitleFlagsSuffixAndACutStartName) {
    DialogRecorder recorder;
    Dialog::FileDialogTemplate hook;
    // 258 units and a surrogate pair: the cut at 259 would split the pair.
    std::u16string path = std::u16string(258, u'a') + u"\U0001F600.mp4";
    Dialog::showSaveFileDialog(path, kFilter, u"名前を付けて保存", &hook, false, Dialog::kOverwritePrompt);
    std::u16string plain = u"/work/out.mp4";
    Dialog::showSaveFileDialog(plain, kFilter, u"", nullptr, true, 0);

    ASSERT_EQ(recorder.requests.size(), 2u);
    const FileDialogRequest& first = recorder.requests[0];
    EXPECT_EQ(first.kind, Platform::Ui::FileDialogKind::Save);
    EXPECT_EQ(first.title, u"名前を付けて保存");
    EXPECT_EQ(first.path, std::u16string(258, u'a'));
    // The name sent has lost its .mp4 to the cut, yet entry 1 is preselected, so the extension is
    // read from the uncut path.
    EXPECT_EQ(first.filterIndex, 1);
    // The fifth argument decides this: false gives no suffix even though entry 1 matched, while
    // the second call passes true and gets mp4.
    EXPECT_EQ(first.defaultSuffix, u"");
    EXPECT_TRUE(first.overwritePrompt);
    EXPECT_EQ(first.hook, &hook.hookProc());
    const FileDialogRequest& second = recorder.requests[1];
    EXPECT_EQ(second.defaultSuffix, u"mp4");
    EXPECT_FALSE(second.overwritePrompt);
    EXPECT_EQ(second.hook, nullptr);
}

// Where nothing matches, a save dialog falls back to the first extension of entry 0, png, while an
// open dialog gets no suffix for the same paths. The third call shows that the fallback too needs
// the fifth argument to be true.
TEST(FileDialog, ASaveDialogWithoutAStartNameAddsThePreselectedEntrysExtension) {
    DialogRecorder recorder;
    for (const std::u16string start : {u"", u"/work/out.txt"}) {
        std::u16string path = start;
        Dialog::showSaveFileDialog(path, kFilter, u"", nullptr, true, 0);
    }
    std::u16string unasked;
    Dialog::showSaveFileDialog(unasked, kFilter, u"", nullptr, false, 0);
    ASSERT_EQ(recorder.requests.size(), 3u);
    EXPECT_EQ(recorder.requests[0].filterIndex, 0);
    EXPECT_EQ(recorder.requests[0].defaultSuffix, u"png");
    EXPECT_EQ(recorder.requests[1].defaultSuffix, u"png");
    EXPECT_EQ(recorder.requests[2].defaultSuffix, u"");
}

TEST(FileDialog, TheDialogRunsUnderTheWindowLock) {
    // One object is both the set of windows and its main window, so the lock has exactly this
    // window to disable and enable again.
    struct Windows : Window::LockableWindows, Window::LockableWindow {
        LockableWindow* mainWindow() override { return this; }
        std::vector<LockableWindow*> floatingFrames() override { return {}; }
        bool isEnabled() const override { return enabled; }
        void setEnabled(bool value) override { enabled = value; }
        void setForeground() override { ++foregrounds; }
        bool enabled = true;
        int foregrounds = 0;
        // Declared last, so enabled and foregrounds are initialized before the provider receives
        // this object and are still there when it is destroyed.
        System::Provider<Window::LockableWindows> provider{*this};
    } windows;
    // Starts as true, so the test fails if the runner is not called at all.
    bool enabledDuring = true;
    auto previous = Platform::Ui::setFileDialogRunner([&](const FileDialogRequest&) {
        // The lock can be observed only from inside the runner, since the window is enabled again
        // once the call returns.
        enabledDuring = windows.enabled;
        return FileDialogAnswer{};
    });
    std::u16string path = u"/work/a.png";
    Dialog::showOpenFileDialog(path, kFilter);
    Platform::Ui::setFileDialogRunner(std::move(previous));
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(windows.enabled);
    EXPECT_EQ(windows.foregrounds, 1);
}

// A writer's row: one button, and every call in order.
class RecordingTemplate : public Dialog::FileDialogTemplate {
public:
    void onInitDialog() override {
        calls.push_back("init");
        // Noted before the row gets its own label and button, so only a button that was there
        // already can count. The first operand keeps a null row from being used.
        hadAcceptButton = row() && row()->acceptButton();
        row()->addLabel(u"設定なし");
        row()->addButton(7, u"設定");
    }
    void onSize() override {
        // A run of size calls is stored as one entry. Calling back() needs a non-empty list, which
        // holds as long as init comes first.
        if (calls.back() != "size")
            calls.push_back("size");
    }
    void onDestroy() override { calls.push_back("destroy"); }
    void onCommand(int id) override { calls.push_back("command " + std::to_string(id)); }

    std::vector<std::string> calls;
    bool hadAcceptButton = false;
};

TEST(FileDialog, ASaveDialogHookGetsItsCallsFromTheRealDialog) {
    TestSupport::ensureUiApplication();
    TestSupport::TempFolder folder;
    RecordingTemplate hook;
    // Nothing reaches the operations before the dialog opened.
    hook.hookProc().resized();
    hook.hookProc().command(7);
    EXPECT_TRUE(hook.calls.empty());

    int dialogs = 0;
    // Runs inside the modal loop that showSaveFileDialog blocks in, and tries again every 10 ms
    // until a QFileDialog is the active modal widget. It captures itself by reference in order to
    // reschedule, so the variable has to outlive the loop.
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, answer);
            return;
        }
        ++dialogs;
        // A size different from the current one is needed to get a resize event.
        dialog->resize(dialog->width() + 40, dialog->height() + 30);
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8("設定"))
                button->click();
        }
        // Ends the modal loop, which makes the call return false. The timer is not armed again
        // after this, so a second dialog would stay open with nothing to close it.
        dialog->reject();
    };
    QTimer::singleShot(0, answer);
    // The folder does not exist: the start name is refused and the dialog opens once without it.
    std::u16string path = folder.wide("missing/out.png");
    const std::u16string start = path;
    EXPECT_FALSE(Dialog::showSaveFileDialog(path, kFilter, u"保存", &hook, true, 0));
    EXPECT_EQ(path, start);
    EXPECT_EQ(dialogs, 1);
    ASSERT_GE(hook.calls.size(), 3u);
    EXPECT_EQ(hook.calls.front(), "init");
    EXPECT_EQ(hook.calls.back(), "destroy");
    // Only the first and last calls have a fixed place; size and command are searched for because
    // their order in between is not part of the test.
    EXPECT_NE(std::find(hook.calls.begin(), hook.calls.end(), "size"), hook.calls.end());
    EXPECT_NE(std::find(hook.calls.begin(), hook.calls.end(), "command 7"), hook.calls.end());
    EXPECT_TRUE(hook.hadAcceptButton);
    EXPECT_EQ(hook.row(), nullptr);
}

} // namespace
