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
#include "BenchExport.h"
#include "BenchRender.h"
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
#include <functional>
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
    bool stopFrameScripts(int32_t frame) override { return inner_.stopFrameScripts(frame); }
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
    bool stopFrameScripts(int32_t frame) override { return inner_.stopFrameScripts(frame); }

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
const char* const meltFrame = " f=rawvideo vcodec=rawvideo pix_fmt=bgr24 an=1 terminate_on_pause=1";

// The export of the composite, timed.
class Exporter {
public:
    // `lanes` and `devices` 0 let the worker choose.
    Exporter(Bench::Services& services, Edit::EditService& edit, int lanes, int devices,
             std::filesystem::path out)
        : export_(services, edit, {uint32_t(width), uint32_t(height), 30, 1, 48000, frames - 1}, lanes,
                  devices, std::move(out)) {}

    Render::RenderVideoWorker& worker() { return export_.worker(); }
    const Plugin::AviFileSave& writer() const { return export_.writer(); }

    Export run() {
        TimedVideo& video = export_.video();
        TimedAudio& audio = export_.audio();
        video.clocks.reset();
        audio.clocks.reset();
        TimedSource source(export_.readAhead(), video.clocks);
        // As the output service does around each export.
        source.reset();
        auto job = export_.makeJob(source);
        const double renderCpu = video.threadClockKnown ? clockSeconds(video.threadClock) : 0;
        Bench::PeakMemory::restart();
        const double cpu = Bench::cpuSeconds(RUSAGE_SELF);
        const auto start = Clock::now();
        source.start();
        job->save();
        source.finish();
        Export figures;
        figures.rate = Bench::RunRate(frames, seconds(Clock::now() - start),
                                      Bench::cpuSeconds(RUSAGE_SELF) - cpu, Bench::PeakMemory::megabytes());
        source.reset();
        figures.render = video.clocks.busySeconds();
        figures.renderCpu = video.threadClockKnown ? clockSeconds(video.threadClock) - renderCpu : 0;
        figures.audio = audio.clocks.busySeconds();
        figures.writer = source.times;
        return figures;
    }

private:
    Bench::AviExport<TimedVideo, TimedAudio> export_;
};

// Another program making the same file: the command writing `frames` frames into `file`.
struct Peer {
    using Command = std::function<std::string(const std::string& file, int frames, const std::string& tail)>;
    Peer(const char* name, Command command) : name(name), command(std::move(command)) {}

    const char* name;
    Command command;
    std::vector<Bench::RunRate> quiet, loaded;
};

Export medianExport(std::vector<Export> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Export& a, const Export& b) { return a.rate.fps < b.rate.fps; });
    return runs[runs.size() / 2];
}

// Our export on one device, beside the export on several, so that the two are compared in the same rounds.
// Each run makes its exporter anew and drops it after, so that it holds no memory while the other runs.
struct OneDeviceRounds {
    std::function<Export()> run;
    std::vector<Export> runs;
};

// Rounds of our export and each peer's in turn, so that what else the machine does falls on all alike. The
// one-device export, when given, takes turns with ours as the first of a round: each export's file is
// still being written back when the next one starts.
void measureRounds(Exporter& exporter, std::vector<Peer*>& peers, const std::filesystem::path& folder,
                   int rounds, std::vector<Export>& ours, bool loaded, OneDeviceRounds* oneDevice = nullptr) {
    for (int round = 0; round < rounds; ++round) {
        if (oneDevice && round % 2 == 1)
            oneDevice->runs.push_back(oneDevice->run());
        ours.push_back(exporter.run());
        if (oneDevice && round % 2 == 0)
            oneDevice->runs.push_back(oneDevice->run());
        for (Peer* peer : peers) {
            const std::string file = (folder / (std::string(peer->name) + ".avi")).string();
            Bench::RunRate rate = Bench::commandRun(peer->command(file, frames, {}), frames);
            (loaded ? peer->loaded : peer->quiet).push_back(rate);
        }
    }
}

void printPeers(const std::vector<Peer*>& peers, bool loaded) {
    for (const Peer* peer : peers) {
        const auto& runs = loaded ? peer->loaded : peer->quiet;
        const bool failed = std::any_of(runs.begin(), runs.end(), [](auto& rate) { return rate.fps == 0; });
        if (runs.empty())
            continue;
        if (failed)
            std::printf("  %s: the command failed\n", peer->name);
        else
            Bench::medianRun(runs).print(peer->name);
    }
}

Bench::RunRate peerMedian(const Peer& peer, bool loaded) {
    const auto& runs = loaded ? peer.loaded : peer.quiet;
    if (runs.empty() || std::any_of(runs.begin(), runs.end(), [](auto& rate) { return rate.fps == 0; }))
        return {};
    return Bench::medianRun(runs);
}

} // namespace

int main(int argc, char** argv) {
    const Bench::Arguments arguments(argc, argv);
    Bench::Services services("zelto-export-bench");
    Media::Direct3DService& service = services.direct3d;
    const std::filesystem::path& folder = services.folder;
    const std::filesystem::path picturePath = services.picture();

    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.width = width;
    scene.height = height;
    scene.videoRate = 30;
    scene.videoScale = 1;
    Bench::buildComposite(scene, picturePath.u16string(), frames - 1);
    std::printf("Export benchmark on %s, %dx%d, the reference composite, %d frames to AVI\n",
                service.device->info().name.c_str(), width, height, frames);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());

    // First on one device, while the service has no other: the memory the other devices add shows against
    // it. Its speed is measured in the rounds.
    const auto exportOnOneDevice = [&] {
        Exporter oneDevice(services, edit, arguments.threads, 1, folder / "zelto.avi");
        return oneDevice.run();
    };
    const double oneDevicePeak = exportOnOneDevice().rate.peakMegabytes;
    Exporter exporter(services, edit, arguments.threads, arguments.devices, folder / "zelto.avi");
    const uint32_t devices = exporter.worker().frameDevices();
    std::printf("  %u frame lanes on %u devices; the file: %s\n", exporter.worker().frameThreads(), devices,
                System::toUtf8String(exporter.writer().getSettingText()).c_str());

    // Each program is checked once against our frame: a peer that makes another picture is left out.
    const Bench::VirtualDisplay display;
    const auto font = Bench::fontFile();
    Peer meltQtblend{Bench::meltName(Bench::MeltForm::Qtblend),
                     [&](const std::string& file, int count, const std::string& tail) {
                         return display.prefix() + Bench::meltComposite(Bench::MeltForm::Qtblend,
                                                                        picturePath.string(), count,
                                                                        "avformat:'" + file + "'" + tail);
                     }};
    Peer meltAffine{Bench::meltName(Bench::MeltForm::Affine),
                    [&](const std::string& file, int count, const std::string& tail) {
                        return Bench::meltComposite(Bench::MeltForm::Affine, picturePath.string(), count,
                                                    "avformat:'" + file + "'" + tail);
                    }};
    Peer ffmpeg{"ffmpeg", [&](const std::string& file, int count, const std::string& tail) {
                    return Bench::ffmpegComposite(picturePath.string(), font, count, tail + "'" + file + "'");
                }};
    std::vector<Peer*> peers;
    const std::shared_ptr<Media::ImageBuffer> ourFrame = Bench::ourFrame(exporter.worker(), 0);
    const auto admit = [&](Peer& peer, const char* program, const char* missing, std::string avi,
                           std::string frame) {
        if (arguments.ours)
            return;
        if (!Bench::installed(program) || missing) {
            std::printf("  %s: %s\n", peer.name, Bench::installed(program) ? missing : "not installed");
            return;
        }
        auto command = peer.command;
        peer.command = [command, avi](const std::string& file, int count, const std::string&) {
            return command(file, count, avi);
        };
        if (Bench::checkPeerFrame(peer.name, *ourFrame, folder / "frame.raw",
                                  [&](const std::string& file) { return command(file, 1, frame); }))
            peers.push_back(&peer);
    };
    admit(meltQtblend, "melt", display.available() ? nullptr : "no display for its Qt parts (Xvfb)", meltAvi,
          meltFrame);
    admit(meltAffine, "melt", nullptr, meltAvi, meltFrame);
    admit(ffmpeg, "ffmpeg", font.empty() ? "no font file for the title" : nullptr, aviOutput,
          " -f rawvideo -pix_fmt bgr24 -an ");

    constexpr int quietRounds = 5, loadedRounds = 3, loadThreads = 8;
    std::vector<Export> quiet, loaded;
    OneDeviceRounds oneDeviceRounds{exportOnOneDevice, {}};
    measureRounds(exporter, peers, folder, quietRounds, quiet, false, &oneDeviceRounds);
    const Export ours = medianExport(quiet);
    Export oneDevice = medianExport(oneDeviceRounds.runs);
    // In the rounds the other exporter's memory is resident too.
    oneDevice.rate.peakMegabytes = oneDevicePeak;
    std::printf("  quiet: medians of %d rounds, each program in turn (%.0f MB file)\n", quietRounds,
                double(std::filesystem::file_size(folder / "zelto.avi")) / 1e6);
    ours.rate.print("zelto");
    printSplit(ours);
    oneDevice.rate.print("zelto 1 dev");
    if (devices > 1)
        std::printf("    each device past the first adds %.0f MB to the peak resident memory\n",
                    (ours.rate.peakMegabytes - oneDevicePeak) / (devices - 1));
    printPeers(peers, false);

    // Under load only the programs the aims compare with.
    std::vector<Peer*> loadedPeers;
    if (std::find(peers.begin(), peers.end(), &meltQtblend) != peers.end())
        loadedPeers.push_back(&meltQtblend);
    {
        const Bench::BusyLoad load(loadThreads);
        measureRounds(exporter, loadedPeers, folder, loadedRounds, loaded, true);
    }
    const Export oursLoaded = medianExport(loaded);
    std::printf("  under load (%d busy threads beside): medians of %d rounds\n", loadThreads, loadedRounds);
    oursLoaded.rate.print("zelto");
    printSplit(oursLoaded);
    printPeers(loadedPeers, true);

    const Bench::RunRate melt = peerMedian(meltQtblend, false), meltLoaded = peerMedian(meltQtblend, true);
    std::printf("  aims: >= 1.1x melt's fps quiet and under load, >= 6 cores busy, CPU/frame <= melt's, "
                ">= 1.5x ffmpeg's fps, peak memory <= 2x melt's\n");
    Bench::summary("export fps, zelto / melt", ours.rate.fps, "melt", melt.fps);
    Bench::summary("export fps under load, zelto / melt", oursLoaded.rate.fps, "melt", meltLoaded.fps);
    Bench::summary("export CPU ms/frame, zelto / melt", ours.rate.cpuMilliseconds, "melt",
                   melt.cpuMilliseconds);
    Bench::summary("export CPU ms/frame under load, zelto / melt", oursLoaded.rate.cpuMilliseconds, "melt",
                   meltLoaded.cpuMilliseconds);
    Bench::summary("export cores busy, zelto / goal", ours.rate.cores, "goal", 6);
    Bench::summary("export cores busy, zelto / melt", ours.rate.cores, "melt", melt.cores);
    Bench::summary("export peak MB, zelto / melt", ours.rate.peakMegabytes, "melt", melt.peakMegabytes);
    Bench::summary("export fps under load / quiet, zelto", oursLoaded.rate.fps, "quiet", ours.rate.fps);
    Bench::summary("export fps under load / quiet, melt", meltLoaded.fps, "quiet", melt.fps);
    Bench::summary("export fps, zelto / zelto on one device", ours.rate.fps, "one device",
                   oneDevice.rate.fps);
    Bench::summary("export fps, zelto / ffmpeg", ours.rate.fps, "ffmpeg", peerMedian(ffmpeg, false).fps);
    Bench::summary("export fps, zelto / melt affine", ours.rate.fps, "melt affine",
                   peerMedian(meltAffine, false).fps);
    std::filesystem::remove_all(folder);
    return 0;
}
