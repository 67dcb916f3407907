#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace System {

// Runs a short action on the alarm thread once its time has come, and again every period until the alarm
// goes: a thread busy in work that cannot watch the clock (a script loop, a wait for a lock) is stopped
// from there. One alarm thread serves the process; it starts with the first alarm. An alarm is owned by
// one thread at a time; the alarm thread's table has a mutex of its own.
class Alarm {
public:
    using Clock = std::chrono::steady_clock;

    // The action runs on the alarm thread; it must be short and must neither make nor end an alarm.
    Alarm(Clock::time_point due, std::chrono::milliseconds period, std::function<void()> action);
    // Once it returns the action no longer runs: a run in progress is waited for.
    ~Alarm();
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;

    // The action runs at `due` if that is sooner than the time set.
    void bringForward(Clock::time_point due);

private:
    uint64_t id_;
};

} // namespace System
