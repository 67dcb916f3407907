#pragma once

#include "gpu_support/Half.h"
#include "gpu_support/Validation.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Shader.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The device and context that the layer's tests share, and small helpers to draw and read with them.
namespace GpuFixture {

using namespace Gpu;

inline Device& device() {
    static Device instance;
    return instance;
}

inline Context& context() {
    static Context instance(device());
    return instance;
}

inline std::shared_ptr<ShaderModule> compile(const std::string& source, ShaderStage stage) {
    return device().createShader(stage, compileHlsl("test.hlsl", source, "main", stage));
}

struct Target {
    std::shared_ptr<Texture> texture;
    std::shared_ptr<View> view;
};

inline Target makeTarget(uint32_t w, uint32_t h, Format format = Format::Rgba16Float) {
    Target t;
    t.texture = device().createTexture({w, h, format, UsageSampled | UsageRenderTarget | UsageStorage});
    t.view = device().createView(t.texture, ViewKind::RenderTarget);
    return t;
}

// Starts under the scope and waits after it, as the render threads do.
inline ReadBack readBytes(const std::shared_ptr<Texture>& texture) {
    auto readBack = [&] {
        Context::Scope scope(context());
        return context().startReadBack(
            texture, device().createStagingBuffer(texture->width(), texture->height(), texture->format()));
    }();
    readBack.wait();
    return readBack;
}

inline std::vector<float> readRgba16f(const std::shared_ptr<Texture>& texture) {
    auto readBack = readBytes(texture);
    std::vector<float> out;
    for (uint32_t y = 0; y < texture->height(); ++y) {
        auto* row = reinterpret_cast<const uint16_t*>(readBack.data() + size_t(y) * readBack.pitch());
        for (uint32_t i = 0; i < texture->width() * 4; ++i)
            out.push_back(GpuTest::fromHalf(row[i]));
    }
    return out;
}

inline const char* quadVertexSource = R"(
struct Out { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
Out main(float4 pos : POSITION, float2 uv : TEXCOORD) { Out o; o.pos = float4(pos.xyz, 1); o.uv = uv; return o; }
)";

// A full-screen quad with the given pixel shader; the caller holds the scope.
inline void drawQuad(const std::shared_ptr<ShaderModule>& pixel, const Target& target,
                     const BlendDesc& blend = {}, const float* factor = nullptr,
                     const InputLayout& layout = {
                         {{0, AttributeFormat::Rgb32Float, 0}, {1, AttributeFormat::Rg32Float, 12}}}) {
    // Full-screen strip: x, y, z, u, v with (0, 0) at the top-left.
    static const float vertices[] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0};
    static auto vertex = compile(quadVertexSource, ShaderStage::Vertex);
    static auto quad = [] {
        auto b = std::make_shared<Buffer>(sizeof vertices);
        std::memcpy(b->data(), vertices, sizeof vertices);
        return b;
    }();
    auto& c = context();
    c.setRenderTargets(std::span(&target.view, 1), {}, target.texture->width(), target.texture->height());
    c.setVertexShader(vertex, layout);
    c.setPixelShader(pixel);
    c.setBlendState(blend, factor);
    c.setRasterizerState({});
    c.setVertexBuffer(quad, 20, Topology::TriangleStrip);
    c.draw(4, 0);
}

// Single-threaded tests hold the context's scope throughout.
class ScopedTest : public GpuTest::ValidatedTest {
protected:
    Context::Scope scope{context()};
};

} // namespace GpuFixture
