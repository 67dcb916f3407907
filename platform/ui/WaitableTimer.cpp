/*
 * Wraps a non-blocking monotonic timerfd: arming sets its period, each expiry makes the descriptor
 * readable for the UI loop, and reading it returns the count and clears readiness.
 */
#include "platform/ui/WaitableTimer.h"

#include "platform/ui/UiLoop.h"

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Platform::Ui {

std::unique_ptr<WaitableTimer> WaitableTimer::create(int& error) {
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::make_unique<WaitableTimer>(Token{}, fd);
}

WaitableTimer::~WaitableTimer() {
    // The loop must not keep watching a closed descriptor.
    if (UiLoop* loop = UiLoop::instance())
        loop->unregisterWaitHandle(*this);
    close(m_fd);
}

int WaitableTimer::setInterval(int intervalMs) {
    // A zero time would disarm the timerfd instead of arming it, so it is refused here.
    if (intervalMs <= 0)
        return EINVAL;
    // 1500 ms becomes 1 s and 500000000 ns, keeping the nanoseconds below one second as
    // timerfd_settime requires.
    timespec period{intervalMs / 1000, static_cast<long>(intervalMs % 1000) * 1000000L};
    itimerspec spec{period, period};
    if (timerfd_settime(m_fd, 0, &spec, nullptr) != 0)
        return errno;
    return 0;
}

int WaitableTimer::clear() {
    itimerspec spec{};
    if (timerfd_settime(m_fd, 0, &spec, nullptr) != 0)
        return errno;
    consume();
    return 0;
}

std::uint64_t WaitableTimer::consume() {
    std::uint64_t expirations = 0;
    // With no period elapsed the read fails at once instead of blocking, which gives 0.
    if (read(m_fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
        return 0;
    return expirations;
}

} // namespace Platform::Ui
