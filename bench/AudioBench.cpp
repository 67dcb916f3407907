// 32 "音声ファイル" objects on one looped 48 kHz stereo WAV file, each with "音量調整" whose 音量 and 左右
// move, rendered as export requests through the audio render worker for 60 s of sound. The median of three
// passes as a multiple of real time, beside a plain loop that adds the same samples into a mix buffer.
#include "BenchClock.h"
#include "core/IniFile.h"
#include "effect/MovementLookup.h"
#include "filters/AudioFilters.h"
#include "media/AudioBuffer.h"
#include "objects/AudioLoad.h"
#include "objects/OutputEffects.h"
#include "plugin/InputPluginService.h"
#include "render/CacheService.h"
#include "render/RenderAudioWorker.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t rate = 48000;
constexpr int32_t fps = 30;
constexpr int32_t seconds = 60;
constexpr int32_t frames = seconds * fps;
constexpr int32_t objects = 32;
constexpr uint32_t samples = uint32_t(rate) * seconds;
// Not a whole number of frames or cache blocks, so the loop seam moves through both.
constexpr uint32_t fileSamples = rate * 5 / 2 + 123;
constexpr int passes = 3;

double secondsOf(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

template <typename T> void put(std::ofstream& out, T value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

// 16-bit PCM stereo: 440 Hz on the left, 660 Hz on the right.
void writeWave(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = fileSamples * 4;
    out.write("RIFF", 4);
    put<uint32_t>(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put<uint32_t>(out, 16);
    put<uint16_t>(out, 1);
    put<uint16_t>(out, 2);
    put<uint32_t>(out, rate);
    put<uint32_t>(out, rate * 4);
    put<uint16_t>(out, 4);
    put<uint16_t>(out, 16);
    out.write("data", 4);
    put<uint32_t>(out, dataBytes);
    for (uint32_t i = 0; i < fileSamples; ++i) {
        const double t = double(i) / rate;
        put<int16_t>(out, int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * t))));
        put<int16_t>(out, int16_t(std::lround(8000 * std::sin(2 * M_PI * 660 * t))));
    }
}

// A straight movement from the first frame's value to the last frame's.
void moveLinearly(Effect::EffectItemNumber& item, double from, double to) {
    item.setMovement(Effect::MovementLookup::current().findMovement(u"直線移動"));
    item.values.resize(2);
    item.storeValue(from, 0);
    item.storeValue(to, 1);
}

void buildScene(Edit::Scene& scene, const std::u16string& path) {
    for (int32_t layer = 0; layer < objects; ++layer) {
        auto load = std::make_shared<Effect::AudioLoad>();
        load->file.path = path;
        load->loop.value = true;
        auto volume = std::make_shared<Effect::AudioVolume>();
        moveLinearly(volume->volume, 100, 20 + layer);
        moveLinearly(volume->pan, -100 + layer, 100 - layer);
        const Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene, layer, 0, frames - 1);
        object->effects = {load, std::make_shared<Effect::AudioOutput>(), volume};
    }
    scene.updateLayerObjects();
}

// Every frame's sound as export requests; returns the peak sample, so the work shows in the output.
float renderAll(Render::RenderAudioWorker& worker) {
    auto done = std::make_shared<std::promise<void>>();
    auto peak = std::make_shared<float>(0.0f);
    for (int32_t frame = 0; frame < frames; ++frame) {
        worker.requestRenderingAudio(Render::RenderTaskType::Export, frame,
                                     [done, peak](int32_t rendered, Media::AudioBuffer& block) {
                                         for (uint32_t i = 0; i < block.samples(); ++i)
                                             *peak = std::max(*peak, std::abs(block.getChannel(0)[i]));
                                         if (rendered == frames - 1)
                                             done->set_value();
                                     });
    }
    done->get_future().wait();
    return *peak;
}

// The same number of additions without the editor: each object's two channels, frame by frame, into a
// mix buffer of one frame.
float plainLoop(const std::vector<float>& left, const std::vector<float>& right) {
    const uint32_t perFrame = rate / fps;
    std::vector<float> mix(2 * perFrame);
    float peak = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        const size_t first = size_t(frame) * perFrame;
        for (int32_t object = 0; object < objects; ++object) {
            for (uint32_t i = 0; i < perFrame; ++i) {
                mix[i] += left[first + i];
                mix[perFrame + i] += right[first + i];
            }
        }
        peak = std::max(peak, mix[frame % perFrame]);
    }
    return peak;
}

template <typename Pass> double medianSeconds(Pass&& pass, float& result) {
    std::vector<double> times;
    for (int run = 0; run < passes; ++run) {
        const auto start = Clock::now();
        result = pass();
        times.push_back(secondsOf(Clock::now() - start));
    }
    return Bench::median(times);
}

} // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "zelto-audio-bench";
    std::filesystem::create_directories(folder);
    const auto path = folder / "tone.wav";
    writeWave(path);

    System::IniFile settings;
    Plugin::InputPluginService input(settings);
    Cache::CacheService caches(settings);
    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.videoRate = fps;
    scene.videoScale = 1;
    scene.audioRate = rate;
    buildScene(scene, path.u16string());
    Render::RenderAudioWorker worker(edit);

    std::printf("Audio benchmark: %d objects with moving volume and pan, %d s of 48 kHz stereo, %d frames\n",
                objects, seconds, frames);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());

    float peak = 0;
    const double rendered = medianSeconds([&] { return renderAll(worker); }, peak);
    std::printf("  render worker  %7.3f s  %6.1fx real time  (peak %.3f)\n", rendered, seconds / rendered,
                peak);

    std::vector<float> left(samples), right(samples);
    for (uint32_t i = 0; i < samples; ++i) {
        left[i] = float(std::sin(i * 0.0576));
        right[i] = float(std::sin(i * 0.0864));
    }
    float plainPeak = 0;
    const double plain = medianSeconds([&] { return plainLoop(left, right); }, plainPeak);
    std::printf("  plain mix loop %7.3f s  %6.1fx real time  (peak %.3f)\n", plain, seconds / plain,
                plainPeak);
    std::printf("  render worker / plain loop: %.1fx\n", rendered / plain);
    std::filesystem::remove_all(folder);
    return 0;
}
