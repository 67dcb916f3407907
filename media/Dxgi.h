#pragma once

#include "platform/gpu/Gpu.h"

#include <cstdint>

// DXGI format numbers, as settings, option files and exchange formats name pictures.
namespace Media::Dxgi {

constexpr uint32_t R16G16B16A16_FLOAT = 10;
constexpr uint32_t R16G16B16A16_UNORM = 11;
constexpr uint32_t R16G16B16A16_SNORM = 13;
constexpr uint32_t R32G32_FLOAT = 16;
constexpr uint32_t R8G8B8A8_UNORM = 28;
constexpr uint32_t R32_FLOAT = 41;
constexpr uint32_t R32_UINT = 42;
constexpr uint32_t A8_UNORM = 65;
constexpr uint32_t G8R8_G8B8_UNORM = 69;
constexpr uint32_t B8G8R8A8_UNORM = 87;
constexpr uint32_t B8G8R8X8_UNORM = 88;
constexpr uint32_t YUY2 = 107;
// Not a DXGI number: 24-bit frames as the rows of a bottom-up DIB, B, G, R a pixel, each row padded
// with zeros to whole 4-byte words; an image's pitch is the DIB's stride.
constexpr uint32_t DIB_B8G8R8 = 1024;

// The GPU format that holds pictures of a DXGI format; Unknown for formats the system never
// makes textures of.
Gpu::Format toGpu(uint32_t format);

} // namespace Media::Dxgi
