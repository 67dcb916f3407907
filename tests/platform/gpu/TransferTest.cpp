#include "GpuFixture.h"

#include <optional>
#include <thread>

using namespace Gpu;
using namespace GpuFixture;

namespace {

class GpuTransferTest : public ScopedTest {};

const char* loadSource =
    "Texture2D<float4> t : register(t0);"
    "float4 main(float4 p : SV_Position) : SV_Target0 { return t.Load(int3(int2(p.xy), 0)); }";

} // namespace

// A read-back holds what the texture had when it started: clears recorded after it, even before
// anything was submitted, do not reach it. Another thread waits for them.
TEST_F(GpuTransferTest, ReadBacksKeepWhatWasThereWhenTheyStarted) {
    auto target = makeTarget(5, 3);
    std::vector<ReadBack> pending;
    for (int i = 0; i < 4; ++i) {
        const float color[] = {i / 4.0f, 0.5f, 1, 1};
        context().clearRenderTarget(*target.view, color);
        pending.push_back(
            context().startReadBack(target.texture, device().createStagingBuffer(5, 3, Format::Rgba16Float)));
    }
    const float last[] = {1, 1, 1, 1};
    context().clearRenderTarget(*target.view, last);
    context().flush();
    std::vector<std::vector<float>> seen(pending.size());
    std::thread waiter([&] {
        for (size_t i = 0; i < pending.size(); ++i) {
            pending[i].wait();
            for (uint32_t y = 0; y < 3; ++y) {
                auto* row =
                    reinterpret_cast<const uint16_t*>(pending[i].data() + size_t(y) * pending[i].pitch());
                for (uint32_t c = 0; c < 5 * 4; ++c)
                    seen[i].push_back(GpuTest::fromHalf(row[c]));
            }
        }
    });
    waiter.join();
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        for (size_t p = 0; p < seen[i].size(); p += 4)
            ASSERT_EQ(std::vector<float>(seen[i].begin() + p, seen[i].begin() + p + 4),
                      (std::vector<float>{i / 4.0f, 0.5f, 1, 1}));
    }
    EXPECT_EQ(readRgba16f(target.texture)[0], 1.0f);
}

// Frames replace a texture's contents between draws that sample it: each draw sees the frame
// before it, and nothing waits for the device on the way.
TEST_F(GpuTransferTest, TextureUpdatesLandBetweenTheDrawsAroundThem) {
    const uint32_t w = 3, h = 2, pitch = w * 4 + 4;
    auto frame = [&](int index) {
        std::vector<uint8_t> pixels(pitch * h, 0xEE);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                    pixels[y * pitch + x * 4 + c] = uint8_t(index * 40 + (y * w + x) * 4 + c);
        return pixels;
    };
    auto texture = device().createTexture({w, h, Format::Rgba8, UsageSampled}, frame(0).data(), pitch);
    auto view = device().createView(texture, ViewKind::ShaderResource);
    auto load = compile(loadSource, ShaderStage::Pixel);
    const uint32_t submissions = context().statistics().submissions;
    std::vector<Target> targets;
    for (int index = 1; index <= 5; ++index) {
        context().updateTexture(texture, frame(index).data(), pitch);
        targets.push_back(makeTarget(w, h));
        context().setShaderResource(ShaderStage::Pixel, 0, view);
        drawQuad(load, targets.back());
        context().setShaderResource(ShaderStage::Pixel, 0, nullptr);
    }
    EXPECT_EQ(context().statistics().submissions, submissions) << "an update waited for the device";
    for (int index = 1; index <= 5; ++index) {
        SCOPED_TRACE(index);
        const auto pixels = readRgba16f(targets[index - 1].texture);
        const auto expected = frame(index);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t i = 0; i < w * 4; ++i)
                ASSERT_NEAR(pixels[y * w * 4 + i], expected[y * pitch + i] / 255.0f, 1e-3f) << y << "," << i;
    }
}

// Texture memory goes back to a pool when its texture goes; a pending read-back keeps the old texture
// and so its memory, and a texture of the same size made meanwhile gets memory of its own.
TEST_F(GpuTransferTest, ReleasedTextureMemoryIsReusedOnlyOnceNothingReadsIt) {
    const float first[] = {0.25f, 0.5f, 0.75f, 1};
    const float second[] = {1, 0, 0, 1};
    std::optional<ReadBack> pending;
    {
        auto target = makeTarget(64, 32);
        context().clearRenderTarget(*target.view, first);
        pending = context().startReadBack(target.texture,
                                          device().createStagingBuffer(64, 32, Format::Rgba16Float));
    }
    for (int i = 0; i < 3; ++i) {
        auto next = makeTarget(64, 32);
        context().clearRenderTarget(*next.view, second);
        EXPECT_EQ(readRgba16f(next.texture)[0], 1.0f);
    }
    context().flush();
    pending->wait();
    const auto* texel = reinterpret_cast<const uint16_t*>(pending->data() + 31 * pending->pitch());
    EXPECT_EQ(GpuTest::fromHalf(texel[63 * 4]), 0.25f);
    EXPECT_EQ(GpuTest::fromHalf(texel[63 * 4 + 2]), 0.75f);
}

// A large picture goes up in bands of rows, each told once it has landed; rows of every band, the cut
// between two bands and the last, shorter band among them, land where they belong.
TEST_F(GpuTransferTest, APictureGoesUpInBandsThatEachLandWhole) {
    const struct {
        uint32_t width, height;
        int bands;
    } rows[] = {{64, 32, 1}, {4096, 3000, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.height);
        const uint32_t pitch = row.width * 4 + 64;
        std::vector<uint8_t> pixels(size_t(pitch) * row.height);
        auto value = [](uint32_t x, uint32_t y, uint32_t c) { return uint8_t(x * 7 + y * 13 + c * 29); };
        for (uint32_t y = 0; y < row.height; ++y)
            for (uint32_t x = 0; x < row.width * 4; ++x)
                pixels[size_t(y) * pitch + x] = value(x / 4, y, x % 4);
        int bands = 0;
        auto texture = device().createTexture({row.width, row.height, Format::Rgba8, UsageSampled},
                                              pixels.data(), pitch, [&] { ++bands; });
        EXPECT_EQ(bands, row.bands);
        auto readBack = readBytes(texture);
        for (uint32_t y = 0; y < row.height; ++y) {
            const uint8_t* got = readBack.data() + size_t(y) * readBack.pitch();
            for (uint32_t x = 0; x < row.width * 4; ++x)
                ASSERT_EQ(got[x], value(x / 4, y, x % 4)) << x / 4 << "," << y;
        }
    }
}
