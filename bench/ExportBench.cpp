// The reference composite of composite_bench exported at full HD, 300 frames at 30 fps, into an
// uncompressed AVI (RGB24, PCM16) through the render workers, the export read-ahead and the AVI writer.
// The median of three exports, beside the ffmpeg and melt programs making the same composite into the same
// kind of file in the same folder: for each, frames per second, processor time per frame and the cores
// kept busy (processor time / wall time; this process's for ours, the child processes' for the programs).
// Our time per frame is split from the bench's side, through the renderers' and the source's interfaces:
// the render thread's busy time until it hands the frame over; the device's work and read-back the writer
// then waits for (the device runs the recorded draws after the hand-over); the writer's own format
// conversion and file writing; the audio renders; and the writer's waits for frames not handed over yet
// and for audio.
#include "BenchClock.h"
#include "BenchComposite.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "media/AudioBuffer.h"
#include "media/Direct3DService.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "plugin/AviFileSave.h"
#include "plugin/ExportReadAhead.h"
#include "plugin/RenderAudioExport.h"
#include "plugin/RenderVideoExport.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t width = 1920, height = 1080;
constexpr int32_t frames = 300;
constexpr int exports = 3;

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double threadUserSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
}

double clockSeconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// Adds up the time a renderer's thread is busy: from each request, or the previous delivery when it came
// later, to the delivery; and when each frame was delivered.
class BusyClock {
public:
    void reset() {
        std::lock_guard lock(mutex_);
        busy_ = {};
        last_ = {};
        delivered_.clear();
    }
    void delivered(int32_t frame, Clock::time_point asked) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        busy_ += now - std::max(asked, last_);
        last_ = now;
        delivered_[frame] = now;
    }
    double busySeconds() const {
        std::lock_guard lock(mutex_);
        return seconds(busy_);
    }
    // When the frame was delivered; `otherwise` when it was not.
    Clock::time_point deliveredAt(int32_t frame, Clock::time_point otherwise) const {
        std::lock_guard lock(mutex_);
        const auto found = delivered_.find(frame);
        return found == delivered_.end() ? otherwise : found->second;
    }

private:
    mutable std::mutex mutex_;
    Clock::duration busy_{};
    Clock::time_point last_{};
    std::map<int32_t, Clock::time_point> delivered_;
};

// The video renderer of an export, timed; the processor clock of the thread that delivers is kept.
class TimedVideo : public Plugin::ExportVideoRenderer {
public:
    explicit TimedVideo(Render::RenderVideoWorker& worker) : inner_(worker) {}

    void requestRenderingFrame(int32_t frame, uint32_t format, bool straightAlpha,
                               Delivery deliver) override {
        const auto asked = Clock::now();
        inner_.requestRenderingFrame(frame, format, straightAlpha,
                                     [this, frame, asked, deliver = std::move(deliver)](auto rendered) {
                                         clocks.delivered(frame, asked);
                                         if (!threadClockKnown) {
                                             pthread_getcpuclockid(pthread_self(), &threadClock);
                                             threadClockKnown = true;
                                         }
                                         deliver(std::move(rendered));
                                     });
    }
    void waitRendered() override { inner_.waitRendered(); }
    uint32_t framesAtOnce() const override { return inner_.framesAtOnce(); }
    bool rendersDibRows() const override { return inner_.rendersDibRows(); }

    BusyClock clocks;
    // Written by the delivering thread before the first wait returns.
    clockid_t threadClock{};
    bool threadClockKnown = false;

private:
    Plugin::RenderVideoExport inner_;
};

class TimedAudio : public Plugin::ExportAudioRenderer {
public:
    explicit TimedAudio(Render::RenderAudioWorker& worker) : inner_(worker) {}

    void requestRenderingAudio(int32_t frame, uint32_t formatTag, Delivery deliver) override {
        const auto asked = Clock::now();
        inner_.requestRenderingAudio(frame, formatTag,
                                     [this, frame, asked, deliver = std::move(deliver)](auto block) {
                                         clocks.delivered(frame, asked);
                                         deliver(std::move(block));
                                     });
    }
    void waitRendered() override { inner_.waitRendered(); }

    BusyClock clocks;

private:
    Plugin::RenderAudioExport inner_;
};

// The writer's time, all on its thread, in seconds.
struct WriterTimes {
    double waitRender = 0; // for frames not rendered yet
    double readBack = 0;   // for frames handed over until the device has drawn and read them
    double waitAudio = 0;
    double convert = 0; // processor time from a picture to the next audio request
    double writing = 0; // the rest of its own time: the file's writes
};

// Forwards to the read-ahead and splits the writer's time between the calls it makes.
class TimedSource : public Plugin::ExportSource {
public:
    TimedSource(Plugin::ExportSource& source, const BusyClock& video) : source_(source), video_(video) {}

    void start() {
        times = {};
        mark_ = Clock::now();
    }
    void finish() { times.writing += seconds(Clock::now() - mark_); }

    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t frame, uint32_t format) override {
        const auto asked = Clock::now();
        times.writing += seconds(asked - mark_);
        auto image = source_.getVideoFrame(frame, format);
        const auto got = Clock::now();
        const auto rendered = std::clamp(video_.deliveredAt(frame, got), asked, got);
        times.waitRender += seconds(rendered - asked);
        times.readBack += seconds(got - rendered);
        mark_ = got;
        userAtPicture_ = threadUserSeconds();
        return image;
    }
    std::shared_ptr<Media::RawAudioBuffer> getAudioFrame(int32_t frame, uint32_t formatTag) override {
        const auto asked = Clock::now();
        const double converting = std::min(threadUserSeconds() - userAtPicture_, seconds(asked - mark_));
        times.convert += converting;
        times.writing += seconds(asked - mark_) - converting;
        auto block = source_.getAudioFrame(frame, formatTag);
        mark_ = Clock::now();
        times.waitAudio += seconds(mark_ - asked);
        userAtPicture_ = threadUserSeconds();
        return block;
    }
    void setBufferSize(uint32_t videoFrames, uint32_t audioFrames) override {
        source_.setBufferSize(videoFrames, audioFrames);
    }
    void reset() override { source_.reset(); }
    bool givesDibRows() const override { return source_.givesDibRows(); }

    WriterTimes times;

private:
    Plugin::ExportSource& source_;
    const BusyClock& video_;
    Clock::time_point mark_{};
    double userAtPicture_ = 0;
};

// One export's figures.
struct Export {
    Bench::RunRate rate;
    double render = 0, renderCpu = 0, audio = 0;
    WriterTimes writer;
};

void printSplit(const Export& run) {
    const auto ms = [](double total) { return 1000 * total / frames; };
    std::printf("    per frame: render thread %.1f ms busy (%.1f ms of its CPU), audio %.2f ms\n",
                ms(run.render), ms(run.renderCpu), ms(run.audio));
    std::printf("    the writer: device work + read-back %.2f ms, format conversion %.2f ms, file writing "
                "%.2f ms; waits %.1f ms "
                "for frames, %.2f ms for audio\n",
                ms(run.writer.readBack), ms(run.writer.convert), ms(run.writer.writing),
                ms(run.writer.waitRender), ms(run.writer.waitAudio));
}

const char* const aviOutput = " -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le ";
const char* const meltAvi = " vcodec=rawvideo pix_fmt=bgr24 acodec=pcm_s16le frequency=48000 channels=2 "
                            "terminate_on_pause=1";

} // namespace

int main(int argc, char** argv) {
    const Bench::Arguments arguments(argc, argv);
    Bench::Services services("zelto-export-bench");
    Media::Direct3DService& service = services.direct3d;
    const std::filesystem::path& folder = services.folder;
    const std::filesystem::path picturePath = services.picture();

    if (arguments.threads > 0)
        services.settings.loadMemory("[Render.video]\nFrameThreads=" + std::to_string(arguments.threads) +
                                     "\n");
    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.width = width;
    scene.height = height;
    scene.videoRate = 30;
    scene.videoScale = 1;
    Bench::buildComposite(scene, picturePath.u16string(), frames - 1);
    Render::RenderVideoWorker worker(edit, service, services.settings, services.options.file,
                                     services.style.file);
    Render::RenderAudioWorker audioWorker(edit);
    TimedVideo video(worker);
    TimedAudio audio(audioWorker);
    const Plugin::ExportScene exported{uint32_t(width), uint32_t(height), 30, 1, 48000, frames - 1};
    Plugin::ExportReadAhead readAhead(video, [&] { return exported; });
    readAhead.connectAudio(&audio);
    Plugin::AviFileSave writer;
    const auto out = folder / "zelto.avi";

    std::printf("Export benchmark on %s, %dx%d, the reference composite, %d frames to AVI (%s)\n",
                service.device->info().name.c_str(), width, height, frames,
                System::toUtf8String(writer.getSettingText()).c_str());
    std::printf("  load average %.1f on %u cores, %u frame lanes\n", Bench::loadAverage(),
                std::thread::hardware_concurrency(), worker.frameThreads());
    // A first frame makes the pipelines and shows which thread renders.
    video.requestRenderingFrame(0, Media::Dxgi::B8G8R8X8_UNORM, true, [](auto) {});
    video.waitRendered();
    std::vector<Export> runs;
    for (int run = 0; run < exports; ++run) {
        video.clocks.reset();
        audio.clocks.reset();
        TimedSource source(readAhead, video.clocks);
        // As the output service does around each export.
        source.reset();
        auto job = writer.makeFile(out.u16string(), exported, source, 0, frames);
        const double renderCpu = video.threadClockKnown ? clockSeconds(video.threadClock) : 0;
        const double cpu = Bench::cpuSeconds(RUSAGE_SELF);
        const auto start = Clock::now();
        source.start();
        job->save();
        source.finish();
        Export figures;
        figures.rate =
            Bench::RunRate(frames, seconds(Clock::now() - start), Bench::cpuSeconds(RUSAGE_SELF) - cpu);
        source.reset();
        figures.render = video.clocks.busySeconds();
        figures.renderCpu = video.threadClockKnown ? clockSeconds(video.threadClock) - renderCpu : 0;
        figures.audio = audio.clocks.busySeconds();
        figures.writer = source.times;
        runs.push_back(figures);
    }
    std::sort(runs.begin(), runs.end(),
              [](const Export& a, const Export& b) { return a.rate.fps < b.rate.fps; });
    const Export& ours = runs[runs.size() / 2];
    std::printf("  (%.0f MB file; median of %d exports)\n", double(std::filesystem::file_size(out)) / 1e6,
                exports);
    ours.rate.print("zelto");
    printSplit(ours);

    const Bench::RunRate ffmpeg = Bench::peerRate(
        arguments, "ffmpeg", "no font file for the title",
        [&] {
            const std::string font = Bench::fontFile();
            return font.empty()
                       ? font
                       : Bench::ffmpegComposite(picturePath.string(), font, frames,
                                                aviOutput + ("'" + (folder / "ffmpeg.avi").string() + "'"));
        },
        frames, exports);
    const Bench::RunRate melt = Bench::peerRate(
        arguments, "melt", "",
        [&] {
            return Bench::meltComposite(picturePath.string(), frames,
                                        "avformat:'" + (folder / "melt.avi").string() + "'" + meltAvi);
        },
        frames, exports);
    std::printf("  goal: faster than melt, CPU/frame <= ffmpeg's, >= 6 cores busy\n");
    Bench::summary("export fps, zelto / melt", ours.rate.fps, "melt", melt.fps);
    Bench::summary("export fps, zelto / ffmpeg", ours.rate.fps, "ffmpeg", ffmpeg.fps);
    Bench::summary("export CPU ms/frame, zelto / ffmpeg", ours.rate.cpuMilliseconds, "ffmpeg",
                   ffmpeg.cpuMilliseconds);
    Bench::summary("export cores busy, zelto / goal", ours.rate.cores, "goal", 6);
    std::filesystem::remove_all(folder);
    return 0;
}
