// Whole frames through the video render worker on a full HD scene: frames per second of N full-frame
// layers drawn turned and zoomed by the standard output, export requests back to back with read-back,
// each printed as a ratio to a single-thread memcpy of one RGBA16F frame; then how the section's pass on
// the render thread overlaps the drawing when every layer's pre-input spends 2 ms of CPU time.
#include "BenchClock.h"
#include "BenchRender.h"
#include "BenchShaders.h"
#include "YuvSections.h"
#include "core/IniFile.h"
#include "effect/BuiltinEffect.h"
#include "media/Direct3DService.h"
#include "media/Dxgi.h"
#include "media/RenderBuffer.h"
#include "media/ShaderList.h"
#include "media/StateLists.h"
#include "objects/OutputEffects.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t width = 1920, height = 1080;
constexpr size_t frameBytes = size_t(width) * height * 8;
using Bench::loadAverage;
using Bench::median;
using Bench::medianMilliseconds;
using Bench::runs;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// When the last frame's steps began and ended, written by the render and per-object threads.
struct Marks {
    std::atomic<Clock::rep> sectionStart{0}, sectionEnd{0}, drawStart{0};

    void reset() {
        sectionStart = 0;
        sectionEnd = 0;
        drawStart = 0;
    }
    static void first(std::atomic<Clock::rep>& mark) {
        Clock::rep none = 0;
        mark.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    }
};

Marks marks;

// A full-frame opaque picture of the scene's size; its pre-input spins for `spin` first.
class FillInput : public Effect::BuiltinEffect<FillInput> {
public:
    ZELTO_EFFECT_HEAD(u"塗りつぶし計測", 0x0101, 1, u"計測")

    void preInputVideo(Render::RenderObject&) override {
        Marks::first(marks.sectionStart);
        const auto until = Clock::now() + spin;
        while (Clock::now() < until) {
        }
        marks.sectionEnd = Clock::now().time_since_epoch().count();
    }

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override {
        Marks::first(marks.drawStart);
        auto image = std::make_unique<Media::RenderBuffer>();
        image->format = Media::Direct3DService::Get().pixelFormat;
        image->createTexture2D(uint32_t(render.scene->width), uint32_t(render.scene->height));
        image->createRenderTargetView();
        Media::Direct3DService::DrawScope scope;
        Media::Direct3DService::Get().context->clearRenderTarget(*image->renderTargetView, color);
        return image;
    }

    float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    Clock::duration spin{};
};

void fillScene(Edit::Scene& scene, int layers, Clock::duration spin) {
    scene.clearLayers();
    for (int layer = 0; layer < layers; ++layer) {
        const Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene, layer, 0, 1000);
        auto input = std::make_shared<FillInput>();
        input->spin = spin;
        auto output = std::make_shared<Effect::VideoOutput>();
        output->createCommonResource();
        output->angleZ.storeValue(10.0 + layer, 0);
        output->zoom.storeValue(120, 0);
        object->effects = {input, output};
    }
    scene.updateLayerObjects();
}

} // namespace

int main() {
    System::IniFile settings, options, style;
    options.loadMemory(std::string("[Config]\nShadowBufferSize=2048\nTemporaryImageCacheSize=33177600\n") +
                       benchYuvSections);
    style.loadMemory("[Color]\nClippingObjectMask=FF204060\n");
    Media::Direct3DService service(settings, options);
    const Bench::ShaderLists lists;
    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.width = width;
    scene.height = height;
    Render::RenderVideoWorker worker(edit, service, settings, options, style);

    std::vector<uint8_t> from(frameBytes, 1), to(frameBytes, 0);
    const double memcpyTime = medianMilliseconds([&] {
        std::memcpy(to.data(), from.data(), frameBytes);
        asm volatile("" : : "r"(to.data()) : "memory");
    });

    std::printf("Render benchmark on %s, %dx%d RGBA16F (%zu bytes), median of %d runs\n",
                service.device->info().name.c_str(), width, height, frameBytes, runs);
    std::printf("  load average %.1f on %u cores\n", loadAverage(), std::thread::hardware_concurrency());
    std::printf("  memcpy (single thread)       %8.3f ms   1.00x\n", memcpyTime);

    constexpr int frames = 4;
    for (int layers : {1, 4, 16}) {
        fillScene(scene, layers, {});
        const double frameTime =
            medianMilliseconds([&] { Bench::renderFrames(worker, 0, frames, frames); }) / frames;
        std::printf("  %2d layers, export + read  %8.3f ms  %5.2fx  %6.1f fps\n", layers, frameTime,
                    frameTime / memcpyTime, 1000.0 / frameTime);
    }

    // One frame at a time: the section's pass, the per-object thread from its first input to the
    // callback, and the whole request.
    constexpr int spinLayers = 16;
    fillScene(scene, spinLayers, std::chrono::milliseconds(2));
    std::vector<double> sections, drawings, totals;
    Bench::renderFrames(worker, 0, 1, 1);
    for (int i = 0; i < runs; ++i) {
        marks.reset();
        const auto start = Clock::now();
        Bench::renderFrames(worker, 0, 1, 1);
        const auto end = Clock::now();
        sections.push_back(milliseconds(Clock::duration(marks.sectionEnd - marks.sectionStart)));
        drawings.push_back(milliseconds(end - Clock::time_point(Clock::duration(marks.drawStart))));
        totals.push_back(milliseconds(end - start));
    }
    const double section = median(sections), drawing = median(drawings), total = median(totals);
    std::printf("  %d layers, 2 ms pre-input each:\n", spinLayers);
    std::printf("    section (render thread)             %8.3f ms\n", section);
    std::printf("    drawing (first input to read-back) %8.3f ms\n", drawing);
    std::printf("    frame (request to read-back)       %8.3f ms  %5.2fx  (%.0f%% of section + drawing)\n",
                total, total / memcpyTime, 100.0 * total / (section + drawing));
    return 0;
}
