// GPU passes on a full HD working-format frame, each printed as a ratio to a single-thread
// memcpy of the same bytes measured in the same run (medians of several runs); the two-thread
// row is a ratio to one thread doing the same draws.
#include "BenchClock.h"
#include "BenchShaders.h"
#include "YuvSections.h"
#include "media/Dxgi.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderList.h"
#include "media/StateLists.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// Times drawing and read-back through one Direct3D service and prints the results as a table. Main
// creates the service first, then the sources and targets that the timed lambdas share, and
// measures memcpy before any pass. The drawing passes end by finishing the context, so their time
// includes the queued work and not just the recording of it. The read-backs take whatever the last
// pass left in the shared target, so moving a section changes what they read.
constexpr uint32_t width = 1920, height = 1080;
// Four channels of two bytes each make 8 bytes a pixel, 16,588,800 bytes in all.
constexpr size_t frameBytes = size_t(width) * height * 8;
using Bench::loadAverage;
using Bench::median;
using Bench::medianMilliseconds;
using Bench::runs;

std::unique_ptr<Media::ResourceBuffer> pattern() {
    auto image = Media::ImageBuffer::make(Media::Dxgi::R16G16B16A16_FLOAT, width, height);
    auto* words = reinterpret_cast<uint16_t*>(image->data.data());
    // Walks the data as 16-bit words. The step of 7 shares no factor with 0x0C00 (3072), so all
    // 3072 values appear before the sequence repeats; the largest, 0x3BFF, is just below 1, and no
    // zero, infinity or NaN occurs.
    for (size_t i = 0; i < image->dataSize() / 2; ++i)
        words[i] = uint16_t(0x3000 + (i * 7) % 0x0C00); // half floats between 0.125 and 1
    return std::make_unique<Media::ResourceBuffer>(*image);
}

// Adds user and system time of the whole process, so only the difference between two calls means
// anything. A reading of 2 s and 500,000 µs becomes 2500 ms.
double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The cpu figure can exceed the wall figure: four threads busy for 3 ms cost 12 ms.
struct Cost {
    double wall, cpu; // medians, ms; cpu counts every thread of the process, the rasterizer's too
};

// The first call is not timed, which keeps one-time set-up out of the medians. The two medians are
// taken separately and may come from different runs.
Cost medianCost(const std::function<void()>& pass) {
    pass();
    std::vector<double> walls, cpus;
    for (int i = 0; i < runs; ++i) {
        // Processor time is read before the clock starts and again after the wall time is stored,
        // so the wall figure does not include these system calls.
        const double cpu = cpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        pass();
        walls.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpus.push_back(cpuMilliseconds() - cpu);
    }
    return {median(walls), median(cpus)};
}

} // namespace

int main() {
    System::IniFile settings, options;
    options.loadMemory(std::string("[Config]\nShadowBufferSize=2048\n") + benchYuvSections);
    // The options must be loaded before this. Everything declared below is destroyed before the
    // service, which the buffers and shader lists rely on if the order is changed.
    Media::Direct3DService service(settings, options);
    Bench::ShaderLists lists;
    Shader::ShaderList& shaders = lists.shaders;
    Shader::SamplerStateList& samplers = lists.samplers;
    auto& context = *service.context;
    // Direct calls on the context in this function are made inside a DrawScope, and this helper
    // keeps to that.
    auto finish = [&] {
        Media::Direct3DService::DrawScope scope(service);
        context.finish();
    };

    // Filling both vectors touches their pages beforehand, so page faults do not count as copying
    // time.
    std::vector<uint8_t> from(frameBytes, 1), to(frameBytes, 0);
    // The divisor for most ratios below. The empty asm tells the compiler that the copied bytes
    // are used; without it the copy could be optimised away.
    const double memcpyTime = medianMilliseconds([&] {
        std::memcpy(to.data(), from.data(), frameBytes);
        asm volatile("" : : "r"(to.data()) : "memory");
    });

    auto source = pattern();
    // A second texture with the same content, so the blend pass reads two separate sources.
    auto frameCopy = pattern();
    Media::RenderBuffer target;
    target.format = Media::Dxgi::R16G16B16A16_FLOAT;
    target.createTexture2D(width, height);
    Media::RenderBuffer small;
    small.format = Media::Dxgi::R16G16B16A16_FLOAT;
    small.createTexture2D(width / 2, height / 2);

    const double copyTime = medianMilliseconds([&] {
        shaders.copy.drawToRenderBuffer(target, *source);
        finish();
    });

    Shader::BlendModeConstants blendConstants{4, 0.75f, {0, 0}};
    Media::ConstantBufferCommon blendBuffer;
    blendBuffer.create(&blendConstants, sizeof blendConstants);
    const double blendTime = medianMilliseconds([&] {
        Media::Direct3DService::DrawScope scope(service);
        // Bound by hand because the draw call below takes no constants, unlike the resample draw,
        // which is handed its buffer.
        context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, blendBuffer.buffer);
        shaders.blendModes.drawTwoToRenderBuffer(target, *source, *frameCopy);
        context.finish();
    });

    // The factor of 2 on each axis matches the half-size target: 1920 to 960 and 1080 to 540.
    Shader::ResampleConstants resampleConstants{{2, 2}, {}};
    Media::ConstantBufferCommon resampleBuffer;
    resampleBuffer.create(&resampleConstants, sizeof resampleConstants);
    auto& linear = *samplers[1].createResource();
    const double resampleTime = medianMilliseconds([&] {
        Media::Direct3DService::DrawScope scope(service);
        context.setSampler(Gpu::ShaderStage::Pixel, 0, linear.sampler);
        shaders.resample.drawToRenderBufferWithConstants(small, *source, resampleBuffer.buffer);
        context.finish();
    });

    const double readTime = medianMilliseconds([&] { target.readImageBuffer(); });
    // Kept outside the lambda so that every run reads into the same image.
    Media::DisplayImage display;
    const double displayTime =
        medianMilliseconds([&] { Media::RenderBuffer::readToImageBuffer(display, target); });

    // The same copy passes drawn by one render thread, then shared out to two at once.
    constexpr int passes = 4;
    Media::RenderBuffer second;
    second.format = Media::Dxgi::R16G16B16A16_FLOAT;
    second.createTexture2D(width, height);
    // Does not finish the context; the callers do so once, after both targets are drawn.
    auto drawPasses = [&](Media::RenderBuffer& into) {
        for (int i = 0; i < passes; ++i)
            shaders.copy.drawToRenderBuffer(into, *source);
    };
    const double oneThreadTime = medianMilliseconds([&] {
        drawPasses(target);
        drawPasses(second);
        finish();
    });
    const double twoThreadTime = medianMilliseconds([&] {
        // Starting and joining the thread is part of the measured time. Each thread has its own
        // target, and the join comes before the finish so that the finish covers the draws of
        // both.
        std::thread other([&] { drawPasses(second); });
        drawPasses(target);
        other.join();
        finish();
    });

    // Each frame's read-back is waited for after the next frame is drawn, as playback and export do;
    // what that costs beyond drawing the frames alone.
    constexpr int frames = 8;
    // Two buffers alternate, so one can be drawn into while the other is still being read.
    Media::RenderBuffer frameBuffers[2];
    for (auto& buffer : frameBuffers) {
        buffer.format = Media::Dxgi::R16G16B16A16_FLOAT;
        buffer.createTexture2D(width, height);
    }
    auto drawFrames = [&] {
        for (int i = 0; i < frames; ++i)
            shaders.copy.drawToRenderBuffer(frameBuffers[i % 2], *source);
        finish();
    };
    // Into two images kept from frame to frame, as an export ring would: writing fresh pages
    // costs more than the copy itself.
    Media::ImageBuffer images[2];
    for (auto& image : images) {
        image.format = Media::Dxgi::R16G16B16A16_FLOAT;
        image.resize(width, height, 0);
    }
    // Frame 1 is drawn and its read started before the read of frame 0 is waited for. By frame 2,
    // which uses buffer 0 and image 0 again, that first read is over, so two of each are enough.
    auto drawAndReadFrames = [&] {
        std::optional<Gpu::ReadBack> previous;
        for (int i = 0; i < frames; ++i) {
            auto& buffer = frameBuffers[i % 2];
            shaders.copy.drawToRenderBuffer(buffer, *source);
            // The lambda ends the DrawScope as soon as the read is started, so the wait below
            // happens outside it.
            auto started = [&] {
                Media::Direct3DService::DrawScope scope(service);
                return context.startReadBack(buffer.texture, images[i % 2].data.data(), images[i % 2].pitch);
            }();
            if (previous)
                previous->wait();
            previous.emplace(std::move(started));
        }
        // The loop leaves the last read pending, and it has to land before the run ends. There is
        // one to wait for because frames is above zero.
        previous->wait();
    };
    const double drawnTime = medianMilliseconds(drawFrames) / frames;
    // A difference of two medians measured apart, so noise can push it slightly off, even below
    // zero.
    const double pipelinedTime = medianMilliseconds(drawAndReadFrames) / frames - drawnTime;

    std::printf("GPU benchmark on %s, %ux%u RGBA16F (%zu bytes), median of %d runs\n",
                service.device->info().name.c_str(), width, height, frameBytes, runs);
    std::printf("  load average %.1f on %u cores\n", loadAverage(), std::thread::hardware_concurrency());
    std::printf("  memcpy (single thread)  %8.3f ms   1.00x\n", memcpyTime);
    std::printf("  copy pass               %8.3f ms  %5.2fx  (aim <= 6x)\n", copyTime, copyTime / memcpyTime);
    std::printf("  blend-mode pass         %8.3f ms  %5.2fx  (aim <= 6x)\n", blendTime,
                blendTime / memcpyTime);
    std::printf("  resample pass (1/2)     %8.3f ms  %5.2fx\n", resampleTime, resampleTime / memcpyTime);
    std::printf("  read-back               %8.3f ms  %5.2fx  (aim <= 1.5x)\n", readTime,
                readTime / memcpyTime);
    std::printf("  display read-back       %8.3f ms  %5.2fx  (RGBA8 conversion pass included)\n", displayTime,
                displayTime / memcpyTime);
    // Below 1 means the second thread helped; an even split of the 8 passes with no overhead would
    // give 0.50.
    std::printf(
        "  two threads drawing     %8.3f ms  %5.2fx  (ratio to one thread drawing the same %d passes)\n",
        twoThreadTime, twoThreadTime / oneThreadTime, 2 * passes);
    std::printf("  pipelined read-back     %8.3f ms  %5.2fx  (per frame, beyond the %.3f ms of drawing it)\n",
                pipelinedTime, pipelinedTime / memcpyTime, drawnTime);

    // An export frame's way out: the read-back in the writer's format, waited for, then the DIB rows
    // the writer stores.
    struct Output {
        const char* name;
        uint32_t format;
    };
    const Output outputs[] = {{"RGB24", Media::Dxgi::B8G8R8X8_UNORM},
                              {"RGBA32", Media::Dxgi::B8G8R8A8_UNORM},
                              {"YUY2", Media::Dxgi::YUY2},
                              {"YC48", Media::Dxgi::R16G16B16A16_SNORM}};
    // Shared by all the formats below, so it must hold the largest of their DIB frames.
    std::vector<uint8_t> dib(frameBytes);
    std::printf("  export read-back + DIB rows, per frame (wall / CPU of all threads):\n");
    for (const auto& output : outputs) {
        Media::BitmapInfoHeader header{};
        Media::ImageBuffer::getBitmapInfoHeader(header, output.format, width, height);
        // Outlives the read lambda because the row timing converts the image left by the last
        // read; the read must therefore be measured first.
        std::shared_ptr<Media::ImageBuffer> image;
        const Cost read = medianCost([&] { image = target.startReadImage(output.format, true).wait(); });
        const Cost rows = medianCost([&] { image->convertToDIB(header, dib.data()); });
        std::printf("    %-7s read-back %7.3f / %7.3f ms   DIB rows %7.3f / %7.3f ms\n", output.name,
                    read.wall, read.cpu, rows.wall, rows.cpu);
    }
    return 0;
}
