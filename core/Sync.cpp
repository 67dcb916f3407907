/*
 * Implements the event, the counting semaphore and the UI timer that threads use to wait for one
 * another. Event and Semaphore change their state under their own mutex and notify after
 * unlocking, so a woken thread does not run straight into a held lock. Each wait on a condition is
 * made inside a BlockingWait scope and checks its condition again on waking. Timer forwards to a
 * timer made by the WaitableTimers service and turns error numbers into exceptions.
 */
#include "core/Sync.h"

#include "core/Error.h"
#include "core/Provider.h"
#include "core/UiThread.h"

#include <algorithm>
#include <cerrno>

namespace Sync {

void Event::set() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    // Wakes every waiter, since the event stays signalled until reset and one set may let several
    // threads through.
    m_changed.notify_all();
}

void Event::reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

void Event::wait() {
    System::BlockingWait blocking;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_signalled; });
}

bool Event::waitFor(std::chrono::milliseconds timeout) {
    System::BlockingWait blocking;
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_signalled; });
}

// Needs no notify: without a bound acquire returns at once, so nobody can be waiting yet.
void Semaphore::setMax(std::uint32_t bound) {
    std::lock_guard lock(m_mutex);
    if (m_max != 0 || bound == 0)
        return;
    m_max = bound;
    m_free = bound;
}

std::uint32_t Semaphore::max() const {
    std::lock_guard lock(m_mutex);
    return m_max;
}

bool Semaphore::acquire() {
    std::unique_lock lock(m_mutex);
    if (m_max == 0)
        return !m_closed;
    if (m_free == 0 && !m_closed) {
        // The lock is let go while BlockingWait is set up, so places may come or go meanwhile; the
        // predicate looks again under the lock before sleeping.
        lock.unlock();
        System::BlockingWait blocking;
        lock.lock();
        m_changed.wait(lock, [this] { return m_free > 0 || m_closed; });
    }
    if (m_closed)
        return false;
    --m_free;
    return true;
}

bool Semaphore::acquireFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (m_max == 0)
        return !m_closed;
    if (m_free == 0 && !m_closed) {
        lock.unlock();
        System::BlockingWait blocking;
        lock.lock();
        m_changed.wait_for(lock, timeout, [this] { return m_free > 0 || m_closed; });
    }
    // Decides by the state, not by the result of wait_for, and a close wins over a free place.
    if (m_closed || m_free == 0)
        return false;
    --m_free;
    return true;
}

bool Semaphore::closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

bool Semaphore::tryAcquire() {
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    if (m_max == 0)
        return true;
    if (m_free == 0)
        return false;
    --m_free;
    return true;
}

void Semaphore::release(std::uint32_t count) {
    {
        std::lock_guard lock(m_mutex);
        if (m_max == 0)
            return;
        // Capped at the bound: with a bound of 4 and 3 places free, releasing 5 leaves 4 free.
        m_free = std::min(m_max, m_free + std::min(count, m_max));
    }
    m_changed.notify_all();
}

void Semaphore::close() {
    {
        std::lock_guard lock(m_mutex);
        // Nothing clears this again, so later acquires fail even when places are free.
        m_closed = true;
    }
    m_changed.notify_all();
}

Timer::Timer() {
    WaitableTimers* timers = System::findService<WaitableTimers>();
    // Stays the reported error when there is no WaitableTimers service to ask.
    int error = ENOSYS;
    if (timers)
        m_timer = timers->createWaitableTimer(error);
    if (!m_timer)
        throw System::Error::fromErrno("CreateWaitableTimer", "Sync::Timer::Timer", error);
}

Timer::~Timer() = default;

void Timer::setInterval(int intervalMs) {
    if (int error = m_timer->setInterval(intervalMs))
        throw System::Error::fromErrno("SetWaitableTimer", "Sync::Timer::setInterval", error);
}

void Timer::clear() {
    if (int error = m_timer->clear())
        throw System::Error::fromErrno("CancelWaitableTimer", "Sync::Timer::clear", error);
}

} // namespace Sync
