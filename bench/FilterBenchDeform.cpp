// The deformation and layout filters on a full HD working-format object, each printed as a ratio to a
// single-thread memcpy of the same bytes measured in the same run (medians of 5 runs), at their
// defaults and at settings that make their programs average many samples.
#include "BenchClock.h"
#include "BenchShaders.h"
#include "YuvSections.h"
#include "filters/DeformationFilters.h"
#include "filters/FilterFrame.h"
#include "filters/LayoutFilters.h"
#include "media/Dxgi.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times a plain memory copy of one frame, then runs each table row on a freshly filled picture and
// prints its time as a multiple of that copy. main builds the device service first, then the
// source picture, the displacement map and the filters, which the rows reach by reference, so all
// of them must outlive the table. Small lambdas give the filters' different calls one common form.
// Inside a timed pass, finish() is called before the clock starts and again before it is read,
// which keeps the making of the input out of the figure.
constexpr uint32_t width = 1920, height = 1080;
// Eight bytes a pixel, four 16-bit channels: 1920 × 1080 × 8 = 16,588,800 bytes, the amount the
// memcpy moves.
constexpr size_t frameBytes = size_t(width) * height * 8;
constexpr int benchRuns = 5;

// Fills colour and alpha alike from one running counter, so the object is translucent throughout.
// As 7 shares no factor with 0x0C00 (3072), the values repeat after 3072 words, which is 768
// pixels.
std::unique_ptr<Media::ResourceBuffer> pattern(uint32_t w, uint32_t h) {
    auto image = Media::ImageBuffer::make(Media::Dxgi::R16G16B16A16_FLOAT, w, h);
    auto* words = reinterpret_cast<uint16_t*>(image->data.data());
    // dataSize() counts bytes and each channel takes two, hence the half.
    for (size_t i = 0; i < image->dataSize() / 2; ++i)
        words[i] = uint16_t(0x3000 + (i * 7) % 0x0C00); // half floats between 0.125 and 1
    return std::make_unique<Media::ResourceBuffer>(*image);
}

// An opaque map whose red and green rise across it: small local changes, as drawn maps have.
std::unique_ptr<Media::ResourceBuffer> smoothMap(uint32_t side) {
    auto image = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, side, side);
    for (uint32_t y = 0; y < side; ++y) {
        uint8_t* row = image->row(y);
        for (uint32_t x = 0; x < side; ++x) {
            // Dividing by side - 1 makes the last column reach exactly 255: with side 200, x = 100
            // gives 128 and x = 199 gives 255. Neighbouring texels differ by 1 or 2 steps. A side
            // of 1 would divide by zero, so side must be at least 2.
            row[x * 4 + 0] = uint8_t(x * 255 / (side - 1));
            row[x * 4 + 1] = uint8_t(y * 255 / (side - 1));
            row[x * 4 + 2] = 0;
            row[x * 4 + 3] = 255;
        }
    }
    return std::make_unique<Media::ResourceBuffer>(*image);
}

// The pass returns its own time in milliseconds, so it can prepare its input outside the measured
// stretch. The first call's result is dropped because that run also pays for whatever is set up on
// first use.
double medianOf(const std::function<double()>& pass) {
    pass();
    std::vector<double> times;
    for (int i = 0; i < benchRuns; ++i)
        times.push_back(pass());
    return Bench::median(times);
}

// The rows below are brace-initialised in this order: name, aim, run. run takes over the input
// buffer and hands back the result, so a buffer serves for one call.
struct Row {
    const char* name;
    double aim; // ratio to the memcpy; 0 when the pass only places the object
    std::function<Media::RenderBufferPtr(Render::RenderObject&, Media::RenderBufferPtr)> run;
};

} // namespace

int main() {
    System::IniFile settings, options;
    // The options must be loaded before the service is built, as its constructor takes them.
    options.loadMemory(std::string("[Config]\nShadowBufferSize=2048\n") + benchYuvSections);
    Media::Direct3DService service(settings, options);
    Bench::ShaderLists lists;
    auto& context = *service.context;
    // The timings count on this call to wait for the device's queued work; without it the clock
    // would measure little more than the issuing of commands.
    auto finish = [&] {
        Media::Direct3DService::DrawScope scope(service);
        context.finish();
    };

    // Filling both buffers writes to all their pages beforehand, so the timed copies don't pay for
    // the system's first mapping of that memory.
    std::vector<uint8_t> from(frameBytes, 1), to(frameBytes, 0);
    const double memcpyTime = medianOf([&] {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), frameBytes);
        // The empty assembly statement tells the compiler that the copied bytes may be read, so it
        // can't drop a memcpy whose result is otherwise unused.
        asm volatile("" : : "r"(to.data()) : "memory");
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });

    // Made once and never handed to a filter: each pass copies it into a new buffer.
    const auto source = pattern(width, height);
    Media::RenderBuffer frame;
    frame.format = Media::Dxgi::R16G16B16A16_FLOAT;
    frame.createTexture2D(width, height);
    auto map = std::make_unique<Media::RenderBuffer>();
    map->format = Media::Dxgi::R16G16B16A16_FLOAT;
    map->createTexture2D(200, 200);
    {
        // The 8-bit map is needed just for this copy and goes at the end of the block; the rows
        // read the buffer behind map.
        const auto slope = smoothMap(200);
        Media::Direct3DService::DrawScope scope(service);
        context.copyTexture(map->texture, slope->texture);
    }

    Effect::DisplacementFilter displacement;
    displacement.createCommonResource();
    Effect::PolarFilter polar;
    polar.createCommonResource();
    Effect::RippleFilter ripple;
    ripple.createCommonResource();
    Effect::RasterFilter raster;
    raster.createCommonResource();
    Effect::ResizeFilter resize;
    Effect::ImageLoop loop;
    loop.createCommonResource();
    Effect::TempDraw tempDraw;
    Effect::QuakeFilter quake;
    Effect::FrameLineFilter frameLine;
    frameLine.createCommonResource();

    using Values = Effect::DisplacementFilter::Values;
    // method and amount are captured by value because they are parameters that end when displace
    // returns, while the filter and the map are locals of main and can be held by reference.
    auto displace = [&](int32_t method, double amount) {
        return [&, method, amount](Render::RenderObject&, Media::RenderBufferPtr in) {
            Values v{200, 0, true, 0, 0, 0, 0, method, 0, 0, 0, 0, 0};
            // The amount goes to the fields of the chosen method and the others stay 0. For
            // displace(2, 20), deformX, deformY and deformScale are 0 and deformRotation is 20.
            v.deformX = v.deformY = method == 0 ? amount : 0;
            v.deformScale = method == 1 ? amount : 0;
            v.deformRotation = method == 2 ? amount : 0;
            return displacement.displace(std::move(in), *map, 1, v);
        };
    };
    auto filter = [](Effect::EffectBase& effect) {
        // The capture refers to the caller's filter itself, not to a copy, so the filter keeps its
        // state from pass to pass.
        return [&effect](Render::RenderObject& render, Media::RenderBufferPtr in) {
            return effect.filterVideo(render, std::move(in));
        };
    };
    auto resized = [&](float factor, bool nearest) {
        // resize is called without a filter object, so copies of factor and nearest are all that
        // the lambda has to hold. The one factor serves both axes.
        return [=](Render::RenderObject&, Media::RenderBufferPtr in) {
            return Effect::ResizeFilter::resize(std::move(in), factor, factor, nearest);
        };
    };
    auto rippled = [&](Render::RenderObject&, Media::RenderBufferPtr in) {
        // The point 960, 540 is the middle of the 1920 × 1080 picture.
        return ripple.ripple(std::move(in), {{960, 540}, {1 / 60.0f, 7.5f}, 400, 0, 1, 0});
    };

    // Aims: 6x per full-frame pass, plus 1x per further texel read. The map spans the picture: 4 map
    // reads a pixel, then one sample, or 16 where 変形X 5000 spreads a pixel over 5 and 回転変形 turns it.
    const Row rows[] = {
        {"copy pass, for scale", 6,
         [](Render::RenderObject&, Media::RenderBufferPtr in) {
             // Draws the input unchanged into a new picture of the same size, which shows what one
             // full-frame pass costs here, the unit behind the 6 in the aims.
             auto out = Effect::makePicture(in->width, in->height);
             Effect::drawStep(Effect::framePrograms().copy, *out, {in.get()});
             return out;
         }},
        {"displacement move 40", 6 + 4, displace(0, 40)},
        {"displacement move 5000", 6 + 4 + 15, displace(0, 5000)},
        {"displacement scale 100", 6 + 4, displace(1, 100)},
        {"displacement turn 20", 6 + 4 + 3, displace(2, 20)},
        // Near the centre the polar program averages up to 16 x 2 samples.
        {"polar defaults", 6 + 3, filter(polar)},
        {"ripple (front at 400 px)", 6, rippled},
        // 2 x 9 random-texture reads a row and up to 2·横幅 + 1 texels averaged.
        {"raster defaults", 6 + 20, filter(raster)},
        {"quake", 0.1,
         [&](Render::RenderObject& render, Media::RenderBufferPtr in) {
             return quake.filterVideo(render, std::move(in));
         }},
        {"resize 50 %", 6 + 3, resized(0.5f, false)},
        {"resize 200 % (4 frames out)", 6 * 4, resized(2, false)},
        {"resize 1/30", 6 + 255, resized(1 / 30.0f, false)},
        {"resize nearest 50 %", 6, resized(0.5f, true)},
        {"image loop 1 x 1", 6, filter(loop)},
        {"off-screen draw", 6, filter(tempDraw)},
        {"frame line defaults (1940 x 1100)", 6, filter(frameLine)},
    };

    std::printf("Deformation and layout filters on %ux%u RGBA16F (%zu bytes), median of %d runs\n", width,
                height, frameBytes, benchRuns);
    // The divisor is work for the processor, so a busy machine can lengthen the memcpy and make
    // the ratios look smaller than they are.
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());
    std::printf("  %-34s %8.3f ms  %7.2fx\n", "memcpy (single thread)", memcpyTime, 1.0);
    for (const Row& row : rows) {
        const double time = medianOf([&] {
            // A new input is needed for each pass, since run takes ownership of it.
            auto input = std::make_unique<Media::RenderBuffer>();
            input->format = Media::Dxgi::R16G16B16A16_FLOAT;
            input->createTexture2D(width, height);
            {
                Media::Direct3DService::DrawScope scope(service);
                context.copyTexture(input->texture, source->texture);
            }
            // The copy into the input has to be done before the clock starts, or its cost would be
            // charged to the filter.
            finish();
            // A new object for each pass keeps changes that a filter makes to it from reaching the
            // next pass.
            Render::RenderObject render;
            render.view.frame = &frame;
            const auto start = std::chrono::steady_clock::now();
            // Holding the result in a variable keeps its release out of the figure: the clock is
            // read before the locals are destroyed.
            auto out = row.run(render, std::move(input));
            finish();
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        });
        // With a memcpy of 2 ms, a row of 12 ms prints 6.00x. The aim is printed for comparison
        // and does not affect the exit code.
        std::printf("  %-34s %8.3f ms  %7.2fx  (aim <= %.1fx)\n", row.name, time, time / memcpyTime, row.aim);
    }
    return 0;
}
