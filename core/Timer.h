#pragma once

#include <functional>

namespace System {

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
