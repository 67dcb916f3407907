#pragma once

#include "gpu_support/Half.h"
#include "gpu_support/Validation.h"
#include "media/Dxgi.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderList.h"
#include "media/StateLists.h"
#include "support/GpuDevice.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// One Direct3D service with the shared lists for all media tests, made on first use.
namespace MediaGpu {

using Shared = TestSupport::GpuDevice;

inline Shared& shared() {
    static Shared instance{4};
    return instance;
}

inline Shader::ShaderList& shaders() {
    return *shared().shaders;
}
inline Media::Direct3DService& service() {
    return *shared().service;
}

struct Pixel {
    float r, g, b, a;
};

using GpuTest::fromHalf;
using GpuTest::toHalf;

// A working-format picture with the given pixels, row by row.
inline std::unique_ptr<Media::ResourceBuffer> picture(uint32_t width, uint32_t height,
                                                      const std::vector<Pixel>& pixels) {
    auto image = Media::ImageBuffer::make(Media::Dxgi::R16G16B16A16_FLOAT, width, height);
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image->row(y));
        for (uint32_t x = 0; x < width; ++x) {
            const Pixel& p = pixels[y * width + x];
            row[x * 4 + 0] = toHalf(p.r);
            row[x * 4 + 1] = toHalf(p.g);
            row[x * 4 + 2] = toHalf(p.b);
            row[x * 4 + 3] = toHalf(p.a);
        }
    }
    return std::make_unique<Media::ResourceBuffer>(*image);
}

inline std::unique_ptr<Media::ResourceBuffer> filled(uint32_t width, uint32_t height, Pixel p) {
    return picture(width, height, std::vector<Pixel>(size_t(width) * height, p));
}

// A working-format render buffer of the given size.
inline std::unique_ptr<Media::RenderBuffer> frame(uint32_t width, uint32_t height) {
    auto buffer = std::make_unique<Media::RenderBuffer>();
    buffer->format = Media::Dxgi::R16G16B16A16_FLOAT;
    buffer->createTexture2D(width, height);
    return buffer;
}

// A cleared w x h frame set as the render target, with the texture vertex shader, the white fill and
// the replacing blend state bound: whatever is drawn next turns its pixels opaque white. The caller
// holds a DrawScope.
inline std::unique_ptr<Media::RenderBuffer> whiteFillTarget(uint32_t width, uint32_t height) {
    auto target = frame(width, height);
    const float zero[4] = {0, 0, 0, 0};
    target->createRenderTargetView();
    Media::Direct3DService& gpu = service();
    gpu.context->clearRenderTarget(*target->renderTargetView, zero);
    gpu.setRenderTarget(*target);
    shaders().textureVertexShader.bind();
    auto& white = shaders().fillWhite;
    gpu.context->setPixelShader(white.shader);
    gpu.cache().currentPixelShader = &white;
    auto& replace = *(*shared().blends)[4].createResource();
    gpu.context->setBlendState(replace.desc, nullptr);
    gpu.cache().currentBlendState = &replace;
    return target;
}

inline std::vector<Pixel> pixelsOf(const Media::ImageBuffer& image) {
    std::vector<Pixel> out;
    for (uint32_t y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<const uint16_t*>(image.row(y));
        for (uint32_t x = 0; x < image.width; ++x)
            out.push_back({fromHalf(row[x * 4]), fromHalf(row[x * 4 + 1]), fromHalf(row[x * 4 + 2]),
                           fromHalf(row[x * 4 + 3])});
    }
    return out;
}

// Reads a working-format resource buffer by copying it into a render buffer.
inline std::vector<Pixel> read(Media::ResourceBuffer& buffer) {
    auto target = frame(buffer.width, buffer.height);
    {
        Media::Direct3DService::DrawScope scope;
        service().context->copyTexture(target->texture, buffer.texture);
    }
    return pixelsOf(*target->readImageBuffer());
}

inline std::vector<Pixel> read(Media::RenderBuffer& buffer) {
    return pixelsOf(*buffer.readImageBuffer());
}

// A constant buffer holding one parameter block.
template <typename Block> std::shared_ptr<Gpu::Buffer> constants(const Block& block) {
    Media::ConstantBufferCommon buffer;
    buffer.create(&block, uint32_t(sizeof block));
    return buffer.buffer;
}

// Half floats carry 11 significant bits.
constexpr float halfTolerance = 2e-3f;

inline void expectPixel(const Pixel& actual, const Pixel& expected, float tolerance = halfTolerance) {
    auto close = [&](float a, float e) {
        return std::fabs(a - e) <= tolerance * std::max(1.0f, std::fabs(e));
    };
    EXPECT_TRUE(close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) &&
                close(actual.a, expected.a))
        << "got (" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a << "), expected ("
        << expected.r << ", " << expected.g << ", " << expected.b << ", " << expected.a << ")";
}

class Test : public GpuTest::ValidatedTest {
protected:
    void SetUp() override {
        shared();
        GpuTest::ValidatedTest::SetUp();
    }
};

} // namespace MediaGpu
