// The border, shadow, bevel, edge, sharpen, mosaic, noise, noise reduction and deinterlace filters on a
// 1920 × 1080 object, each as a ratio to one single-thread copy of the frame's bytes in memory.

#include "BenchClock.h"
#include "BenchComposite.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "filters/DecorationFilters.h"
#include "filters/EdgeFilters.h"
#include "filters/PixelFilters.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Measures filters by timing whole passes and subtracting what the input copy costs by itself.
// main starts the services, fills the two noise tables, draws one source object and times the
// memcpy and a bare copy of that object. It then makes each row's filter once and runs it
// repeatedly on new copies of the source. The services have to exist before object() is called,
// because that function fetches the device through Direct3DService::Get().
constexpr uint32_t width = 1920, height = 1080;
constexpr size_t frameBytes = size_t(width) * height * 8;
constexpr int runs = 5;

// The median of `runs` passes, after a first one that makes pipelines and memory.
double medianMilliseconds(const std::function<void()>& pass) {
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

// A soft disc in a transparent margin with a colour ramp, so that every filter has edges to work on.
Media::RenderBufferPtr object() {
    auto image = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, width, height);
    // The radius is 1080 / 2 - 20 = 520, which leaves 20 pixels clear above and below the disc and
    // 440 at either side.
    const float cx = float(width) / 2, cy = float(height) / 2, radius = float(height) / 2 - 20;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = image->row(y);
        for (uint32_t x = 0; x < width; ++x) {
            const float d = std::hypot(float(x) - cx, float(y) - cy);
            // Alpha falls from 1 to 0 over the outer 8 pixels: at 512 from the centre it is 1, at
            // 516 it is (520 - 516) / 8 = 0.5, and from 520 outwards the clamp holds it at 0.
            const float a = std::clamp((radius - d) / 8, 0.0f, 1.0f);
            // The colours are multiplied by alpha, so a pixel outside the disc is zero in all four
            // channels. At the centre the values are 0.5, 0.5, 0.5 and 1.
            const float values[4] = {a * float(x) / float(width), a * float(y) / float(height), a * 0.5f, a};
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = uint8_t(std::lround(values[c] * 255));
        }
    }
    auto buffer = std::make_unique<Media::RenderBuffer>();
    buffer->format = Media::Dxgi::R16G16B16A16_FLOAT;
    buffer->createTexture2D(width, height);
    // The 8-bit texture is a local, so the copy into the 16-bit buffer must be issued before this
    // function returns.
    Media::ResourceBuffer source(*image);
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(buffer->texture, source.texture);
    return buffer;
}

// A table of the holder's kind, for a tree where the holder does not make its noise tables yet.
void standInTable(Media::ComResource<Media::ResourceBuffer>& holder, bool signedValues) {
    // A holder that already has a table, or the means to make one, is left as it is.
    if (holder.creator || holder.resource)
        return;
    // One value for each texel of the 256 × 256 table: 65536.
    std::vector<float> values(65536);
    // The fixed start value gives the same table in every run, which keeps the noise rows
    // comparable.
    uint32_t state = 1;
    for (float& v : values) {
        // The unsigned arithmetic wraps at 32 bits, which is well defined and serves as the
        // generator's modulus.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 fit a float exactly and stay below 1. The first state,
        // 1015568748, gives about 0.236, or about -0.264 in a signed table, whose range is -0.5 up
        // to but not including 0.5.
        v = float(state >> 8) / float(1u << 24) - (signedValues ? 0.5f : 0.0f);
    }
    std::shared_ptr<Media::ResourceBuffer> table =
        Media::ResourceBuffer::makeUnique(256, 256, Media::Dxgi::R32_FLOAT);
    // The second argument is the length of a row in bytes: 256 floats, 1024 bytes.
    table->createTexture2D(values.data(), 256 * sizeof(float));
    holder.resource = table;
}

// Holds a maker and not a filter, so a filter exists only while its own row is being measured.
struct Row {
    const char* name;
    std::function<std::shared_ptr<Effect::EffectBase>()> make;
};

// Makes the filter's shared resource first and then applies the row's settings, so a row without a
// setter runs at the defaults. The result is returned as the base type, which lets one table hold
// different filters.
template <typename T> std::shared_ptr<Effect::EffectBase> made(const std::function<void(T&)>& set = {}) {
    auto filter = std::make_shared<T>();
    filter->createCommonResource();
    // Calling an empty std::function throws, hence the test.
    if (set)
        set(*filter);
    return filter;
}

} // namespace

int main() {
    Bench::Services services("zelto-filter-bench-edges");
    Media::Direct3DService& service = services.direct3d;
    Effect::EffectService registry(
        [](Effect::EffectService& effects) { effects.registerEffect<Effect::BokashiFilter>(); });
    // Both tables must be in place before the first row runs.
    standInTable(services.holder.smoothNoiseTexture, true);
    standInTable(services.holder.shuffledRampTexture, false);
    Edit::Scene scene(1, 0);
    auto finish = [&] {
        Media::Direct3DService::DrawScope scope(service);
        service.context->finish();
    };

    std::vector<uint8_t> from(frameBytes, 1), to(frameBytes, 0);
    const double memcpyTime = medianMilliseconds([&] {
        std::memcpy(to.data(), from.data(), frameBytes);
        asm volatile("" : : "r"(to.data()) : "memory");
    });
    const auto source = object();
    // Issues the same copy and the same finish() as a row's pass, so that subtracting it leaves
    // the filter's share.
    const double copyTime = medianMilliseconds([&] {
        auto copy = Effect::copyOf(*source);
        finish();
    });

    using namespace Effect;
    const Row rows[] = {
        {"縁取り (defaults)", [] { return made<BorderFilter>(); }},
        {"縁取り サイズ 40", [] { return made<BorderFilter>([](auto& f) { f.size.storeValue(40, 0); }); }},
        {"縁取り サイズ 41", [] { return made<BorderFilter>([](auto& f) { f.size.storeValue(41, 0); }); }},
        {"ドロップシャドウ (defaults)", [] { return made<DropShadowFilter>(); }},
        {"凸エッジ (defaults)", [] { return made<BevelFilter>(); }},
        {"エッジ抽出 (defaults)", [] { return made<EdgeFilter>(); }},
        {"シャープ (defaults)", [] { return made<ShapeFilter>(); }},
        {"モザイク (defaults)", [] { return made<MosaicFilter>(); }},
        {"ノイズ (defaults)", [] { return made<NoiseFilter>(); }},
        {"ノイズ Type4", [] { return made<NoiseFilter>([](auto& f) { f.kind.value = 3; }); }},
        {"ノイズ除去 (defaults)", [] { return made<NoiseReductionFilter>(); }},
        {"ノイズ除去 範囲 8",
         [] { return made<NoiseReductionFilter>([](auto& f) { f.range.storeValue(8, 0); }); }},
        {"インターレース解除 (defaults)", [] { return made<DeinterlaceFilter>(); }},
    };

    std::printf("Filter benchmark on %s, %ux%u RGBA16F object, median of %d\n",
                service.device->info().name.c_str(), width, height, runs);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());
    std::printf("  memcpy of the frame %.2f ms; a copy on the device %.2f ms (%.1fx)\n", memcpyTime, copyTime,
                copyTime / memcpyTime);
    for (const Row& row : rows) {
        // Made outside the timed pass, so neither construction nor createCommonResource() counts.
        auto filter = row.make();
        // Each pass filters a fresh copy, whose making is taken off again.
        const double total = medianMilliseconds([&] {
            // The render object is new for each pass, while the scene it points to is shared by
            // all rows.
            Render::RenderObject render;
            render.scene = &scene;
            auto out = filter->filterVideo(render, copyOf(*source));
            finish();
        });
        // Both figures are medians of separate runs, so scatter could push a cheap filter below
        // zero; the floor prints 0 then. With a total of 15 ms, a copy of 3 ms and a memcpy of 2
        // ms, the row shows 12 ms and 6.0x.
        const double time = std::max(total - copyTime, 0.0);
        std::printf("  %-36s %9.2f ms  %8.1fx memcpy\n", row.name, time, time / memcpyTime);
    }
    // Clears away the services' folder once the last row is printed.
    std::filesystem::remove_all(services.folder);
    return 0;
}
