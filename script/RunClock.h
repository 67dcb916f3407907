#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

// The start stamp of a script run, taken for every run while only "script_time" reads it: where the
// processor's time-stamp counter runs at a constant rate, reading it is a fraction of a clock call.
namespace Plugin::RunClock {

struct Stamp {
    uint64_t value = 0;
    bool cycles = false; // counter cycles, else steady-clock nanoseconds
};

namespace Detail {
// Set once before main from the processor's description; any thread reads it.
extern const bool constantCycles;
uint64_t steadyNanoseconds() noexcept;
} // namespace Detail

inline Stamp now() noexcept {
#if defined(__x86_64__)
    if (Detail::constantCycles) {
        return {__rdtsc(), true};
    }
#endif
    return {Detail::steadyNanoseconds(), false};
}

// Milliseconds from `start` to now; never negative.
double millisecondsSince(Stamp start) noexcept;

} // namespace Plugin::RunClock
