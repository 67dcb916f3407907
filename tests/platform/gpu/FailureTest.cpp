#include "GpuFixture.h"
#include "platform/gpu/Faults.h"

#include <new>

using namespace Gpu;
using namespace GpuFixture;

namespace {

class GpuFailureTest : public ScopedTest {
protected:
    // Earlier tests' shaders go once nothing binds them and their commands are done.
    void SetUp() override {
        ScopedTest::SetUp();
        context().setPixelShader(nullptr);
        context().finish();
    }

    void TearDown() override {
        Faults::clear();
        ScopedTest::TearDown();
    }
};

const char* colorSource =
    "float4 main(float4 p : SV_Position) : SV_Target0 { return float4(0.25, 0.5, 0.75, 1); }";

// Two elements whose bytes between `format` and `offset` hold `fill`.
InputLayout layoutPaddedWith(uint8_t fill) {
    const InputElement fields[] = {{0, AttributeFormat::Rgb32Float, 0}, {1, AttributeFormat::Rg32Float, 12}};
    InputLayout layout;
    for (const auto& field : fields) {
        unsigned char bytes[sizeof(InputElement)];
        std::memset(bytes, fill, sizeof bytes);
        std::memcpy(bytes + offsetof(InputElement, location), &field.location, sizeof field.location);
        std::memcpy(bytes + offsetof(InputElement, format), &field.format, sizeof field.format);
        std::memcpy(bytes + offsetof(InputElement, offset), &field.offset, sizeof field.offset);
        InputElement element;
        std::memcpy(&element, bytes, sizeof element);
        layout.elements.push_back(element);
    }
    return layout;
}

} // namespace

TEST_F(GpuFailureTest, EqualPipelineKeysShareOnePipeline) {
    static_assert(sizeof(InputElement) > sizeof(uint32_t) * 2 + sizeof(AttributeFormat),
                  "the key has padding");
    auto shader = compile(colorSource, ShaderStage::Pixel);
    auto target = makeTarget(2, 2);
    const size_t before = device().cachedPipelines();
    for (uint8_t fill : {0x00, 0xFF, 0x5A})
        drawQuad(shader, target, {}, nullptr, layoutPaddedWith(fill));
    EXPECT_EQ(device().cachedPipelines(), before + 1);
    EXPECT_EQ(readRgba16f(target.texture)[1], 0.5f);
}

// A shader that goes takes its pipelines along; a new shader, maybe at the old one's address,
// gets pipelines of its own.
TEST_F(GpuFailureTest, PipelinesGoWithTheirShader) {
    const size_t before = device().cachedPipelines();
    for (const char* value : {"0.25", "0.5", "0.75"}) {
        SCOPED_TRACE(value);
        auto shader =
            compile(std::string("float4 main(float4 p : SV_Position) : SV_Target0 { return float4(") + value +
                        ", 0, 0, 1); }",
                    ShaderStage::Pixel);
        auto target = makeTarget(2, 2);
        drawQuad(shader, target);
        EXPECT_EQ(device().cachedPipelines(), before + 1);
        EXPECT_EQ(readRgba16f(target.texture)[0], std::stof(value));
        // Unbound, and its commands done: nothing else holds it.
        context().setPixelShader(nullptr);
        context().finish();
        shader.reset();
        EXPECT_EQ(device().cachedPipelines(), before);
    }
}

// The device's own object tracking reports, as the device goes, any command buffer or fence that
// the failed upload left behind.
TEST_F(GpuFailureTest, AFailedUploadReleasesWhatItMade) {
    Device local;
    const std::vector<uint8_t> pixels(4 * 4 * 4, 7);
    for (const char* call : {"vkQueueSubmit2", "vkCreateFence", "vkAllocateCommandBuffers"}) {
        SCOPED_TRACE(call);
        Faults::inject(call, Failure::Kind::OutOfMemory);
        try {
            local.createTexture({4, 4, Format::Rgba8, UsageSampled}, pixels.data(), 16);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.call(), call);
            EXPECT_EQ(failure.kind(), Failure::Kind::OutOfMemory);
        }
    }
    EXPECT_NO_THROW(local.createTexture({4, 4, Format::Rgba8, UsageSampled}, pixels.data(), 16));
}

// Whichever step fails, the work of that submission is lost, the failure reaches the caller and the
// same work done again reaches the device; a read-back that fails gives no pixels.
TEST_F(GpuFailureTest, EachFailedStepLeavesTheContextUsable) {
    struct Case {
        const char* call;
        Failure::Kind kind;
    };
    const Case cases[] = {
        {"vkQueueSubmit2", Failure::Kind::DeviceLost},
        {"vkAllocateCommandBuffers", Failure::Kind::OutOfMemory},
        {"vkCreateFence", Failure::Kind::OutOfMemory},
        {"vkWaitForFences", Failure::Kind::DeviceLost},
        {"vkGetFenceStatus", Failure::Kind::DeviceLost},
    };
    auto shader = compile(colorSource, ShaderStage::Pixel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        context().finish();
        // A new texture: its first layout change is recorded with the failing work.
        auto target = makeTarget(2, 2);
        Faults::inject(c.call, c.kind);
        try {
            drawQuad(shader, target);
            context().flush();
            auto readBack = context().startReadBack(target.texture,
                                                    device().createStagingBuffer(2, 2, Format::Rgba16Float));
            context().flush();
            readBack.wait();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.call(), c.call);
            EXPECT_EQ(failure.kind(), c.kind);
        }
        Faults::clear();
        drawQuad(shader, target);
        const auto pixels = readRgba16f(target.texture);
        EXPECT_EQ(std::vector<float>(pixels.begin(), pixels.begin() + 4),
                  (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    }
}
