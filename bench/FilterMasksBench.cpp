// The clipping, mask and transition filters on a full HD working-format object, each printed as a
// ratio to a single-thread memcpy of the same bytes measured in the same run (medians of five runs, the
// copy that makes each run's input subtracted), beside an aim of 6x per full-frame pass plus 1x per
// further texel read, or 0.1x for a filter that only places the object.
#include "BenchClock.h"
#include "BenchShaders.h"
#include "YuvSections.h"
#include "core/IniFile.h"
#include "filters/ClipFilters.h"
#include "filters/MaskFilter.h"
#include "filters/TransitionFilters.h"
#include "filters/TransitionMasks.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/PathData.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/TransitionList.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "timeline/Scene.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Media::RenderBufferPtr;

// Runs clipping, mask, fade and wipe steps over one prepared picture and reports their cost
// against a memory copy. The filters, their settings and a single render object are set up once in
// main and captured by reference, so the rows share them and they must outlive the table. Each
// pass gets a new picture from input(), and the time of making one is measured alone and
// subtracted. The scene and the cache must outlive the render object's use, as it holds plain
// pointers to them.
constexpr uint32_t width = 1920, height = 1080;
constexpr size_t frameBytes = size_t(width) * height * 8;
constexpr int runs = 5;

// Runs the pass once without timing it, so that first-use costs stay out, then returns the median
// of the timed runs in milliseconds. The whole call is timed, including the making of the input.
double milliseconds(const std::function<void()>& pass) {
    pass();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return Bench::median(times);
}

// An opaque gradient inside a transparent margin of 16 pixels.
std::unique_ptr<Media::ResourceBuffer> frame() {
    auto image = Media::ImageBuffer::make(Media::Dxgi::R16G16B16A16_FLOAT, width, height);
    // Writing through _Float16 lets the compiler convert each float to the half format that the
    // image stores.
    auto* words = reinterpret_cast<_Float16*>(image->data.data());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The picture's visible part runs from 16 to 1903 across and from 16 to 1063 down.
            const bool margin = x < 16 || y < 16 || x >= width - 16 || y >= height - 16;
            const float a = margin ? 0 : 1;
            // The colours are multiplied by alpha, so the margin is zero in all channels. At x =
            // 960, y = 540 the pixel is 0.5, 0.5, 0.5, 1.
            const float rgba[4] = {a * float(x) / width, a * float(y) / height, a * 0.5f, a};
            // The index takes rows to follow each other without padding: the alpha of the first
            // pixel in row 1 is word 1920 × 4 + 3 = 7683.
            for (int c = 0; c < 4; ++c)
                words[(size_t(y) * width + x) * 4 + c] = _Float16(rgba[c]);
        }
    return std::make_unique<Media::ResourceBuffer>(*image);
}

// run takes nothing but the picture; steps that need the render object or a filter carry
// references to them.
struct Row {
    std::string name;
    std::function<RenderBufferPtr(RenderBufferPtr)> run;
    double aim;
};

} // namespace

int main() {
    // With line buffering a row shows as soon as it is finished, even when the output goes to a
    // pipe. The call has to come before anything else is done with stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    System::IniFile settings, options;
    options.loadMemory(std::string("[Config]\nShadowBufferSize=2048\n") + benchYuvSections);
    Media::Direct2DService direct2d;
    Media::Direct3DService service(settings, options);
    Bench::ShaderLists lists;
    auto finish = [&] {
        Media::Direct3DService::DrawScope scope(service);
        service.context->finish();
    };

    std::vector<uint8_t> from(frameBytes, 1), to(frameBytes, 0);
    const double memcpyTime = milliseconds([&] {
        std::memcpy(to.data(), from.data(), frameBytes);
        asm volatile("" : : "r"(to.data()) : "memory");
    });
    auto source = frame();
    // Returns a new picture on each call, because a row's step takes ownership of what it is
    // given.
    auto input = [&] {
        auto buffer = Effect::makePicture(width, height);
        Media::Direct3DService::DrawScope scope(service);
        service.context->copyTexture(buffer->texture, source->texture);
        return buffer;
    };
    // The picture is dropped before finish(), just as a row drops its result, so both measurements
    // go through the same steps.
    const double inputTime = milliseconds([&] {
        input();
        finish();
    });

    Effect::ClipFilter clip;
    Effect::LineClipFilter line;
    // A second filter of the same class, so that the width and angle set below leave the row with
    // the defaults alone.
    Effect::LineClipFilter band;
    Effect::AngleClipFilter fan;
    Effect::MaskFilter mask;
    Effect::FadeFilter fade;
    // The list of base pointers lets one loop prepare filters of different classes.
    for (Effect::EffectBase* filter : std::initializer_list<Effect::EffectBase*>{&line, &band, &fan, &mask})
        filter->createCommonResource();
    clip.left.storeValue(100, 0);
    clip.top.storeValue(50, 0);
    band.width.storeValue(300, 0);
    band.angle.storeValue(30, 0);
    fan.rangeAngle.storeValue(200, 0);
    // The mask is a 512 × 512 named picture drawn at 800 pixels.
    auto scene = Edit::Scene::create(1, 0);
    Render::RenderObject render;
    render.scene = scene.get();
    // Places the object at frames 0 to 300, with the render time at frame 10.
    render.objectFrames = {0, 300, {}};
    render.time = 10;
    Render::ResourceCache named(-1);
    // The key must match the name that the mask's file value gives after the star. The picture is
    // the same gradient as the source, reduced to 512 × 512.
    named.put("mask", std::shared_ptr<Media::ResourceBuffer>(frame()->cloneResized(512, 512, 0, 0)),
              512 * 512);
    render.cache = &named;
    mask.mask.setFilePath(u"*mask");
    mask.size.storeValue(800, 0);
    mask.angle.storeValue(20, 0);
    // The shapes come first, since the transition list is built from them.
    const auto shapes = Resource::PathData::buildShapes();
    const Resource::TransitionList wipes(shapes);
    // Returns a step that holds references to the render object and the filter, so settings stored
    // in the filter later would still apply.
    auto byItems = [&](Effect::EffectBase& filter) {
        return [&render, &filter](RenderBufferPtr buffer) {
            return filter.filterVideo(render, std::move(buffer));
        };
    };
    // entry and blur are copied into the step, as they end when wipeWith returns.
    auto wipeWith = [&](size_t entry, int32_t blur) {
        return [&, entry, blur](RenderBufferPtr buffer) {
            // The mask image is made anew in each pass and so counts in the row's time. Making it
            // and drawing it are two full-frame passes, hence the aim of 2 × 6 = 12.
            auto made = Effect::createTransitionImage(wipes[entry], width, height, 0.4f, blur, true);
            // Blends the mask into the picture it was given, so the same buffer is returned and no
            // second one is needed.
            Effect::framePrograms().copy.drawToRenderBufferWithBlend(
                *buffer, *made, Effect::blendState(Effect::FilterBlend::MaskByAlpha), nullptr);
            return buffer;
        };
    };

    const std::vector<Row> rows = {
        {"クリッピング (上 50, 左 100)", byItems(clip), 6},
        {"斜めクリッピング (defaults)", byItems(line), 6},
        {"斜めクリッピング (幅 300, 角度 30)", byItems(band), 6},
        {"扇クリッピング (範囲角 200)", byItems(fan), 6},
        {"マスク (サイズ 800, 回転 20)", byItems(mask), 6 + 1},
        {"フェード (defaults)", byItems(fade), 0.1},
        {"ワイプ(円) mask and draw", wipeWith(0, 0), 12},
    };

    std::printf(
        "Clipping, mask and wipe benchmark on %s, %ux%u RGBA16F object (%zu bytes), median of %d runs\n",
        service.device->info().name.c_str(), width, height, frameBytes, runs);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());
    std::printf("  memcpy (single thread)                %9.2f ms   1.00x\n", memcpyTime);
    for (const Row& row : rows) {
        // The time is the difference of two medians, so a row with an aim of 0.1x lies close to
        // the scatter of the measurement.
        const double time = milliseconds([&] {
                                row.run(input());
                                finish();
                            }) -
                            inputTime;
        // The ratio uses the time left after the subtraction: 14 ms in all, less 2 ms for the
        // input, over a memcpy of 2 ms prints 6.00x.
        std::printf("  %-36s %9.2f ms %7.2fx  (aim %.1fx)\n", row.name.c_str(), time, time / memcpyTime,
                    row.aim);
    }
    return 0;
}
