/*
 * Translates DXGI format numbers into the GPU layer's formats by searching a short constant table
 * from the top.
 */
#include "media/Dxgi.h"

#include <array>
#include <utility>

namespace Media::Dxgi {

namespace {

// G8R8_G8B8_UNORM and YUY2 share one GPU format, so the table cannot be read backwards to get a
// single number from Yuy2.
constexpr std::array<std::pair<uint32_t, Gpu::Format>, 12> formats{{
    {R16G16B16A16_FLOAT, Gpu::Format::Rgba16Float},
    {R16G16B16A16_UNORM, Gpu::Format::Rgba16Unorm},
    {R16G16B16A16_SNORM, Gpu::Format::Rgba16Snorm},
    {R32G32_FLOAT, Gpu::Format::Rg32Float},
    {R8G8B8A8_UNORM, Gpu::Format::Rgba8},
    {R32_FLOAT, Gpu::Format::R32Float},
    {A8_UNORM, Gpu::Format::Alpha8},
    {G8R8_G8B8_UNORM, Gpu::Format::Yuy2},
    {B8G8R8A8_UNORM, Gpu::Format::Bgra8},
    {B8G8R8X8_UNORM, Gpu::Format::Bgrx8},
    {YUY2, Gpu::Format::Yuy2},
    {R32_UINT, Gpu::Format::R32Uint},
}};

} // namespace

Gpu::Format toGpu(uint32_t format) {
    for (auto& [number, gpu] : formats)
        if (number == format)
            return gpu;
    // DIB_B8G8R8 ends here as well, since it has no row.
    return Gpu::Format::Unknown;
}

} // namespace Media::Dxgi
