#pragma once

#include "core/BusyNote.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace TestSupport {

// Whether `work`, run on a thread of its own, went more than half its whole time without a mark of
// progress while the calling thread watched. Work that marks nothing goes its whole time without one;
// work that marks its steps, however slow the machine, only one step's share of it.
template <class Work> bool goesLongWithoutMarks(Work&& work) {
    using namespace std::chrono_literals;
    const auto begun = System::BusyNote::Clock::now();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    // The longest stretch seen: each look raises it while the stretch going on is longer.
    std::chrono::milliseconds longest{0};
    while (!done) {
        while (System::heldFor(begun, longest + 1ms))
            ++longest;
        std::this_thread::sleep_for(5ms);
    }
    worker.join();
    const auto whole = System::BusyNote::Clock::now() - begun;
    return longest * 2 > whole;
}

} // namespace TestSupport
