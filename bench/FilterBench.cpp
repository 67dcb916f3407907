// The built-in filters on a full HD working-format object, each printed as a ratio to a single-thread
// memcpy of the same bytes measured in the same run (medians of five runs, the copy that makes each run's
// input subtracted), beside an aim of 6x per full-frame pass plus 1x per further texel read. When the
// ffmpeg program is installed, the chroma key and the colour correction are printed beside its
// chromakey and eq with hue filters on the same frame, 200 times, with a null run subtracted. An argument
// keeps only the rows whose names hold it.
#include "BenchShaders.h"
#include "YuvSections.h"
#include "core/IniFile.h"
#include "filters/BlurFilters.h"
#include "filters/ColorFilters.h"
#include "filters/ColorKeys.h"
#include "filters/LightFilters.h"
#include "media/Direct3DService.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Media::RenderBufferPtr;

constexpr uint32_t width = 1920, height = 1080;
constexpr size_t frameBytes = size_t(width) * height * 8;
constexpr int runs = 5;
constexpr int ffmpegFrames = 200;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double milliseconds(const std::function<void()>& pass) {
    pass();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        pass();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(times);
}

double loadAverage() {
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    return load;
}

// Straight RGBA in 0 ... 1: hues across, from grey to full colour down, a green band (for the keys) and a
// bright disc (for the light), opaque inside a transparent margin of 16 pixels.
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

bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Milliseconds per frame of ffmpeg running `filter` on the raw frame 200 times; negative when it fails.
double ffmpegFrameTime(const std::filesystem::path& raw, const std::string& filter) {
    const std::string command = "ffmpeg -v error -nostdin -f rawvideo -pix_fmt rgba -s " +
                                std::to_string(width) + "x" + std::to_string(height) + " -stream_loop " +
                                std::to_string(ffmpegFrames - 1) + " -i '" + raw.string() + "' -vf '" +
                                filter + "' -f null -";
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0)
            return -1;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(times) / ffmpegFrames;
}

// ffmpeg's time per frame for a filter, and ours beside it when its row ran.
void compare(const char* filter, double time, const char* ours, double ourTime, double aim) {
    std::printf("  ffmpeg %-30s %9.2f ms per frame", filter, time);
    if (ourTime > 0)
        std::printf("; %s %.2fx of it (aim <= %.0fx)", ours, ourTime / time, aim);
    std::printf("\n");
}

// A filter step at given values, and its aim in full-frame passes and further texel reads per pixel.
struct Row {
    std::string name;
    std::function<RenderBufferPtr(RenderBufferPtr)> run;
    double passes;
    double reads;
};

} // namespace

int main(int argc, char** argv) {
    // Rows show as they finish: the heavy ones take a while on a CPU rasterizer.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    System::IniFile settings, options;
    options.loadMemory(std::string("[Config]\nShadowBufferSize=2048\n") + benchYuvSections);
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

    Effect::BokashiFilter blurs;
    Effect::BlurFilter radial;
    Effect::ChromaKeyFilter chroma;
    Effect::ColorKeyFilter colorKey;
    Effect::LuminanceKeyFilter luminanceKey;
    Effect::ColorFilter correction;
    Effect::GradationFilter gradation;
    Effect::MonochromeFilter monochrome;
    Effect::ColorChangeFilter colorChange;
    Effect::ColorShiftFilter colorShift;
    Effect::GlowFilter glow;
    Effect::DiffusionFilter diffusion;
    Effect::LightFilter light;
    for (Effect::EffectBase* filter : std::initializer_list<Effect::EffectBase*>{
             &blurs, &radial, &chroma, &colorKey, &luminanceKey, &correction, &gradation, &monochrome,
             &colorChange, &colorShift, &glow, &diffusion, &light})
        filter->createCommonResource();
    Render::RenderObject render;
    auto byItems = [&](Effect::EffectBase& filter) {
        return [&render, &filter](RenderBufferPtr buffer) {
            return filter.filterVideo(render, std::move(buffer));
        };
    };
    const Effect::ChromaKeySettings greenKey{{0.1f, 0.8f, 0.15f}, 16, 96, 1, false, false};

    std::vector<Row> rows = {
        // Colour corrections and keys.
        {"色調補正 (defaults)", byItems(correction), 1, 0},
        {"色調補正 (色相 30, 彩度 120)",
         [&](RenderBufferPtr b) {
             return correction.correct(std::move(b), {100, 100, 30, 100, 120, true});
         },
         1, 0},
        {"グラデーション (defaults)", byItems(gradation), 2, 0},
        {"単色化 (defaults)", byItems(monochrome), 1, 0},
        {"特定色域変換 (green, 境界補正 1)",
         [&](RenderBufferPtr b) {
             return colorChange.change(std::move(b), chroma, greenKey, {1, 1, 1});
         },
         3, 6},
        {"色ずれ (defaults)", byItems(colorShift), 1, 12},
        {"クロマキー (green, defaults)",
         [&](RenderBufferPtr b) { return chroma.key(std::move(b), greenKey); }, 3, 6},
        {"クロマキー (green, 境界補正 8)",
         [&](RenderBufferPtr b) {
             return chroma.key(std::move(b), {greenKey.color, 16, 96, 8, true, true});
         },
         3, 34},
        {"カラーキー (green, defaults)",
         [&](RenderBufferPtr b) { return colorKey.key(std::move(b), greenKey.color, 400, 400, 1); }, 3, 6},
        {"カラーキー (green, 境界補正 80)",
         [&](RenderBufferPtr b) { return colorKey.key(std::move(b), greenKey.color, 400, 400, 80); }, 3, 322},
        {"ルミナンスキー (defaults)", byItems(luminanceKey), 1, 0},
        // Light.
        {"グロー (defaults)", [&](RenderBufferPtr b) { return glow.glow(std::move(b), {}, blurs); }, 6,
         2 * 99 + 6},
        {"発光 (defaults)",
         [&](RenderBufferPtr b) { return Effect::BloomFilter::bloom(std::move(b), {}, blurs); }, 22,
         4 * 2 * 63},
        {"発光 (拡散 1000)",
         [&](RenderBufferPtr b) {
             return Effect::BloomFilter::bloom(std::move(b), {100, 1000, 80, 0, {}, false}, blurs);
         },
         22, 4 * 2 * 63},
        {"閃光 (defaults)",
         [&](RenderBufferPtr b) {
             float offset[2] = {0, 0};
             return Effect::FlashFilter::flash(std::move(b), {}, offset, radial);
         },
         2, 1000},
        {"拡散光 (defaults)",
         [&](RenderBufferPtr b) { return diffusion.diffuse(std::move(b), 0.5f, 12, false, blurs); }, 7,
         4 * 7},
        {"ライト (defaults)", [&](RenderBufferPtr b) { return light.light(std::move(b), {}); }, 5, 4 * 50},
    };

    std::printf("Filter benchmark on %s, %ux%u RGBA16F object (%zu bytes), median of %d runs\n",
                service.device->info().name.c_str(), width, height, frameBytes, runs);
    std::printf("  load average %.1f on %u cores\n", loadAverage(), std::thread::hardware_concurrency());
    std::printf("  memcpy (single thread)                %9.2f ms   1.00x\n", memcpyTime);
    double chromaTime = 0, correctionTime = 0;
    // An argument keeps the rows whose names hold it.
    const std::string only = argc > 1 ? argv[1] : "";
    for (const Row& row : rows) {
        if (row.name.find(only) == std::string::npos)
            continue;
        const double time = milliseconds([&] {
                                row.run(input());
                                finish();
                            }) -
                            inputTime;
        if (row.name.starts_with("クロマキー (green, defaults)"))
            chromaTime = time;
        if (row.name.starts_with("色調補正 (色相"))
            correctionTime = time;
        std::printf("  %-36s %9.2f ms %7.2fx  (aim %.0fx)\n", row.name.c_str(), time, time / memcpyTime,
                    6 * row.passes + row.reads);
    }

    if (!installed("ffmpeg")) {
        std::printf("  ffmpeg: not installed\n");
        return 0;
    }
    const auto raw = std::filesystem::temp_directory_path() / "zelto-filter-bench.rgba";
    writeRawFrame(raw);
    const double nullTime = ffmpegFrameTime(raw, "null");
    const double keyTime = ffmpegFrameTime(raw, "chromakey=0x1acc26:0.1:0.0");
    const double eqTime = ffmpegFrameTime(raw, "eq=brightness=0:contrast=1:saturation=1.2,hue=h=30");
    std::filesystem::remove(raw);
    if (nullTime < 0 || keyTime < 0 || eqTime < 0) {
        std::printf("  ffmpeg: the command failed\n");
        return 0;
    }
    std::printf("  ffmpeg null                           %9.2f ms per frame\n", nullTime);
    compare("chromakey", keyTime - nullTime, "クロマキー", chromaTime, 1);
    compare("eq, hue", eqTime - nullTime, "色調補正", correctionTime, 3);
    return 0;
}
