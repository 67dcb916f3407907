#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Sync {

// A manual-reset event, created not signalled. Any thread; m_mutex guards m_signalled.
class Event {
public:
    void set();
    void reset();
    // Waits until the event is signalled. On the UI thread, threads sending to it meanwhile fall back to
    // posting, since the UI thread cannot run their commands while it waits.
    void wait();
    // As wait, for at most `timeout`; false when the time ran out first.
    bool waitFor(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled = false;
};

// Counts the free places of a bounded queue; without a bound every acquire succeeds at once.
// Any thread; m_mutex guards every field.
class Semaphore {
public:
    // The first bound other than 0 makes every place free; later calls change nothing.
    void setMax(std::uint32_t bound);
    std::uint32_t max() const;
    // Takes a free place, waiting without limit. False once closed: the caller got no place.
    bool acquire();
    // Takes a free place only when one is free now; never waits.
    bool tryAcquire();
    // As acquire, waiting at most `timeout`: false when the time ran out or once closed.
    bool acquireFor(std::chrono::milliseconds timeout);
    bool closed() const;
    // Gives places back, never more than the bound.
    void release(std::uint32_t count = 1);
    // Releases every waiter for good; used when the queue's consumer stops.
    void close();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint32_t m_max = 0; // 0: no bound
    std::uint32_t m_free = 0;
    bool m_closed = false;
};

// A periodic timer that the UI loop watches. Made by WaitableTimers; owned by the UI thread.
class WaitableTimer {
public:
    virtual ~WaitableTimer() = default;
    // Signalled every interval, the first time one interval from now. Returns 0 or an error number.
    virtual int setInterval(int intervalMs) = 0;
    // Disarms the timer. Returns 0 or an error number.
    virtual int clear() = 0;
    // The loop runs the callback on the UI thread each time the timer is signalled; an empty callback
    // stops the watch. Destroying the timer stops it too.
    virtual void watch(std::function<void()> callback) = 0;
};

// Makes waitable timers; the application's UI adapter provides it. UI thread only.
class WaitableTimers {
public:
    virtual ~WaitableTimers() = default;
    // Null on failure, with the system's error number in error.
    virtual std::unique_ptr<WaitableTimer> createWaitableTimer(int& error) = 0;
};

// A waitable timer whose callback the UI loop runs on each period. UI thread only.
class Timer {
public:
    // Fails when there is no UI loop to watch it.
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Signalled every interval, the first time one interval after the call.
    void setInterval(int intervalMs);
    void clear();
    // The callback runs on each signal until replaced; an empty one stops the watch.
    void watch(std::function<void()> callback) { m_timer->watch(std::move(callback)); }

private:
    std::unique_ptr<WaitableTimer> m_timer;
};

} // namespace Sync
