#include "GpuFixture.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>

using namespace Gpu;
using namespace GpuFixture;

namespace {

using Clock = std::chrono::steady_clock;

// Slow enough per pixel that a frame's worth of draws takes the device a while; the value depends on the
// position only, and its derivatives on the pixel's 2 x 2 neighbours.
const char* slowPixelSource = R"(
float4 main(float4 p : SV_Position) : SV_Target0 {
    float f = p.x * 0.37 + p.y * 0.11;
    for (int i = 0; i < 24; ++i)
        f = frac(sin(f) * 43758.5453 + p.y * 0.001);
    float g = f * p.x;
    return float4(f, ddx(g), ddy(g), 0.25);
}
)";

// A context of its own that notes when its waits see work complete.
class ProgressTest : public GpuTest::ValidatedTest {
protected:
    std::mutex mutex;
    std::vector<Clock::time_point> marks;
    Context marked{device(), std::make_shared<DrawLock>(), [this] {
                       std::lock_guard lock(mutex);
                       marks.push_back(Clock::now());
                   }};

    std::shared_ptr<ShaderModule> slowPixel = compile(slowPixelSource, ShaderStage::Pixel);

    // Draws a full-target quad with the slow shader on the marked context, added to what is there.
    void drawSlow(const Target& target) {
        static const float vertices[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        static auto vertex = compile(
            "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }", ShaderStage::Vertex);
        auto quad = std::make_shared<Buffer>(sizeof vertices);
        std::memcpy(quad->data(), vertices, sizeof vertices);
        BlendDesc add;
        add.enable = true;
        add.srcColor = add.srcAlpha = BlendFactor::One;
        add.destColor = add.destAlpha = BlendFactor::One;
        marked.setRenderTargets(std::span(&target.view, 1), {}, target.texture->width(),
                                target.texture->height());
        marked.setVertexShader(vertex, {{{0, AttributeFormat::Rgb32Float, 0}}});
        marked.setPixelShader(slowPixel);
        marked.setBlendState(add, nullptr);
        marked.setRasterizerState({});
        marked.setVertexBuffer(quad, 12, Topology::TriangleStrip);
        marked.draw(4, 0);
    }

    ReadBack startRead(const Target& target) {
        return marked.startReadBack(target.texture, device().createStagingBuffer(target.texture->width(),
                                                                                 target.texture->height(),
                                                                                 target.texture->format()));
    }

    // Whether some stretch of [begun, ended] without a mark took more than half of it.
    bool wentLongWithoutMarks(Clock::time_point begun, Clock::time_point ended) {
        std::lock_guard lock(mutex);
        auto last = begun;
        auto longest = Clock::duration::zero();
        for (auto mark : marks) {
            longest = std::max(longest, mark - last);
            last = std::max(last, mark);
        }
        longest = std::max(longest, ended - last);
        return longest * 2 > ended - begun;
    }
};

void clear(Context& context, const Target& target) {
    const float zero[] = {0, 0, 0, 0};
    context.clearRenderTarget(*target.view, zero);
}

} // namespace

// The wait for a read-back sees the work recorded before it complete piece by piece: many draws over a
// frame-sized target, and one draw over a target far larger than any frame.
TEST_F(ProgressTest, AReadBackWaitIsToldOfTheWorkBeforeItAsItCompletes) {
    const struct {
        const char* name;
        uint32_t width, height;
        int draws;
    } cases[] = {{"many draws", 1920, 1080, 48}, {"one huge draw", 4608, 4096, 1}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto target = makeTarget(row.width, row.height, Format::Rgba8);
        Context::Scope scope(marked);
        clear(marked, target);
        for (int i = 0; i < row.draws; ++i)
            drawSlow(target);
        auto readBack = startRead(target);
        marks.clear();
        const auto begun = Clock::now();
        readBack.wait();
        EXPECT_FALSE(wentLongWithoutMarks(begun, Clock::now()));
    }
}

// A wait that sees nothing complete tells nothing: work that runs long, as a shader that never ends would,
// still counts as held. Once it completes, the wait tells.
TEST_F(ProgressTest, AWaitThatSeesNothingCompleteTellsNothing) {
    auto target = makeTarget(1024, 1024, Format::Rgba8);
    Context::Scope scope(marked);
    for (int i = 0; i < 8; ++i)
        drawSlow(target);
    marks.clear();
    ASSERT_FALSE(marked.finishWithin(std::chrono::microseconds(100)));
    EXPECT_TRUE(marks.empty());
    marked.finish();
    EXPECT_FALSE(marks.empty());
}

// A draw into a very large target goes in bands of rows; its pixels are those of the same draw into a
// target small enough to take it whole, derivatives and blending included, on both sides of every cut.
TEST_F(ProgressTest, ABandedDrawGivesThePixelsOfOneDraw) {
    const uint32_t width = 4608, wholeRows = 3500, bandedRows = 4096;
    auto whole = makeTarget(width, wholeRows, Format::Rgba16Float);
    auto banded = makeTarget(width, bandedRows, Format::Rgba16Float);
    {
        Context::Scope scope(marked);
        for (const auto* target : {&whole, &banded}) {
            clear(marked, *target);
            drawSlow(*target);
            drawSlow(*target);
        }
    }
    auto read = [&](const Target& target) {
        Context::Scope scope(marked);
        return startRead(target);
    };
    auto wholeRead = read(whole);
    auto bandedRead = read(banded);
    wholeRead.wait();
    bandedRead.wait();
    const size_t rowBytes = size_t(width) * 8;
    for (uint32_t y = 0; y < wholeRows; ++y)
        ASSERT_EQ(std::memcmp(wholeRead.data() + size_t(y) * wholeRead.pitch(),
                              bandedRead.data() + size_t(y) * bandedRead.pitch(), rowBytes),
                  0)
            << "row " << y;
}
