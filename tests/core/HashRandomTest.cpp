/*
 * Pins the random number functions to exact outputs, so that a change to their mixing shows at
 * once. One table fixes hash and next, a second test fixes the mapping to floats, and a third
 * calls next 262144 times and checks the shuffle that results.
 */
#include "core/HashRandom.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

using namespace System::HashRandom;

struct HashRow {
    int32_t seed;
    int32_t frame;
    uint64_t state;
    uint64_t following;
};

// Computed apart from this code from the mixing steps; negative seeds and frames sign-extend.
TEST(HashRandom, StatesOfSeedsAndFrames) {
    const HashRow rows[] = {
        {0, 0, 0xe6664c4f32c445c6u, 0xe8683e430d4620d0u},
        {1, 0, 0xb74a2e4b17ec71aeu, 0xf008fdb54de9b255u},
        {0, 1, 0xa022e04dc8e7eb1au, 0x4bdc844c968f9959u},
        {-1, 5, 0xee74a0458f405c99u, 0x5309afe4a6ffd35du},
        {123456789, -42, 0xab45e9543616c112u, 0x2d20a23909978dceu},
        {INT32_MAX, INT32_MIN, 0x6a5671c661498468u, 0x80cd0504fa59d46fu},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.seed << ", " << row.frame);
        EXPECT_EQ(hash(row.seed, row.frame), row.state);
        EXPECT_EQ(next(row.state), row.following);
    }
}

TEST(HashRandom, UnitsLieBetweenZeroAndOne) {
    EXPECT_FLOAT_EQ(unit(hash(7, 3)), 0.92758137f);
    EXPECT_EQ(unit(0), 0.0f);
    // The result reaches about 1 at 4294967296 and is back at 0 one step later, so the mapping
    // wraps there.
    EXPECT_NEAR(unit(4294967296u), 1.0f, 1e-6f);
    EXPECT_EQ(unit(4294967297u), 0.0f);
}

// The shared noise table shuffles a ramp with the generator started at 0xE6664C4F32C445C6: its first
// values are known.
TEST(HashRandom, ShuffledRampStartsWithTheKnownValues) {
    std::vector<int> ramp(65536);
    std::iota(ramp.begin(), ramp.end(), 0);
    // The same state as hash(0, 0) in the first table row.
    uint64_t state = 0xE6664C4F32C445C6u;
    for (size_t i = 0; i < ramp.size(); ++i) {
        for (int round = 0; round < 4; ++round) {
            state = next(state);
            // The mask equals the ramp's size minus one, which keeps the index in range; another
            // size would need another mask.
            std::swap(ramp[i], ramp[state & 0xffffu]);
        }
    }
    EXPECT_EQ(std::vector<int>(ramp.begin(), ramp.begin() + 4),
              (std::vector<int>{8159, 50037, 56234, 13543}));
}

} // namespace
