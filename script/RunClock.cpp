#include "script/RunClock.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace Plugin::RunClock {

namespace {

// A reading of both clocks, the counter taken on either side of the steady clock.
struct Pair {
    uint64_t cycles = 0;
    uint64_t nanoseconds = 0;
};

#if defined(__x86_64__)
bool invariantCounter() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000007, &a, &b, &c, &d) && (d & (1u << 8)) != 0;
}

Pair readBoth() {
    const uint64_t before = __rdtsc();
    const uint64_t nanoseconds = Detail::steadyNanoseconds();
    const uint64_t after = __rdtsc();
    return {before + (after - before) / 2, nanoseconds};
}
#else
bool invariantCounter() {
    return false;
}

Pair readBoth() {
    return {};
}
#endif

// Taken before any run starts: counter stamps are turned into time between this pair and a pair read
// when asked, so no rate has to be measured up front.
const Pair anchor = readBoth();

} // namespace

namespace Detail {

const bool constantCycles = invariantCounter();

uint64_t steadyNanoseconds() noexcept {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace Detail

double millisecondsSince(Stamp start) noexcept {
    if (!start.cycles) {
        const uint64_t now = Detail::steadyNanoseconds();
        return now > start.value ? double(now - start.value) / 1e6 : 0.0;
    }
    const Pair now = readBoth();
    // A counter read on another core may lag a little; the run then counts as just started.
    if (now.cycles <= start.value || now.cycles <= anchor.cycles || now.nanoseconds <= anchor.nanoseconds) {
        return 0.0;
    }
    const double share = std::min(1.0, double(now.cycles - start.value) / double(now.cycles - anchor.cycles));
    return double(now.nanoseconds - anchor.nanoseconds) * share / 1e6;
}

} // namespace Plugin::RunClock
