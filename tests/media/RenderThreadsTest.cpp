#include "MediaGpu.h"

#include <thread>

using namespace Media;
using MediaGpu::Pixel;

namespace {

class RenderThreadsTest : public MediaGpu::Test {};

void clear(RenderBuffer& target, const Pixel& color) {
    target.createRenderTargetView();
    Direct3DService::DrawScope scope;
    const float value[4] = {color.r, color.g, color.b, color.a};
    MediaGpu::service().context->clearRenderTarget(*target.renderTargetView, value);
}

} // namespace

// Two render threads draw through the shared service at once, each with its own blend state,
// source and target of its own size. A bind of one thread that came between another's binds and
// draw would put a draw into the wrong target or blend it the wrong way; every pixel would show it.
TEST_F(RenderThreadsTest, TwoThreadsDrawWithTheirOwnBlendsIntoTheirOwnTargets) {
    struct Job {
        std::unique_ptr<RenderBuffer> target;
        std::unique_ptr<ResourceBuffer> source;
        size_t blend;
        Pixel start, end;
    };
    // Blend 18 adds everything; blend 19 adds the colour weighted by the target's alpha and keeps
    // the alpha. 64 draws of each land exactly on the end values.
    const float a = 1.0f / 64, b = 1.0f / 32;
    Job jobs[] = {
        {MediaGpu::frame(8, 8), MediaGpu::filled(8, 8, {a, a, a, a}), 18, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {MediaGpu::frame(16, 4), MediaGpu::filled(16, 4, {b, b, b, b}), 19, {0, 0, 0, 0.5f}, {1, 1, 1, 0.5f}},
    };
    for (auto& job : jobs)
        clear(*job.target, job.start);
    std::vector<std::vector<Pixel>> results(std::size(jobs));
    std::vector<std::thread> threads;
    for (size_t j = 0; j < std::size(jobs); ++j)
        threads.emplace_back([&, j] {
            auto& job = jobs[j];
            auto* blend = (*MediaGpu::shared().blends)[job.blend].createResource().get();
            for (int i = 0; i < 64; ++i)
                MediaGpu::shaders().copy.drawToRenderBufferWithBlend(*job.target, *job.source, blend,
                                                                     nullptr);
            results[j] = MediaGpu::read(*job.target);
        });
    for (auto& thread : threads)
        thread.join();
    for (size_t j = 0; j < std::size(jobs); ++j) {
        SCOPED_TRACE(testing::Message() << "blend " << jobs[j].blend);
        ASSERT_EQ(results[j].size(), size_t(jobs[j].target->width) * jobs[j].target->height);
        for (size_t i = 0; i < results[j].size(); ++i) {
            SCOPED_TRACE(testing::Message() << "pixel " << i);
            MediaGpu::expectPixel(results[j][i], jobs[j].end, 0);
        }
    }
}

// Shaders load and go on a loader thread while a render thread draws through the bind cache: the
// cache forgets each shader under the scope, and no later shader is taken for one that went.
TEST_F(RenderThreadsTest, ShadersComeAndGoWhileAnotherThreadDraws) {
    auto source = MediaGpu::filled(2, 2, {0.25f, 0.5f, 0.75f, 1});
    auto drawn = MediaGpu::frame(2, 2);
    std::thread render([&] {
        for (int i = 0; i < 100; ++i)
            MediaGpu::shaders().copy.drawToRenderBuffer(*drawn, *source);
    });
    const char* colours[] = {"float4(1, 0, 0, 1)", "float4(0, 1, 0, 1)", "float4(0, 0, 1, 1)"};
    for (int round = 0; round < 12; ++round) {
        const char* colour = colours[round % 3];
        PixelShader shader;
        shader.compile(
            "colour.hlsl",
            (std::string("float4 main(float4 p : SV_Position) : SV_Target0 { return ") + colour + "; }")
                .c_str(),
            "main");
        auto target = MediaGpu::frame(1, 1);
        shader.drawToRenderBuffer(*target, *source);
        const Pixel expected{round % 3 == 0 ? 1.0f : 0, round % 3 == 1 ? 1.0f : 0, round % 3 == 2 ? 1.0f : 0,
                             1};
        MediaGpu::expectPixel(MediaGpu::read(*target)[0], expected, 0);
    }
    render.join();
    MediaGpu::expectPixel(MediaGpu::read(*drawn)[3], {0.25f, 0.5f, 0.75f, 1}, 0);
}
