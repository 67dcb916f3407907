/*
 * Drives the Vulkan device and context and checks the results by reading pixels back to host
 * memory. A typical test creates textures and views on device(), sets state on context(), then
 * clears, draws or dispatches and compares a few values worked out by hand. Float results come as
 * a flat list of four channels a pixel, so pixel (x, y) starts at (y * width + x) * 4. The last
 * test also uploads from other threads, which use device() while the context stays on the test's
 * own thread.
 */
#include "GpuFixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <vulkan/vulkan.h>

using namespace Gpu;
using namespace GpuFixture;

namespace {

class GpuContextTest : public ScopedTest {};

} // namespace

TEST_F(GpuContextTest, DeviceReportsRasterizerOrderOnCpuRasterizer) {
    const auto& info = device().info();
    EXPECT_GE(info.apiVersion, uint32_t(VK_API_VERSION_1_3));
    // The size limit is expected exactly, not as a minimum: the test of oversized textures takes
    // 16384 as allowed and 16385 as refused.
    EXPECT_EQ(info.maxTextureSize, 16384u);
    if (info.cpuRasterizer) {
        EXPECT_TRUE(device().rasterizerOrderedViewsSupported());
    }
}

TEST_F(GpuContextTest, UploadAndReadBackKeepEveryFormat) {
    const Format formats[] = {Format::Rgba16Float, Format::Rgba16Unorm, Format::Rgba16Snorm, Format::Rgba8,
                              Format::Bgra8,       Format::Bgrx8,       Format::Alpha8,      Format::R32Float,
                              Format::Rg32Float,   Format::Yuy2,        Format::R32Uint};
    for (Format format : formats) {
        SCOPED_TRACE(formatInfo(format).name);
        const uint32_t w = 5, h = 3;
        // The row size goes through texelWidth() because YUY2 keeps two pixels in one texel. The 7
        // extra bytes make a source pitch of no round size, 27 for the 20-byte rows of Rgba8, so
        // an upload that ignores the pitch would shift the second row.
        const uint32_t rowBytes = texelWidth(format, w) * formatInfo(format).bytesPerTexel;
        const uint32_t pitch = rowBytes + 7;
        std::vector<uint8_t> pixels(pitch * h);
        // For half floats the upper byte of each value is masked afterwards with 0x3B, which
        // clears the top exponent bit; the exponent then cannot be all ones, the mark of NaN and
        // infinity.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + 1);
        // Keep float data finite: 16-bit half floats from arbitrary bytes could be NaN patterns.
        if (format == Format::Rgba16Float)
            for (size_t i = 1; i < pixels.size(); i += 2)
                pixels[i] &= 0x3B;
        auto texture = device().createTexture({w, h, format, UsageSampled}, pixels.data(), pitch);
        auto staging = readBytes(texture);
        EXPECT_EQ(staging.pitch() % 256, 0u);
        for (uint32_t y = 0; y < h; ++y)
            EXPECT_EQ(std::memcmp(staging.data() + y * staging.pitch(), pixels.data() + y * pitch, rowBytes),
                      0);
    }
}

TEST_F(GpuContextTest, ReadBackIntoHostMemoryMatchesTheStagingCopy) {
    // Big enough that most rows land in whole pages the device can write directly; the
    // destination starts at odd offsets so the first and last rows go through staging.
    const uint32_t w = 300, h = 90;
    std::vector<uint8_t> pixels(size_t(w) * h * 8);
    // i * 31 alone repeats every 256 bytes, so all pages would look alike. Adding i / 4096 makes
    // each of the 53 pages differ, and a page written to the wrong place is noticed.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 31 + i / 4096);
    auto texture = device().createTexture({w, h, Format::Rgba16Unorm, UsageSampled}, pixels.data(), w * 8);
    const auto before = context().statistics().directReadRows;
    for (size_t shift : {size_t(0), size_t(32), size_t(4064)}) {
        for (uint32_t pitch : {w * 8, w * 8 + 64}) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << " pitch " << pitch);
            // Rounding up to a page takes at most 4095 bytes and the shift at most 4064, together
            // less than the 12288 spare bytes, so the last row still ends inside the vector.
            std::vector<uint8_t> memory(size_t(pitch) * h + 8192 + 4096, 0xEE);
            auto aligned = (reinterpret_cast<uintptr_t>(memory.data()) + 4095) / 4096 * 4096;
            auto* destination = reinterpret_cast<uint8_t*>(aligned + shift);
            // The destination belongs to the caller and has to stay alive until wait() returns;
            // its bytes are compared after that.
            context().startReadBack(texture, destination, pitch).wait();
            for (uint32_t y = 0; y < h; ++y)
                ASSERT_EQ(
                    std::memcmp(destination + size_t(y) * pitch, pixels.data() + size_t(y) * w * 8, w * 8), 0)
                    << "row " << y;
            // Without padding, byte w * 8 is the first of the next row and is rightly overwritten,
            // so the marker is checked for the wider pitch alone.
            if (pitch > w * 8) {
                EXPECT_EQ(destination[w * 8], 0xEE) << "row padding untouched";
            }
        }
    }
    // An alignment of zero leaves no demand for direct rows, and correct bytes are enough. The
    // counter runs on across read-backs, hence the comparison with its earlier value.
    if (device().hostImportAlignment()) {
        EXPECT_GT(context().statistics().directReadRows, before);
    }
}

TEST_F(GpuContextTest, ClearsWriteTheValueInTheTargetFormat) {
    auto target = makeTarget(3, 2);
    // 1.5 and -1 lie outside 0..1 but are exact in half precision, so a clear that clamped its
    // colour would fail.
    const float color[] = {0.25f, 0.5f, 1.5f, -1};
    context().clearRenderTarget(*target.view, color);
    auto pixels = readRgba16f(target.texture);
    for (size_t i = 0; i < pixels.size(); i += 4)
        EXPECT_EQ(std::vector<float>(pixels.begin() + i, pixels.begin() + i + 4),
                  (std::vector<float>{0.25f, 0.5f, 1.5f, -1}));

    auto mask = device().createTexture({2, 2, Format::Alpha8, UsageSampled | UsageRenderTarget});
    auto maskView = device().createView(mask, ViewKind::RenderTarget);
    // The fourth component alone is 1, so a stored 255 shows that an Alpha8 target takes alpha and
    // not red.
    const float half[] = {0, 0, 0, 1};
    context().clearRenderTarget(*maskView, half);
    EXPECT_EQ(readBytes(mask).data()[0], 255);
}

TEST_F(GpuContextTest, CopiesBetweenPicturesOfOtherTexelSizesAreDropped) {
    auto picture = makeTarget(2, 2);
    const float color[] = {0.25f, 0.5f, 0.75f, 1};
    context().clearRenderTarget(*picture.view, color);
    auto mask = device().createTexture({2, 2, Format::Alpha8, UsageSampled | UsageRenderTarget});
    auto maskView = device().createView(mask, ViewKind::RenderTarget);
    const float opaque[] = {0, 0, 0, 1};
    // Both textures now hold known values. The picture has 8 bytes a texel and the mask 1, so each
    // of the three calls below meets a mismatch.
    context().clearRenderTarget(*maskView, opaque);
    // Bytes of one kind of pixel would be read as another; like the device we replace, nothing is copied.
    context().copyTexture(picture.texture, mask);
    context().copyRegion(mask, 0, 0, picture.texture, 0, 0, 1, 1);
    context().resolve(picture.texture, mask);
    const auto pixels = readRgba16f(picture.texture);
    for (size_t i = 0; i < pixels.size(); i += 4)
        EXPECT_EQ(std::vector<float>(pixels.begin() + i, pixels.begin() + i + 4),
                  (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(readBytes(mask).data()[0], 255);
}

TEST_F(GpuContextTest, QuadTextureCoordinatesStartAtTheTopLeft) {
    auto shader = compile("float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 "
                          "{ return float4(uv, p.x, p.y); }",
                          ShaderStage::Pixel);
    // With 4x2 pixels the centre of (0, 0) is at uv (0.5 / 4, 0.5 / 2) = (0.125, 0.25), and that
    // of (3, 1) at (3.5 / 4, 1.5 / 2) = (0.875, 0.75). A picture flipped vertically would swap
    // 0.25 and 0.75.
    auto target = makeTarget(4, 2);
    drawQuad(shader, target);
    auto pixels = readRgba16f(target.texture);
    // Pixel (0, 0): uv at its centre, position at (0.5, 0.5).
    EXPECT_FLOAT_EQ(pixels[0], 0.125f);
    EXPECT_FLOAT_EQ(pixels[1], 0.25f);
    EXPECT_FLOAT_EQ(pixels[2], 0.5f);
    EXPECT_FLOAT_EQ(pixels[3], 0.5f);
    // Pixel (3, 1), the bottom-right.
    const size_t last = (1 * 4 + 3) * 4;
    EXPECT_FLOAT_EQ(pixels[last], 0.875f);
    EXPECT_FLOAT_EQ(pixels[last + 1], 0.75f);
}

TEST_F(GpuContextTest, LoadsOutsideATextureGiveZero) {
    auto source = makeTarget(2, 2);
    const float one[] = {1, 1, 1, 1};
    context().clearRenderTarget(*source.view, one);
    auto view = device().createView(source.texture, ViewKind::ShaderResource);
    // The load is moved by one texel: pixel (0, 0) asks for texel (-1, -1), outside the source,
    // and pixel (2, 2) for (1, 1), its last. The first row and column must therefore be zero, in
    // alpha too, and the other four pixels 1.
    auto shader = compile(
        "Texture2D<float4> t : register(t0);"
        "float4 main(float4 p : SV_Position) : SV_Target0 { return t.Load(int3(int2(p.xy) - 1, 0)); }",
        ShaderStage::Pixel);
    auto target = makeTarget(3, 3);
    context().setShaderResource(ShaderStage::Pixel, 0, view);
    drawQuad(shader, target);
    context().setShaderResource(ShaderStage::Pixel, 0, nullptr);
    auto pixels = readRgba16f(target.texture);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(pixels[(y * 3 + x) * 4 + 3], (x >= 1 && y >= 1) ? 1.0f : 0.0f) << x << "," << y;
}

TEST_F(GpuContextTest, DualSourceBlendUsesTheSecondOutput) {
    auto shader = compile("struct Out { float4 c : SV_Target0; float4 k : SV_Target1; };"
                          "Out main(float4 p : SV_Position) { Out o; o.c = float4(1, 1, 1, 1);"
                          " o.k = float4(0, 0, 0, 0.25); return o; }",
                          ShaderStage::Pixel);
    auto target = makeTarget(2, 2);
    const float dest[] = {0, 0, 0, 0};
    context().clearRenderTarget(*target.view, dest);
    // The factors come from the alpha of the second output: 1 * 0.25 + 0 * 0.75 = 0.25. Factors
    // from the first output, whose alpha is 1, would give 1.
    BlendDesc blend{true,         BlendFactor::Src1Alpha, BlendFactor::InvSrc1Alpha,
                    BlendOp::Add, BlendFactor::Src1Alpha, BlendFactor::InvSrc1Alpha,
                    BlendOp::Add};
    drawQuad(shader, target, blend);
    auto pixels = readRgba16f(target.texture);
    EXPECT_FLOAT_EQ(pixels[0], 0.25f);
    EXPECT_FLOAT_EQ(pixels[3], 0.25f);
}

TEST_F(GpuContextTest, ClockwiseTrianglesAreFrontFaces) {
    auto vertex = compile("float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }",
                          ShaderStage::Vertex);
    auto pixel = compile("float4 main(float4 p : SV_Position) : SV_Target0 { return float4(1, 1, 1, 1); }",
                         ShaderStage::Pixel);
    // Clockwise on screen (y up in clip space): top-left, top-right, bottom-left.
    const float clockwise[] = {-1, 1, 0, 3, 1, 0, -1, -3, 0};
    auto buffer = std::make_shared<Buffer>(sizeof clockwise);
    std::memcpy(buffer->data(), clockwise, sizeof clockwise);
    for (bool reversed : {false, true}) {
        auto target = makeTarget(2, 2);
        const float zero[] = {0, 0, 0, 0};
        context().clearRenderTarget(*target.view, zero);
        auto& c = context();
        c.setRenderTargets(std::span(&target.view, 1), {}, 2, 2);
        c.setVertexShader(vertex, {{{0, AttributeFormat::Rgb32Float, 0}}});
        c.setPixelShader(pixel);
        c.setBlendState({}, nullptr);
        // Back faces are culled and the last field turns round which winding is the front. With it
        // set the clockwise triangle is dropped and the cleared 0 stays.
        c.setRasterizerState({FillMode::Solid, CullMode::Back, reversed});
        c.setVertexBuffer(buffer, 12, Topology::TriangleList);
        c.draw(3, 0);
        EXPECT_EQ(readRgba16f(target.texture)[3], reversed ? 0.0f : 1.0f);
    }
}

TEST_F(GpuContextTest, ComputeWritesStorageImages) {
    auto shader = compile("[[spv::format_rgba16f]] RWTexture2D<float4> dst : register(u0);"
                          "cbuffer C : register(b0) { float4 color; int2 pos; };"
                          "[numthreads(1, 1, 1)] void main() { dst[pos] = dst[pos] + color; }",
                          ShaderStage::Compute);
    auto target = makeTarget(2, 2);
    auto uav = device().createView(target.texture, ViewKind::UnorderedAccess);
    const float base[] = {0.5f, 0.5f, 0.5f, 0.5f};
    context().clearUnorderedAccess(*uav, base);
    struct {
        // The layout mirrors the cbuffer: color fills the first 16 bytes, pos follows, and pad
        // completes the second 16-byte register.
        float color[4];
        int32_t pos[2];
        int32_t pad[2];
    } constants{{0.25f, 0, 0, 0.5f}, {1, 1}, {}};
    auto buffer = std::make_shared<Buffer>(sizeof constants);
    std::memcpy(buffer->data(), &constants, sizeof constants);
    context().setComputeShader(shader);
    context().setComputeUnorderedAccess(0, uav);
    context().setConstantBuffer(ShaderStage::Compute, 0, buffer);
    context().dispatch(1, 1, 1);
    // The second dispatch reads what the first wrote, so the writes must be visible in between.
    // Texel (1, 1), at index 12, goes from 0.5 over 0.75 to 1.0 in red and from 0.5 over 1.0 to
    // 1.5 in alpha; texel (0, 0) keeps 0.5.
    context().dispatch(1, 1, 1);
    context().setComputeUnorderedAccess(0, nullptr);
    auto pixels = readRgba16f(target.texture);
    EXPECT_FLOAT_EQ(pixels[0], 0.5f);
    EXPECT_FLOAT_EQ(pixels[12], 1.0f);
    EXPECT_FLOAT_EQ(pixels[15], 1.5f);
}

TEST_F(GpuContextTest, ShadersNamingRegistersBeyondTheSetFail) {
    // Each source breaks one rule: a texture, constant buffer or storage register too high, or a
    // register space other than 0. The refusal comes from compile() itself, before anything is
    // drawn. t9 is accepted further down, so the texture registers end there.
    const char* sources[] = {
        "Texture2D<float4> t : register(t10); float4 main(float4 p : SV_Position) : SV_Target0 { return "
        "t.Load(int3(0, 0, 0)); }",
        "cbuffer C : register(b2) { float4 c; }; float4 main(float4 p : SV_Position) : SV_Target0 { return "
        "c; }",
        "cbuffer C : register(b0, space1) { float4 c; };"
        "float4 main(float4 p : SV_Position) : SV_Target0 { return c; }",
        "RWTexture2D<float4> u : register(u6); float4 main(float4 p : SV_Position) : SV_Target0 { u[int2(0, "
        "0)] = 1; return 0; }",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        EXPECT_THROW(compile(source, ShaderStage::Pixel), Failure);
    }
    EXPECT_NO_THROW(compile("Texture2D<float4> t : register(t9); SamplerState s : register(s7);"
                            "float4 main(float4 p : SV_Position) : SV_Target0 { return t.Sample(s, p.xy); }",
                            ShaderStage::Pixel));
}

TEST_F(GpuContextTest, OversizedOrUnsupportedTexturesFail) {
    EXPECT_THROW(device().createTexture({16385, 4, Format::Rgba16Float, UsageSampled}), Failure);
    EXPECT_THROW(device().createTexture({4, 4, Format::Unknown, UsageSampled}), Failure);
    EXPECT_NO_THROW(device().createTexture({16384, 1, Format::Rgba8, UsageSampled}));
    // What a texture may be used for is settled when it is created; this one was not made for
    // unordered access, so such a view is refused.
    auto texture = device().createTexture({4, 4, Format::Rgba8, UsageSampled | UsageRenderTarget});
    EXPECT_THROW(device().createView(texture, ViewKind::UnorderedAccess), Failure);
}

TEST_F(GpuContextTest, LoaderThreadsUploadWhileTheRenderThreadDraws) {
    auto shader =
        compile("Texture2D<float4> t : register(t0);"
                "float4 main(float4 p : SV_Position) : SV_Target0 { return t.Load(int3(int2(p.xy), 0)); }",
                ShaderStage::Pixel);
    // The vector has its full size before the threads start and each loader fills its own 16
    // slots, thread 2 for example 32 to 47, so the slots need no lock.
    std::vector<std::shared_ptr<Texture>> uploaded(4 * 16);
    std::vector<std::thread> loaders;
    for (int t = 0; t < 4; ++t)
        loaders.emplace_back([&, t] {
            for (int i = 0; i < 16; ++i) {
                const int index = t * 16 + i;
                // The bytes live for one turn of the loop, so the upload must be done with them
                // when createTexture() returns.
                const std::vector<uint8_t> pixels(8 * 8 * 4, uint8_t(index));
                uploaded[index] =
                    device().createTexture({8, 8, Format::Rgba8, UsageSampled}, pixels.data(), 32);
            }
        });
    auto target = makeTarget(8, 8);
    auto source = makeTarget(8, 8);
    auto sourceView = device().createView(source.texture, ViewKind::ShaderResource);
    const float color[] = {0.5f, 0.25f, 0, 1};
    context().clearRenderTarget(*source.view, color);
    for (int i = 0; i < 32; ++i) {
        context().setShaderResource(ShaderStage::Pixel, 0, sourceView);
        drawQuad(shader, target);
        // Flushing after each draw hands work to the device 32 times while the loaders upload,
        // instead of once at the end.
        context().flush();
    }
    context().setShaderResource(ShaderStage::Pixel, 0, nullptr);
    // The joins come before the slots are read; until then a loader may still be writing them.
    for (auto& loader : loaders)
        loader.join();
    EXPECT_FLOAT_EQ(readRgba16f(target.texture)[1], 0.25f);
    for (int index = 0; index < 64; ++index) {
        auto staging = readBytes(uploaded[index]);
        // The last byte of the last texel is checked against the texture's own number, which shows
        // both a short upload and one that landed in another texture.
        ASSERT_EQ(staging.data()[7 * staging.pitch() + 7 * 4 + 3], index) << index;
    }
}
