#pragma once

#include "core/Buffer.h"

#include <cstdint>
#include <span>

// The two generated tables behind the shared noise textures: 256 × 256 values in row order, the same on
// every run and machine. The texture tiles, so neighbours wrap around the edges.
namespace Resource::NoiseTables {

constexpr uint32_t kSide = 256;
constexpr uint32_t kCount = kSide * kSide;

// kCount floats in a 32-byte aligned block, as the texture upload takes them. A failed allocation raises
// the system's out-of-memory error.
class Table {
public:
    Table();
    std::span<float> values() { return {reinterpret_cast<float*>(block_.data()), kCount}; }
    std::span<const float> values() const { return {reinterpret_cast<const float*>(block_.data()), kCount}; }

private:
    System::AlignedBuffer block_;
};

// Every k / 65535 once, shuffled.
Table shuffledRamp();

// Smoothed white noise spanning -0.5 to 0.5.
Table smoothNoise();

} // namespace Resource::NoiseTables
