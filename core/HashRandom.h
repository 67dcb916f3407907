#pragma once

#include <cstdint>

// The seeded pseudo-random numbers that shaking, noise, the shared noise textures and scripts draw
// from. The same seed and frame give the same numbers on every machine and run, so a render is
// repeatable; all arithmetic wraps in 64 bits.
namespace System::HashRandom {

// The state for a seed and a frame number; both are sign-extended to 64 bits.
uint64_t hash(int32_t seed, int32_t frame);

// The state after v.
uint64_t next(uint64_t v);

// A state as a float in [0, 1].
float unit(uint64_t v);

} // namespace System::HashRandom
