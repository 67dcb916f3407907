#include "GpuFixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace Gpu;
using namespace GpuFixture;

namespace {

// A second device beside the fixture's, with its own context sharing the fixture context's draw lock as
// the render threads' contexts do. Shaders and samplers are made with the fixture's device only.
class GpuDevicesTest : public GpuTest::ValidatedTest {
protected:
    static constexpr uint32_t side = 8;

    struct Second {
        Device device;
        Context context{device};
    };

    // Draws the picture through the sampler into a new target of `on`, under its context's scope, and
    // reads it back as RGBA floats.
    std::vector<float> drawSampled(Device& on, Context& with, const std::shared_ptr<View>& pictureView) {
        auto target = on.createTexture({side, side, Format::Rgba16Float, UsageSampled | UsageRenderTarget});
        auto targetView = on.createView(target, ViewKind::RenderTarget);
        auto readBack = [&] {
            Context::Scope scope(with);
            with.setRenderTargets(std::span(&targetView, 1), {}, side, side);
            with.setVertexShader(
                vertex, {{{0, AttributeFormat::Rgb32Float, 0}, {1, AttributeFormat::Rg32Float, 12}}});
            with.setPixelShader(pixel);
            with.setBlendState({}, nullptr);
            with.setRasterizerState({});
            with.setShaderResource(ShaderStage::Pixel, 0, pictureView);
            with.setSampler(ShaderStage::Pixel, 0, pointSampler);
            with.setVertexBuffer(quad, 20, Topology::TriangleStrip);
            with.draw(4, 0);
            with.setShaderResource(ShaderStage::Pixel, 0, nullptr);
            return with.startReadBack(target, on.createStagingBuffer(side, side, Format::Rgba16Float));
        }();
        readBack.wait();
        std::vector<float> out;
        for (uint32_t y = 0; y < side; ++y) {
            const auto* row =
                reinterpret_cast<const uint16_t*>(readBack.data() + size_t(y) * readBack.pitch());
            for (uint32_t i = 0; i < side * 4; ++i)
                out.push_back(GpuTest::fromHalf(row[i]));
        }
        return out;
    }

    // A picture of distinct texels that a point sampler copies and a linear one would blend.
    static std::shared_ptr<Texture> picture(Device& on) {
        std::vector<uint8_t> texels(size_t(side) * side * 4);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint8_t(i * 37 % 251);
        return on.createTexture({side, side, Format::Rgba8, UsageSampled}, texels.data(), side * 4);
    }
    static std::shared_ptr<View> pictureView(Device& on) {
        return on.createView(picture(on), ViewKind::ShaderResource);
    }
    // The second texel's red as the picture holds it, through half precision.
    static constexpr float secondRed = float(37 * 4 % 251) / 255;

    std::shared_ptr<ShaderModule> vertex = compile(quadVertexSource, ShaderStage::Vertex);
    std::shared_ptr<ShaderModule> pixel = compile("Texture2D t : register(t0); SamplerState s : register(s0);"
                                                  "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0)"
                                                  " : SV_Target0 { return t.Sample(s, uv); }",
                                                  ShaderStage::Pixel);
    std::shared_ptr<Sampler> pointSampler = device().createSampler({Filter::Point});
    std::shared_ptr<Buffer> quad = [] {
        static const float vertices[] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0};
        auto buffer = std::make_shared<Buffer>(sizeof vertices);
        std::memcpy(buffer->data(), vertices, sizeof vertices);
        return buffer;
    }();
};

} // namespace

TEST_F(GpuDevicesTest, ShadersAndSamplersOfOneDeviceDrawTheSameOnAnother) {
    Second second;
    const std::vector<float> first = drawSampled(device(), context(), pictureView(device()));
    const std::vector<float> other = drawSampled(second.device, second.context, pictureView(second.device));
    EXPECT_EQ(other, first);
    // The point sampler reached the second device: texels copied, not blended.
    EXPECT_EQ(first[0], 0.0f);
    EXPECT_NEAR(first[4], secondRed, 1e-3);
}

TEST_F(GpuDevicesTest, APictureOfAnotherDeviceIsRefused) {
    Second second;
    const auto refused = [](auto&& use) {
        try {
            use();
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), Failure::Kind::Invalid);
            return std::string(failure.what()).find("another device") != std::string::npos;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { second.device.createView(picture(device()), ViewKind::ShaderResource); }))
        << "a view of another device's picture";
    EXPECT_TRUE(refused([&] { drawSampled(second.device, second.context, pictureView(device())); }))
        << "a view of another device bound";
    // The refused draw left the context usable.
    EXPECT_EQ(drawSampled(second.device, second.context, pictureView(second.device)),
              drawSampled(device(), context(), pictureView(device())));
}

// A shader that goes takes its module and pipelines off every device that made them; a device that goes
// first leaves the shader whole for the others.
TEST_F(GpuDevicesTest, ShadersAndDevicesGoInEitherOrder) {
    auto second = std::make_unique<Second>();
    drawSampled(second->device, second->context, pictureView(second->device));
    const size_t before = second->device.cachedPipelines();
    {
        auto other = compile("Texture2D t : register(t0); SamplerState s : register(s0);"
                             "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0)"
                             " : SV_Target0 { return t.Sample(s, uv).bgra; }",
                             ShaderStage::Pixel);
        std::swap(other, pixel);
        drawSampled(second->device, second->context, pictureView(second->device));
        EXPECT_EQ(second->device.cachedPipelines(), before + 1);
        std::swap(other, pixel);
        Context::Scope scope(second->context);
        second->context.setPixelShader(nullptr);
        second->context.finish();
    }
    EXPECT_EQ(second->device.cachedPipelines(), before) << "the pipeline of the shader gone stays";
    second.reset();
    EXPECT_NEAR(drawSampled(device(), context(), pictureView(device()))[4], secondRed, 1e-3);
}

TEST_F(GpuDevicesTest, ContextsSharingADrawLockRecordOneAtATime) {
    Second second;
    auto shared = std::make_shared<DrawLock>();
    Context first(device(), shared), other(second.device, shared);
    std::atomic<bool> entered{false};
    std::thread elsewhere;
    {
        Context::Scope scope(first);
        EXPECT_TRUE(other.heldByThisThread());
        elsewhere = std::thread([&] {
            Context::Scope otherScope(other);
            entered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(entered) << "another thread recorded on the other context meanwhile";
        Context::Scope nested(other);
    }
    elsewhere.join();
    EXPECT_TRUE(entered);
}
