#include "GpuFixture.h"

#include <chrono>
#include <future>
#include <thread>

using namespace Gpu;
using namespace GpuFixture;

namespace {

class GpuThreadsTest : public GpuTest::ValidatedTest {};

void clear(const Target& target, float value) {
    const float color[] = {value, value, value, value};
    context().clearRenderTarget(*target.view, color);
}

} // namespace

TEST(GpuScopeDeathTest, ContextCallsWithoutTheScopeStop) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(context().flush(), "without its scope");
}

// Thread A starts a read-back and holds it before mapping; thread B takes the scope, draws, and
// its draws complete meanwhile; A then waits for and maps its read-back while B still holds the
// scope. A read-back that needed the scope to finish would never get there.
TEST_F(GpuThreadsTest, AReadBackIsWaitedForWithoutTheScopeWhileAnotherThreadDraws) {
    auto source = makeTarget(4, 4);
    auto other = makeTarget(4, 4);
    std::promise<void> started, drawn, mapped;
    std::vector<float> seen;
    std::thread a([&] {
        auto readBack = [&] {
            Context::Scope scope(context());
            clear(source, 0.25f);
            return context().startReadBack(source.texture,
                                           device().createStagingBuffer(4, 4, source.texture->format()));
        }();
        started.set_value();
        drawn.get_future().wait();
        readBack.wait();
        auto* row = reinterpret_cast<const uint16_t*>(readBack.data() + 3 * readBack.pitch());
        for (int i = 0; i < 16; ++i)
            seen.push_back(GpuTest::fromHalf(row[i]));
        mapped.set_value();
    });
    started.get_future().wait();
    {
        Context::Scope scope(context());
        clear(other, 0.5f);
        context().finish();
        drawn.set_value();
        EXPECT_EQ(mapped.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready)
            << "the read-back waited for the scope";
    }
    a.join();
    EXPECT_EQ(seen, std::vector<float>(16, 0.25f));
    EXPECT_EQ(readRgba16f(other.texture)[0], 0.5f);
}

// Each thread binds its own target, shader and blend and draws many times; a sequence of one
// thread that another's binds got into would leave a wrong value somewhere.
TEST_F(GpuThreadsTest, ThreadsDrawingUnderTheScopeKeepTheirOwnBindings) {
    auto sixtyFourth =
        compile("float4 main(float4 p : SV_Position) : SV_Target0 { return 1.0 / 64; }", ShaderStage::Pixel);
    auto thirtySecond =
        compile("float4 main(float4 p : SV_Position) : SV_Target0 { return 1.0 / 32; }", ShaderStage::Pixel);
    const BlendDesc add{true,         BlendFactor::One, BlendFactor::One,
                        BlendOp::Add, BlendFactor::One, BlendFactor::One,
                        BlendOp::Add};
    const BlendDesc takeAway{true,
                             BlendFactor::One,
                             BlendFactor::One,
                             BlendOp::ReverseSubtract,
                             BlendFactor::One,
                             BlendFactor::One,
                             BlendOp::ReverseSubtract};
    struct Job {
        Target target;
        std::shared_ptr<ShaderModule> shader;
        BlendDesc blend;
        float start, end; // 64 draws from one to the other
    };
    std::vector<Job> jobs{{makeTarget(8, 8), sixtyFourth, add, 0, 1},
                          {makeTarget(16, 4), thirtySecond, takeAway, 2, 0}};
    {
        Context::Scope scope(context());
        for (auto& job : jobs)
            clear(job.target, job.start);
    }
    std::vector<std::thread> threads;
    for (auto& job : jobs)
        threads.emplace_back([&job] {
            for (int i = 0; i < 64; ++i) {
                Context::Scope scope(context());
                drawQuad(job.shader, job.target, job.blend);
                if (i % 8 == 0)
                    context().flush();
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (auto& job : jobs) {
        const auto pixels = readRgba16f(job.target.texture);
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], job.end) << "value " << i << " of the target starting at " << job.start;
    }
}
