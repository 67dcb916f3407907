/*
 * Stands in for what an export needs from the application: the UI loop, the export's windows, the
 * error dialogs and the message boxes. Work posted from other threads lies in a queue until the
 * test calls runPosted, so the test decides when the UI side moves on. The window and box fakes
 * take their answers from fields that the test fills beforehand and record what they were asked.
 * An answer left unset mostly acts as a dismissed dialog, so a test has to supply a path before an
 * export can start.
 */
#pragma once

#include "core/ErrorDialogs.h"
#include "core/EventService.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/UiThread.h"
#include "platform/ui/MessageBox.h"
#include "plugin/OutputHost.h"
#include "support/ManualWaitableTimers.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

// The UI loop of a test: posts wait in a queue until the test runs them on its own thread.
// Posts arrive from any thread; mutex_ guards posted_.
class QueuedUiThread : public System::UiThread {
public:
    // The UI thread is whichever thread constructed this object, so construct it on the thread
    // that will call runPosted.
    bool isUiThread() const override { return std::this_thread::get_id() == owner_; }
    void post(std::function<void()> function) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(function));
        arrived_.notify_all();
    }
    // Queues the function like post and returns false at once, without waiting for it. A caller
    // that blocked here for the function would hang a test that has yet to call runPosted.
    bool send(std::function<void()> function) override {
        post(std::move(function));
        return false;
    }
    bool beginBlockingWait() override { return false; }
    void endBlockingWait() override {}

    // Waits (up to a few seconds) until `count` posts are queued, then runs them all; false on timeout.
    bool runPosted(size_t count = 1) {
        std::deque<std::function<void()>> ready;
        {
            std::unique_lock lock(mutex_);
            // The predicate is checked before waiting, so posts that are already queued count and
            // the call returns at once. After 10 seconds without enough posts it gives up and
            // leaves the queue as it was.
            if (!arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return posted_.size() >= count; }))
                return false;
            // Takes the whole queue, not just `count` entries: with a count of 1 and three posts
            // waiting, all three run. The functions run after the lock is released, so they may
            // post again; those posts wait for the next call.
            ready.swap(posted_);
        }
        for (auto& function : ready)
            function();
        return true;
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> posted_;
};

// The windows an export talks to, recording what it was asked. Test thread only.
class FakeOutputHost : public Plugin::OutputHost {
public:
    struct Message {
        std::u16string title, text;
        float fraction;
    };

    std::optional<std::u16string> askSavePath(Plugin::OutputPlugin&, const SaveDialog& dialog) override {
        dialogs.push_back(dialog);
        // An empty queue answers as a cancelled dialog. A queued nullopt does the same, which lets
        // a test cancel one dialog and answer a later one.
        if (paths.empty())
            return std::nullopt;
        auto path = paths.front();
        paths.pop_front();
        return path;
    }
    void runModal(const std::function<void()>& body) override {
        ++modals;
        // Runs the body right here, so whatever it shows has been answered by the time runModal
        // returns.
        body();
    }
    void setMessage(const std::u16string& title, const std::u16string& text, float fraction) override {
        messages.push_back({title, text, fraction});
    }
    // Tests call the stored hook themselves to play the user's input. An empty hook passed in
    // clears it, which tests use to see that an export has let go of its window.
    void setInputHook(InputHook hook) override { this->hook = std::move(hook); }
    bool choosePopupItem(const std::u16string& item) override {
        popupItems.push_back(item);
        return choosePopup;
    }
    std::optional<int> chooseRadioItem(const std::vector<std::u16string>& items, int checked) override {
        radioChecked = checked;
        return radioAnswer;
    }
    std::optional<int> askInteger(const std::u16string&, const std::u16string&, int value, int,
                                  int) override {
        integerShown = value;
        return integerAnswer;
    }
    std::optional<ImageSettings> askImageSettings(const std::u16string&, const ImageSettings&) override {
        return imageAnswer;
    }
    std::optional<std::vector<int>> chooseFromLists(const std::u16string&,
                                                    const std::vector<ListChoice>& lists) override {
        shownLists = lists;
        return listAnswer;
    }
    void showCompletionBalloon() override { ++balloons; }
    bool playSound(const std::u16string& path) override {
        sounds.push_back(path);
        return true;
    }

    std::deque<std::optional<std::u16string>> paths;
    std::vector<SaveDialog> dialogs;
    int modals = 0;
    std::vector<Message> messages;
    InputHook hook;
    std::vector<std::u16string> popupItems;
    bool choosePopup = true;
    int radioChecked = -1;
    std::optional<int> radioAnswer;
    int integerShown = 0;
    std::optional<int> integerAnswer;
    std::optional<ImageSettings> imageAnswer;
    std::vector<ListChoice> shownLists;
    std::optional<std::vector<int>> listAnswer;
    int balloons = 0;
    std::vector<std::u16string> sounds;
    // Declared last, so it is constructed after the fields that the calls write to and destroyed
    // before them.
    System::Provider<Plugin::OutputHost> provider{*this};
};

// The exception dialog of event command 5, recorded.
class RecordingErrorDialogs : public System::ErrorDialogs {
public:
    void showError(const std::u16string& text) override { errors.push_back(System::toUtf8String(text)); }
    void showException(const std::string& text) override { exceptions.push_back(text); }

    std::vector<std::string> errors;
    std::vector<std::string> exceptions;
    System::Provider<System::ErrorDialogs> provider{*this};
};

// Answers message boxes from a queue (Cancel when it runs dry) and records their texts. Test thread only.
class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes() {
        // The runner captures this object, so the object must stay at its address while installed;
        // that is why copying is deleted. The earlier runner is kept and put back by the
        // destructor.
        previous_ = Platform::Ui::setMessageBoxRunner([this](const Platform::Ui::MessageBoxRequest& request) {
            texts.push_back(request.text);
            if (onShow)
                onShow();
            // Read after onShow, so it tells whether something that happened while the box was
            // open closed it. A request without a closer records false.
            closed.push_back(request.closer && request.closer->closed());
            if (answers.empty())
                return Platform::Ui::MessageAnswer::Cancel;
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~ScriptedMessageBoxes() { Platform::Ui::setMessageBoxRunner(std::move(previous_)); }
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    std::deque<Platform::Ui::MessageAnswer> answers;
    std::vector<std::u16string> texts;
    std::function<void()> onShow; // runs inside the box, as its modal loop would
    std::vector<bool> closed;     // per box: whether its closer closed it while it showed

private:
    Platform::Ui::MessageBoxRunner previous_;
};

} // namespace TestSupport
