#include "platform/ui/Modal.h"

#include <utility>

namespace Platform::Ui {

namespace {

int running = 0;

std::function<void()>& endedObserver() {
    static std::function<void()> observer;
    return observer;
}

// Counts a run, also when it throws.
struct Counted {
    Counted() { ++running; }
    ~Counted() { --running; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

} // namespace

void runModal(const std::function<void()>& run) {
    {
        Counted counted;
        run();
    }
    if (running > 0)
        return;
    // A copy: the observer may replace itself.
    if (std::function<void()> observer = endedObserver())
        observer();
}

bool modalOpen() {
    return running > 0;
}

std::function<void()> setModalsEnded(std::function<void()> observer) {
    return std::exchange(endedObserver(), std::move(observer));
}

} // namespace Platform::Ui
