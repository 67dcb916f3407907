#pragma once

#include <cstdint>
#include <vector>

// The two generated tables behind the shared noise textures: 256 × 256 values in row order, the same on
// every run and machine. The texture tiles, so neighbours wrap around the edges.
namespace Resource::NoiseTables {

constexpr uint32_t kSide = 256;

// Every k / 65535 once, shuffled.
std::vector<float> shuffledRamp();

// Smoothed white noise spanning -0.5 to 0.5.
std::vector<float> smoothNoise();

} // namespace Resource::NoiseTables
