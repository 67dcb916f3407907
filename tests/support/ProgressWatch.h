#pragma once

#include "core/BusyNote.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace TestSupport {

// Whether `work`, run on a thread of its own, went `limit` without a mark of progress while the calling
// thread watched: a wait that gives up on work held that long would have given up on it.
template <class Work> bool goesWithoutMarks(std::chrono::milliseconds limit, Work&& work) {
    using namespace std::chrono_literals;
    const auto begun = System::BusyNote::Clock::now();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    bool held = false;
    while (!done) {
        held = held || System::heldFor(begun, limit);
        std::this_thread::sleep_for(5ms);
    }
    worker.join();
    return held;
}

} // namespace TestSupport
