#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Platform::Ui {
class WaitableTimer;
}

namespace Sync {

// A manual-reset event, created not signalled. Any thread; m_mutex guards m_signalled.
class Event {
public:
    void set();
    void reset();
    // Waits until the event is signalled. On the UI thread, threads sending to it meanwhile fall back to
    // posting, since the UI thread cannot run their commands while it waits.
    void wait();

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

// A waitable timer: the owner registers handle() and a callback with the UI loop, which runs the
// callback on each period. UI thread only.
class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Signalled every interval, the first time one interval after the call.
    void setInterval(int intervalMs);
    void clear();
    Platform::Ui::WaitableTimer& handle() { return *m_timer; }

private:
    std::unique_ptr<Platform::Ui::WaitableTimer> m_timer;
};

} // namespace Sync
