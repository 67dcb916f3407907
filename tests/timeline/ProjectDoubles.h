/*
 * Provides two test doubles, one for the dialogs and messages of project operations and one for
 * the UI timers. A test creates the double, fills its answer queues, runs the operation, and then
 * reads the recorded boxes, strip messages or timer state. Both pass themselves to
 * System::Provider members, so they have to stay alive while the code under test runs. Nothing
 * waits for a user, and no timer fires by itself.
 */
#pragma once

#include "core/ErrorDialogs.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/Timer.h"
#include "timeline/EditTargets.h"
#include "timeline/ProjectTargets.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// Every box the project operations show, answered from queues; an empty queue answers Cancel. Each box
// is recorded as "<kind>:<text>" in the order shown.
class ScriptedBoxes : public Edit::ProjectDialogs,
                      public Edit::EditDialogs,
                      public System::ErrorDialogs,
                      public Edit::MessageStrip,
                      public Edit::RestartState {
public:
    bool confirm(const std::u16string& text) override {
        record("confirm", text);
        return pop(confirms).value_or(false);
    }
    std::optional<std::u16string> inputString(const std::u16string& title,
                                              const std::u16string& text) override {
        record("input", title + u"|" + text);
        return pop(strings).value_or(std::nullopt);
    }
    std::optional<Edit::SceneSettings> editScene(const std::u16string& title,
                                                 const Edit::SceneSettings& values, bool withName) override {
        record("scene", title + (withName ? u"|" + values.name : u""));
        // Keeps the values offered by the latest scene box, so a test can check what the user
        // would have seen; an earlier box's values are overwritten.
        shownSettings = values;
        return pop(scenes).value_or(std::nullopt);
    }
    std::optional<std::u16string> chooseSaveFile(const std::u16string& path) override {
        record("save", path);
        return pop(strings).value_or(std::nullopt);
    }
    void postError(const std::u16string& text) override { record("posted", text); }
    // Answers yes without using the confirms queue, so a test cannot script a refusal here.
    bool confirmRelink(const std::u16string& question) override {
        record("relink", question);
        return true;
    }
    void showError(const std::u16string& text) override { record("error", text); }
    void showException(const std::string& text) override { record("exception", System::toWideString(text)); }
    void showMessage(const std::u16string& text) override { strip.push_back(text); }
    bool restartRequested() const override { return restart; }

    // The boxes shown, strip messages left out.
    std::vector<std::string> boxes;
    std::vector<std::u16string> strip;
    std::deque<bool> confirms;
    // Shared by inputString and chooseSaveFile, so answers have to be queued in the order in which
    // those boxes appear. A queued nullopt is a Cancel, just like an empty queue.
    std::deque<std::optional<std::u16string>> strings;
    std::deque<std::optional<Edit::SceneSettings>> scenes;
    Edit::SceneSettings shownSettings;
    bool restart = false;

private:
    template <typename T> static std::optional<T> pop(std::deque<T>& queue) {
        if (queue.empty())
            return std::nullopt;
        // The answer is moved out first because pop_front destroys the element. For strings and
        // scenes the result is an optional inside an optional, which the callers flatten with
        // value_or.
        T front = std::move(queue.front());
        queue.pop_front();
        return front;
    }
    void record(const char* kind, const std::u16string& text) {
        boxes.push_back(std::string(kind) + ":" + System::toUtf8String(text));
    }

    // Declared after the queues and records, the providers are built last and destroyed first, so
    // those members exist for as long as the providers do.
    System::Provider<Edit::ProjectDialogs> dialogs_{*this};
    System::Provider<Edit::EditDialogs> editDialogs_{*this};
    System::Provider<System::ErrorDialogs> errors_{*this};
    System::Provider<Edit::MessageStrip> strip_{*this};
    System::Provider<Edit::RestartState> restart_{*this};
};

// The UI loop's timers as a table of intervals; ticks are called by the test.
class RecordedTimers : public System::UiTimers {
public:
    // Id 0 asks for a new number, and another id is returned unchanged. After setTimer(0, ...)
    // gives 1 and setTimer(7, ...) gives 7, only 7 counts as running and killTimer(1) returns
    // false. The callback is not stored.
    unsigned setTimer(unsigned id, int intervalMs, TimerProc) override {
        const unsigned given = id != 0 ? id : ++last;
        interval = intervalMs;
        running = given;
        return given;
    }
    bool killTimer(unsigned id) override {
        if (id != running)
            return false;
        running = 0;
        return true;
    }

    // Counts only the numbers handed out for id 0. running is 0 once the timer is stopped, while
    // interval keeps its last value.
    unsigned last = 0;
    unsigned running = 0;
    int interval = 0;

private:
    System::Provider<System::UiTimers> provider_{*this};
};

} // namespace TestSupport
