// The built-in filters on a full HD working-format object, family by family, each row printed as a ratio
// to a single-thread memcpy of the same bytes measured in the same run (medians of five runs, the copy
// that makes each run's input subtracted), beside its aim. When the ffmpeg program is installed, the
// chroma key and the colour correction are printed beside its chromakey and eq with hue filters on the
// same frame, 200 times, with a null run subtracted. An argument keeps only the rows whose names hold it.
#include "FilterBench.h"

#include "BenchClock.h"
#include "BenchComposite.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "filters/FilterFrame.h"
#include "media/Direct3DService.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace FilterBench {

namespace {

constexpr size_t frameBytes = size_t(width) * height * 8;
constexpr int runs = 5;
constexpr int ffmpegFrames = 200;

double milliseconds(const std::function<void()>& pass) {
    return Bench::medianMilliseconds(pass, runs);
}

// Straight RGBA in 0 ... 1: hues across, from grey to full colour down, a green band (for the keys) and a
// bright disc (for the light), opaque inside a transparent margin of 16 pixels (edges for the borders and
// clippings).
void colorAt(uint32_t x, uint32_t y, float rgba[4]) {
    const bool margin = x < 16 || y < 16 || x >= width - 16 || y >= height - 16;
    if (margin) {
        std::fill(rgba, rgba + 4, 0.0f);
        return;
    }
    const float hue = 6.0f * float(x) / float(width), chroma = float(y) / float(height);
    for (int c = 0; c < 3; ++c) {
        const float distance = std::fabs(std::fmod(hue - 2.0f * float(c) + 9, 6.0f) - 3);
        rgba[c] = 0.5f + (std::clamp(2 - distance, 0.0f, 1.0f) - 0.5f) * chroma;
    }
    if (y > height / 3 && y < height / 2) {
        rgba[0] = 0.1f;
        rgba[1] = 0.8f;
        rgba[2] = 0.15f;
    }
    const float dx = float(x) - 1400, dy = float(y) - 700;
    if (dx * dx + dy * dy < 200 * 200)
        std::fill(rgba, rgba + 3, 1.0f);
    rgba[3] = 1;
}

// The same frame as 8-bit RGBA for ffmpeg.
void writeRawFrame(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            float rgba[4];
            colorAt(x, y, rgba);
            for (float v : rgba)
                bytes.push_back(uint8_t(std::lround(v * 255)));
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Milliseconds per frame of ffmpeg running `filter` on the raw frame 200 times; negative when it fails.
double ffmpegFrameTime(const std::filesystem::path& raw, const std::string& filter) {
    const std::string command = "ffmpeg -v error -nostdin -f rawvideo -pix_fmt rgba -s " +
                                std::to_string(width) + "x" + std::to_string(height) + " -stream_loop " +
                                std::to_string(ffmpegFrames - 1) + " -i '" + raw.string() + "' -vf '" +
                                filter + "' -f null -";
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return -1;
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return Bench::median(times) / ffmpegFrames;
}

// ffmpeg's time per frame for a filter, and ours beside it when its row ran.
void compare(const char* filter, double time, const char* ours, double ourTime, double aim) {
    std::printf("  ffmpeg %-30s %9.2f ms per frame", filter, time);
    if (ourTime > 0)
        std::printf("; %s %.2fx of it (aim <= %.0fx)", ours, ourTime / time, aim);
    std::printf("\n");
}

void compareWithFfmpeg(double chromaTime, double correctionTime) {
    if (!Bench::installed("ffmpeg")) {
        std::printf("  ffmpeg: not installed\n");
        return;
    }
    const auto raw = std::filesystem::temp_directory_path() / "zelto-filter-bench.rgba";
    writeRawFrame(raw);
    const double nullTime = ffmpegFrameTime(raw, "null");
    const double keyTime = ffmpegFrameTime(raw, "chromakey=0x1acc26:0.1:0.0");
    const double eqTime = ffmpegFrameTime(raw, "eq=brightness=0:contrast=1:saturation=1.2,hue=h=30");
    std::filesystem::remove(raw);
    if (nullTime < 0 || keyTime < 0 || eqTime < 0) {
        std::printf("  ffmpeg: the command failed\n");
        return;
    }
    std::printf("  ffmpeg null                           %9.2f ms per frame\n", nullTime);
    compare("chromakey", keyTime - nullTime, "クロマキー", chromaTime, 1);
    compare("eq, hue", eqTime - nullTime, "色調補正", correctionTime, 3);
}

} // namespace

std::unique_ptr<Media::ResourceBuffer> frame() {
    auto image = Media::ImageBuffer::make(Media::Dxgi::R16G16B16A16_FLOAT, width, height);
    auto* words = reinterpret_cast<_Float16*>(image->data.data());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            float rgba[4];
            colorAt(x, y, rgba);
            for (int c = 0; c < 4; ++c)
                words[(size_t(y) * width + x) * 4 + c] = _Float16(c < 3 ? rgba[c] * rgba[3] : rgba[3]);
        }
    return std::make_unique<Media::ResourceBuffer>(*image);
}

Stage::Stage() : scene(Edit::Scene::create(1, 0)) {
    target.format = Media::Dxgi::R16G16B16A16_FLOAT;
    target.createTexture2D(width, height);
}

RenderObject Stage::render() {
    RenderObject render;
    render.scene = scene.get();
    render.objectFrames = {0, 300, {}};
    render.time = 10;
    render.cache = &named;
    render.view.frame = &target;
    return render;
}

Step byItems(std::shared_ptr<Effect::EffectBase> filter) {
    return [filter](RenderObject& render, RenderBufferPtr buffer) {
        return filter->filterVideo(render, std::move(buffer));
    };
}

} // namespace FilterBench

int main(int argc, char** argv) {
    using namespace FilterBench;
    // Rows show as they finish: the heavy ones take a while on a CPU rasterizer.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Bench::Services services("zelto-filter-bench");
    Media::Direct3DService& service = services.direct3d;
    // Some filters blur with the registry's blur filter.
    Effect::EffectService registry(
        [](Effect::EffectService& effects) { effects.registerEffect<Effect::BokashiFilter>(); });
    Stage stage;
    auto finish = [&] {
        Media::Direct3DService::DrawScope scope(service);
        service.context->finish();
    };

    std::vector<uint8_t> from(frameBytes, 1), to(frameBytes, 0);
    const double memcpyTime = milliseconds([&] {
        std::memcpy(to.data(), from.data(), frameBytes);
        asm volatile("" : : "r"(to.data()) : "memory");
    });
    const auto source = frame();
    auto input = [&] {
        auto buffer = Effect::makePicture(width, height);
        Media::Direct3DService::DrawScope scope(service);
        service.context->copyTexture(buffer->texture, source->texture);
        return buffer;
    };
    const double inputTime = milliseconds([&] {
        input();
        finish();
    });

    const Family families[] = {colourRows(), edgeRows(), deformRows(), maskRows(stage)};
    std::printf("Filter benchmark on %s, %ux%u RGBA16F object (%zu bytes), median of %d runs\n",
                service.device->info().name.c_str(), width, height, frameBytes, runs);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());
    std::printf("  memcpy (single thread)                %9.2f ms   1.00x\n", memcpyTime);
    std::printf("  input copy on the device              %9.2f ms %7.2fx  (taken off every row)\n", inputTime,
                inputTime / memcpyTime);
    double chromaTime = 0, correctionTime = 0;
    const std::string only = argc > 1 ? argv[1] : "";
    for (const Family& family : families) {
        bool titled = false;
        for (const Row& row : family.rows) {
            if (row.name.find(only) == std::string::npos)
                continue;
            if (!titled)
                std::printf("%s\n", family.title.c_str());
            titled = true;
            const double total = milliseconds([&] {
                RenderObject render = stage.render();
                row.run(render, input());
                finish();
            });
            const double time = std::max(total - inputTime, 0.0);
            if (row.name == "クロマキー (green, defaults)")
                chromaTime = time;
            if (row.name.starts_with("色調補正 (色相"))
                correctionTime = time;
            std::printf("  %-36s %9.2f ms %7.2fx", row.name.c_str(), time, time / memcpyTime);
            if (row.aim > 0)
                std::printf("  (aim <= %gx)", row.aim);
            std::printf("\n");
        }
    }
    compareWithFfmpeg(chromaTime, correctionTime);
    std::filesystem::remove_all(services.folder);
    return 0;
}
