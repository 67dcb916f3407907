/*
 * Checks the application's message boxes without opening any: BoxRecorder takes the place of the
 * platform's box runner, keeps each request and returns a preset answer. MessageBoxTest covers
 * direct calls, from formatting, cutting and translation to the owner window, its lock and the
 * stopped playback. PostedErrorTest adds a queue in place of the UI loop, so a test decides when
 * posted errors arrive. Running that queue from inside an open box or file dialog shows whether
 * later posts wait their turn. Player and MainWindow are passed to no dialog call; their provider
 * members are the link, so building one is enough.
 */
#include "controls/MessageBox.h"

#include "controls/ErrorDisplay.h"
#include "controls/FileDialog.h"
#include "controls/WindowLock.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "core/UiThread.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TopWindow.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/UiApplication.h"
#include "timeline/EditTargets.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Platform::Ui::MessageAnswer;
using Platform::Ui::MessageBoxRequest;
using Platform::Ui::MessageButtons;
using Platform::Ui::MessageIcon;

constexpr char16_t kExceptionCaption[] = u"Zelto Sablo2 [2.0vazi18d] : Application Exception";
constexpr char16_t kBackupNotice[] = u"\n\nプロジェクトをバックアップしてアプリケーションを終了します";

// The UI loop: posts from any thread wait until the test runs them; mutex_ guards posted_.
class QueuedUi : public System::UiThread {
public:
    // Answers true on the worker thread of PostedErrorTest as well, so this double gives no way to
    // tell threads apart.
    bool isUiThread() const override { return true; }
    void post(std::function<void()> function) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(function));
    }
    // Only queues the function and returns false, so the caller gets control back before the
    // function has run.
    bool send(std::function<void()> function) override {
        post(std::move(function));
        return false;
    }
    bool beginBlockingWait() override { return false; }
    void endBlockingWait() override {}

    // Runs what was posted until nothing is left, as the loop (or a box's own loop) would.
    void runPosted() {
        // Looks at the queue afresh each round, so a function posted by a running one still runs
        // in the same call, after those already waiting.
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(mutex_);
                if (posted_.empty())
                    return;
                // Moved out and popped before it runs, so a nested runPosted starts with the next
                // function and cannot run this one twice.
                next = std::move(posted_.front());
                posted_.pop_front();
            }
            // Called with the lock released: the function may post again or open a box whose
            // `during` calls runPosted, and one thread must not lock a std::mutex twice.
            next();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
};

// Records every box and answers it; `during` runs inside the box as its own loop would.
class BoxRecorder {
public:
    BoxRecorder()
        : previous_(Platform::Ui::setMessageBoxRunner([this](const MessageBoxRequest& request) {
              // Recorded before `during` runs, so boxes is in order of opening and `during`
              // already finds its own box at the back.
              boxes.push_back(request);
              ++open_;
              // Boxes shown one after the other leave this at 1. A box opened from inside
              // another's `during` raises open_ to 2, and the peak is kept after both have closed.
              deepest = std::max(deepest, open_);
              if (during)
                  during(request);
              --open_;
              // Read after `during`, which can therefore still change the answer.
              return answer;
          })) {}
    // The installed lambda holds this, so the former runner must be back before the recorder is
    // gone. Copying is deleted for the same reason: a copy would not be the object the lambda
    // writes to.
    ~BoxRecorder() { Platform::Ui::setMessageBoxRunner(std::move(previous_)); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<std::u16string> texts() const {
        std::vector<std::u16string> out;
        for (const MessageBoxRequest& box : boxes)
            out.push_back(box.text);
        return out;
    }

    std::vector<MessageBoxRequest> boxes;
    MessageAnswer answer = MessageAnswer::Ok;
    std::function<void(const MessageBoxRequest&)> during;
    int deepest = 0; // the most boxes open at once

private:
    Platform::Ui::MessageBoxRunner previous_;
    int open_ = 0;
};

// Counts the requests to stop playback, so a test can tell whether a box asked for it and how
// often.
struct Player : Edit::PlaybackControl {
    void stopPlayback() override { ++stops; }
    int stops = 0;
    System::Provider<Edit::PlaybackControl> provider{*this};
};

// The window service's main window, a real top-level window that can own a box.
class MainWindow : public Window::LockableWindows, public Window::LockableWindow {
public:
    MainWindow()
        : window_({}, [](Platform::Ui::TopWindow&, const Platform::Ui::Message&) { return false; }) {}

    // One object is both the service and its only window. With no floating frames, `enabled` is
    // the one flag a lock has to switch here.
    Window::LockableWindow* mainWindow() override { return this; }
    std::vector<Window::LockableWindow*> floatingFrames() override { return {}; }
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override { enabled = value; }
    void setForeground() override {}
    Platform::Ui::TopWindow* topWindow() override { return &window_; }

    bool enabled = true;

private:
    Platform::Ui::TopWindow window_;
    // Declared after window_, so it is built once the window exists and destroyed before the
    // window goes.
    System::Provider<Window::LockableWindows> provider_{*this};
};

// Each test gets a fresh log and recorder, so answers, callbacks and recorded boxes do not carry
// over from one test to the next.
class MessageBoxTest : public testing::Test {
protected:
    std::vector<std::string> errorLines() const { return log.of(System::Log::Type::Error); }

    TestSupport::LogCapture log;
    BoxRecorder recorder;
};

std::string utf8(const std::u16string& text) {
    return System::toUtf8String(text);
}

// Calls every direct entry point once and compares the whole request. The texts show which calls
// format: showError turns "code %d: %s" into "code 7: ü", while showErrorMessageA keeps "text %d"
// as it stands. An empty `logged` list is a check too: the plain box and the question must write
// no error line.
TEST_F(MessageBoxTest, EachBoxHasItsCaptionTextIconButtonsAndLogLine) {
    struct Case {
        const char* name;
        std::function<void()> show;
        std::u16string caption;
        std::u16string text;
        MessageIcon icon;
        MessageButtons buttons;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"wide error",
         [] { Dialog::showError(u"%s を開けません (%d)", u"a.png", 3); },
         u"Zelto Sablo2",
         u"a.png を開けません (3)",
         MessageIcon::Error,
         MessageButtons::Ok,
         {"Dialog::showError: show error dialog.\na.png を開けません (3)"}},
        {"8-bit error",
         [] { Dialog::showError("code %d: %s", 7, "ü"); },
         u"Zelto Sablo2",
         u"code 7: ü",
         MessageIcon::Error,
         MessageButtons::Ok,
         {"Dialog::showError: show error dialog.\ncode 7: ü"}},
        {"8-bit box",
         [] { Dialog::showErrorMessageA("text %d", "Caption"); },
         u"Caption",
         u"text %d",
         MessageIcon::Error,
         MessageButtons::Ok,
         {}},
        {"confirm",
         [] { Dialog::showConfirmMessage(u"上書きしますか？"); },
         u"Zelto Sablo2",
         u"上書きしますか？",
         MessageIcon::Warning,
         MessageButtons::OkCancel,
         {}},
        {"exception",
         [] { Dialog::showException(std::runtime_error("broken")); },
         kExceptionCaption,
         std::u16string(u"broken") + kBackupNotice,
         MessageIcon::Error,
         MessageButtons::Ok,
         {"Dialog::showException: show exception dialog.\nbroken" + utf8(kBackupNotice)}},
    };
    for (const Case& c : cases) {
        // The cases share one recorder and one log, so both are emptied before each call; the size
        // check then also guards the index below it.
        SCOPED_TRACE(c.name);
        recorder.boxes.clear();
        log.clear();
        c.show();
        ASSERT_EQ(recorder.boxes.size(), 1u);
        const MessageBoxRequest& box = recorder.boxes[0];
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.buttons, c.buttons);
        EXPECT_EQ(errorLines(), c.logged);
    }
}

TEST_F(MessageBoxTest, OnlyOkConfirms) {
    const std::pair<MessageAnswer, bool> cases[] = {{MessageAnswer::Ok, true},
                                                    {MessageAnswer::Cancel, false}};
    for (const auto& [answer, confirmed] : cases) {
        recorder.answer = answer;
        EXPECT_EQ(Dialog::showConfirmMessage(u"続けますか？"), confirmed) << static_cast<int>(answer);
    }
    // showErrorMessageA passes the runner's answer back as a number instead of reducing it to yes
    // or no.
    recorder.answer = MessageAnswer::Cancel;
    EXPECT_EQ(Dialog::showErrorMessageA("a", "b"), static_cast<int>(MessageAnswer::Cancel));
}

// The limit is 1023 UTF-16 units and the emoji takes two of them. After 1021 letters it ends
// exactly at 1023 and stays. After 1022 it would end at 1024, and cutting at 1023 would leave half
// a surrogate pair, so the whole character goes and 1022 units remain.
TEST_F(MessageBoxTest, LongTextsAreCutAt1023UnitsWithoutSplittingACharacter) {
    const std::u16string face = u"\U0001F600";
    struct Case {
        std::u16string text;
        std::u16string shown;
    };
    const Case cases[] = {
        {std::u16string(2000, u'a'), std::u16string(1023, u'a')},
        {std::u16string(1021, u'a') + face, std::u16string(1021, u'a') + face},
        {std::u16string(1022, u'a') + face, std::u16string(1022, u'a')},
    };
    for (const Case& c : cases) {
        recorder.boxes.clear();
        Dialog::showError(u"%s", c.text.c_str());
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text, c.shown) << c.text.size();
    }
    // The 8-bit form counts bytes and keeps whole characters.
    recorder.boxes.clear();
    // The é takes two bytes in UTF-8, so 1022 + 2 = 1024 bytes passes the limit and it is dropped,
    // although the same text in UTF-16 would be 1023 units and fit.
    Dialog::showError("%s", (std::string(1022, 'a') + "é").c_str());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, std::u16string(1022, u'a'));
}

// No MainWindow is built here, so there is no owner to disable. The Player is present to prove
// that playback is left running in that case.
TEST_F(MessageBoxTest, WithoutTheWindowServiceABoxIsTaskModalAndLeavesTheLockAlone) {
    Player player;
    Dialog::showError(u"early");
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].owner, nullptr);
    EXPECT_TRUE(recorder.boxes[0].taskModal);
    EXPECT_EQ(player.stops, 0);
}

TEST_F(MessageBoxTest, WithTheWindowServiceTheMainWindowOwnsTheBoxAndIsDisabledMeanwhile) {
    // Comes before MainWindow, whose member is a real top-level window.
    TestSupport::ensureUiApplication();
    MainWindow main;
    Player player;
    bool enabledDuring = true;
    // Samples the flag while the box is open; after the call returns, the main window is enabled
    // again and the lock could no longer be seen.
    recorder.during = [&](const MessageBoxRequest&) { enabledDuring = main.enabled; };
    const std::vector<std::function<void()>> shows = {
        [] { Dialog::showError(u"a"); },
        [] { Dialog::showError("b"); },
        [] { Dialog::showConfirmMessage(u"c"); },
        [] { Dialog::showException(std::runtime_error("d")); },
    };
    for (size_t i = 0; i < shows.size(); ++i) {
        SCOPED_TRACE(i);
        recorder.boxes.clear();
        // Set back to true so that a show whose box never ran the callback fails, rather than
        // passing on the false left by the previous round.
        enabledDuring = true;
        shows[i]();
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].owner, main.topWindow());
        EXPECT_FALSE(recorder.boxes[0].taskModal);
        EXPECT_FALSE(enabledDuring);
        EXPECT_TRUE(main.enabled);
    }
    // One stop for each box: four shows, four stops.
    EXPECT_EQ(player.stops, static_cast<int>(shows.size()));
}

TEST_F(MessageBoxTest, ErrorsAndQuestionsShowTheirMessageTranslation) {
    TestSupport::TempFolder install;
    TestSupport::TempFolder home;
    install.writeFile("data/Language/en.zel2", "[Message]\n"
                                               "保存に失敗しました=Saving failed\n"
                                               "上書きしますか？=Overwrite?\n");
    // The language file lies under the install folder, so the folders have to be set before
    // loadLanguage looks for it.
    System::FileName::initializeVariableList(install.wide(), home.wide());
    Translate::TranslateService translate;
    translate.setLanguage(u"en");
    translate.loadLanguage();
    ASSERT_TRUE(Translate::isEnabled());

    Dialog::showError(u"保存に失敗しました");
    Dialog::showConfirmMessage(u"上書きしますか？");
    Dialog::showError(u"保存に失敗しました: %d", 2); // only a whole text has a translation
    Dialog::showError("保存に失敗しました");         // the 8-bit form is never translated
    EXPECT_EQ(recorder.texts(),
              (std::vector<std::u16string>{u"Saving failed", u"Overwrite?", u"保存に失敗しました: 2",
                                           u"保存に失敗しました"}));
    // The log keeps the text as formatted.
    EXPECT_EQ(errorLines().front(), "Dialog::showError: show error dialog.\n保存に失敗しました");
}

// Members are built in this order and destroyed in reverse: events is given a reference to ui, so
// ui has to come first and go last.
class PostedErrorTest : public MessageBoxTest {
protected:
    QueuedUi ui;
    Event::EventService events{ui};
    Dialog::ErrorDisplay display;
};

// A posted text is formatted once, when it is posted: "%d%% done" with 100 becomes "100% done".
// Showing it must not format it again, or the bare % signs would be read as conversions. The call
// through EditDialogs takes a finished text, so its "%s %d" has to survive as well.
TEST_F(PostedErrorTest, PostedTextsShowUnchangedOnTheUiThread) {
    std::thread worker([] {
        Dialog::postError(u"%d%% done", 100);
        Dialog::postException(std::runtime_error("export failed"));
    });
    // Joining before the third post fixes the order of the queue, which the expected boxes and log
    // lines rely on.
    worker.join();
    Edit::EditDialogs& dialogs = display;
    dialogs.postError(u"50% off %s %d");
    EXPECT_TRUE(recorder.boxes.empty());
    ui.runPosted();

    ASSERT_EQ(recorder.boxes.size(), 3u);
    EXPECT_EQ(recorder.boxes[0].text, u"100% done");
    EXPECT_EQ(recorder.boxes[0].caption, u"Zelto Sablo2");
    // The exception's message as it is, without the backup notice.
    EXPECT_EQ(recorder.boxes[1].text, u"export failed");
    EXPECT_EQ(recorder.boxes[1].caption, kExceptionCaption);
    EXPECT_EQ(recorder.boxes[2].text, u"50% off %s %d");
    EXPECT_EQ(errorLines(), (std::vector<std::string>{
                                "Dialog::showError: show error dialog.\n100% done",
                                "Dialog::showException: show exception dialog.\nexport failed",
                                "Dialog::showError: show error dialog.\n50% off %s %d",
                            }));
}

// The outer runPosted delivers "first". While its box is open, the nested runPosted delivers
// "second" and "third", which must be held back until the box closes. A depth of 2 would mean that
// one of them opened on top.
TEST_F(PostedErrorTest, PostsWaitWhileABoxIsOpenAndShowInOrder) {
    Dialog::postError(u"first");
    Dialog::postException(std::runtime_error("second"));
    Dialog::postError(u"third");
    // Each box runs the loop, which delivers the other posts meanwhile.
    recorder.during = [this](const MessageBoxRequest&) { ui.runPosted(); };
    ui.runPosted();
    EXPECT_EQ(recorder.texts(), (std::vector<std::u16string>{u"first", u"second", u"third"}));
    EXPECT_EQ(recorder.deepest, 1);
}

// The post is already queued when the question opens, and `during` delivers it there. Nothing runs
// the queue afterwards, so "late" must have been shown by the time confirmRelink returns.
TEST_F(PostedErrorTest, APostArrivingDuringAQuestionWaitsForItsAnswer) {
    Dialog::postError(u"late");
    recorder.during = [this](const MessageBoxRequest&) { ui.runPosted(); };
    recorder.answer = MessageAnswer::Cancel;
    EXPECT_FALSE(display.confirmRelink(u"relink?"));
    EXPECT_EQ(recorder.texts(), (std::vector<std::u16string>{u"relink?", u"late"}));
    EXPECT_EQ(recorder.deepest, 1);
}

TEST_F(PostedErrorTest, APostArrivingDuringAFileDialogWaitsForItToClose) {
    Dialog::postError(u"late");
    size_t boxesDuring = 0;
    auto previous = Platform::Ui::setFileDialogRunner([&](const Platform::Ui::FileDialogRequest&) {
        ui.runPosted();
        // Counted after the post has been delivered but before the dialog returns, which is the
        // moment at which no box may be open.
        boxesDuring = recorder.boxes.size();
        return Platform::Ui::FileDialogAnswer{};
    });
    std::u16string path = u"/work/a.png";
    // The filter is a list of strings split by null characters; the literal's own terminator adds
    // the second null that ends the list.
    Dialog::showOpenFileDialog(path, u"画像\0*.png\0");
    // The temporary runner refers to locals of this test, so it has to be replaced before they go
    // out of scope.
    Platform::Ui::setFileDialogRunner(std::move(previous));
    EXPECT_EQ(boxesDuring, 0u);
    EXPECT_EQ(recorder.texts(), (std::vector<std::u16string>{u"late"}));
}

} // namespace
