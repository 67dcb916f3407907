/*
 * Builds the two noise tables from System::HashRandom sequences that start at one built-in
 * constant, so no seed comes from outside. One table is an even ramp put in random order; the
 * other is white noise blurred with wraparound and then stretched to a fixed range.
 */
#include "media/NoiseTables.h"

#include "core/HashRandom.h"

#include <algorithm>
#include <utility>

namespace Resource::NoiseTables {

namespace {

constexpr uint64_t kStart = 0xE6664C4F32C445C6u;

} // namespace

Table::Table() {
    block_.allocMemory(kCount * sizeof(float));
}

Table shuffledRamp() {
    Table table;
    const std::span<float> values = table.values();
    for (uint32_t k = 0; k < kCount; ++k)
        values[k] = float(k) / float(kCount - 1);
    uint64_t state = kStart;
    for (uint32_t i = 0; i < kCount; ++i) {
        for (int round = 0; round < 4; ++round) {
            // The mask yields an index from 0 to 65535, which fits because kCount is exactly
            // 65536.
            state = System::HashRandom::next(state);
            std::swap(values[i], values[state & 0xFFFFu]);
        }
    }
    return table;
}

Table smoothNoise() {
    Table whiteTable;
    const std::span<float> white = whiteTable.values();
    uint64_t state = kStart;
    for (float& w : white) {
        state = System::HashRandom::next(state);
        w = System::HashRandom::unit(state);
    }
    auto at = [&](uint32_t x, uint32_t y) { return white[(y % kSide) * kSide + x % kSide]; };
    Table table;
    const std::span<float> smooth = table.values();
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // Adding kSide before subtracting keeps the wrapped neighbours unsigned.
            const uint32_t l = x + kSide - 1, r = x + 1, u = y + kSide - 1, d = y + 1;
            // The weights add up to 16 and are not divided out, as the rescaling below removes any
            // common factor.
            smooth[y * kSide + x] = 4 * at(x, y) + 2 * (at(l, y) + at(r, y) + at(x, u) + at(x, d)) +
                                    at(l, u) + at(r, u) + at(l, d) + at(r, d);
        }
    }
    const auto [low, high] = std::minmax_element(smooth.begin(), smooth.end());
    // Copied before the loop, because low and high point into the values it overwrites.
    const float min = *low, span = *high - *low;
    for (float& s : smooth)
        s = (s - min) / span - 0.5f;
    return table;
}

} // namespace Resource::NoiseTables
