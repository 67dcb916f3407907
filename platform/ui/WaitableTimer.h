#pragma once

#include <cstdint>
#include <memory>

namespace Platform::Ui {

// A periodic timer that becomes readable on each period (timerfd); reading it resets it.
// Owned by the UI thread, whose loop watches it once registered with UiLoop::registerWaitHandle.
class WaitableTimer {
public:
    // Null on failure, with the system's error number in error.
    static std::unique_ptr<WaitableTimer> create(int& error);
    ~WaitableTimer();
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;

    // Signalled every interval, the first time one interval from now. Returns 0 or an error number.
    int setInterval(int intervalMs);
    // Disarms the timer. Returns 0 or an error number.
    int clear();
    // Resets the signalled state; returns how many periods passed since the last reset (0: not signalled).
    std::uint64_t consume();
    int fd() const { return m_fd; }

private:
    struct Token {};

public:
    WaitableTimer(Token, int fd) : m_fd(fd) {}

private:
    int m_fd;
};

} // namespace Platform::Ui
