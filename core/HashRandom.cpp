/*
 * Mixes a seed and a frame number into a 64-bit state, steps that state and scales it to a float,
 * keeping nothing between calls.
 */
#include "HashRandom.h"

namespace System::HashRandom {

namespace {

uint64_t widen(int32_t value) {
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}

} // namespace

uint64_t hash(int32_t seed, int32_t frame) {
    const uint64_t s = widen(seed);
    const uint64_t n = widen(frame);
    uint64_t h = s * 135829u + n * 97553u;
    h = ((h << 17) ^ h ^ 0x137BD137BD137BD1u) + s;
    h = ((h >> 19) ^ h ^ 0x37BD137BD137BD13u) + n;
    h = ((h << 41) ^ h ^ 0x7BD137BD137BD137u) + s;
    return ((h >> 47) ^ h ^ 0xBD137BD137BD137Bu) + n;
}

uint64_t next(uint64_t v) {
    v = v * 97555u - (v / 135829u) * 135829u;
    v = (v << 17) ^ v ^ 0x137BD137BD137BD1u;
    v = (v >> 19) ^ v ^ 0x37BD137BD137BD13u;
    v = (v << 41) ^ v ^ 0x7BD137BD137BD137u;
    return (v >> 47) ^ v ^ 0xBD137BD137BD137Bu;
}

float unit(uint64_t v) {
    // The largest remainder is 4294967296, 2 to the 32nd, and the factor rounds to its exact
    // reciprocal, so 1 itself can occur.
    return static_cast<float>(v % 4294967297u) * 2.3283064e-10f;
}

} // namespace System::HashRandom
