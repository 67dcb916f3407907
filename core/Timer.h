#pragma once

#include <functional>

namespace System {

// The UI loop's periodic timers; the application's UI adapter provides them. UI thread only.
class UiTimers {
public:
    using TimerProc = void (*)(unsigned id);

    virtual ~UiTimers() = default;
    // Arms a periodic timer: id 0 gets a new id, a known id is re-armed with the new interval under the
    // same id. The procedure is called with the id on every tick. 0 on failure or off the UI thread.
    virtual unsigned setTimer(unsigned id, int intervalMs, TimerProc proc) = 0;
    // False when the id is not a running timer.
    virtual bool killTimer(unsigned id) = 0;
};

// A periodic callback on the UI thread. UI thread only: the timer table has no lock.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // A running timer is re-armed under its id with the new interval; the callback replaces the old one.
    void set(int intervalMs, std::function<void()> callback);
    void clear();
    // 0 while not running.
    unsigned id() const { return m_id; }

    // Called by the UI loop on every tick; an id not in the table is ignored.
    static void timerProc(unsigned id);

private:
    // Stops the timer without throwing; false when the loop did not know it.
    bool release();

    unsigned m_id = 0;
};

} // namespace System
