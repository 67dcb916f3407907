// The reference composite at full HD through the video render worker: a "背景" figure, a 1280 × 720
// picture at zoom 120, turned 15°, 20 % transparent, blurred at range 10, and the title "Zelto" at size 96
// with an outline. 300 export frames with read-back; the objects' times (wall and processor) are the
// differences between the scene built up one object at a time. Beside the whole composite's rate, processor
// time per frame and cores kept busy, the same figures of the ffmpeg and melt programs making the same
// composite into null outputs, when they are installed.
#include "BenchClock.h"
#include "BenchComposite.h"
#include "BenchRender.h"
#include "core/IniFile.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "render/CacheImage.h"
#include "render/CacheService.h"
#include "render/CacheVram.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t width = 1920, height = 1080;
constexpr int frames = 300;
// `renderFrames` waits for its oldest request once four are unanswered, so read-backs overlap
// rendering and the time per frame is a throughput, not the latency of one frame.
constexpr int inFlight = 4;

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

} // namespace

int main(int argc, char** argv) {
    const Bench::Arguments arguments(argc, argv);
    Bench::Services services("zelto-composite-bench");
    System::IniFile& settings = services.settings;
    System::IniFile& options = services.options.file;
    System::IniFile& style = services.style.file;
    Media::Direct3DService& service = services.direct3d;
    Cache::CacheService& caches = services.caches;
    const std::filesystem::path& folder = services.folder;
    const std::filesystem::path path = services.picture();

    // Loaded before the worker is constructed over the same `settings`, so the counts are in place
    // whenever it reads them; 0 leaves the choice to the worker.
    services.settings.loadMemory("[Render.video]\nFrameThreads=" + std::to_string(arguments.threads) +
                                 "\nFrameDevices=" + std::to_string(arguments.devices) + "\n");
    Edit::EditService edit;
    // A reference into the service the worker renders from, so rebuilding this scene in the loop
    // changes what the same worker draws.
    Edit::Scene& scene = *edit.currentScene();
    scene.width = width;
    scene.height = height;
    scene.videoRate = 30;
    scene.videoScale = 1;
    Render::RenderVideoWorker worker(edit, service, settings, options, style);

    std::printf("Composite benchmark on %s, %dx%d, %d export frames with read-back\n",
                service.device->info().name.c_str(), width, height, frames);
    std::printf("  load average %.1f on %u cores, %u frame lanes on %u devices\n", Bench::loadAverage(),
                std::thread::hardware_concurrency(), worker.frameThreads(), worker.frameDevices());
    const char* names[] = {"背景 figure", "picture (blur, zoom, turn, alpha)", "title (outlined text)"};
    // Starting from 0, the first object's share also carries the fixed cost of a frame, such as
    // the read-back.
    double previous = 0, previousCpu = 0;
    Bench::RunRate ours;
    // Overwritten on each pass; after the loop it holds the full three-object composite, which the
    // summaries use.
    for (int objects = 1; objects <= 3; ++objects) {
        // Frames 0 to 300 are requested below, and the 310 passed here stays above that.
        Bench::buildComposite(scene, path.u16string(), frames + 10, objects);
        // Frame 0 is rendered and read back before the clock starts, which keeps the first-use
        // work of the changed scene out of the timing.
        Bench::renderFrames(worker, 0, 1, inFlight);
        Bench::PeakMemory::restart();
        // RUSAGE_SELF sums all threads of the process, so with several lanes the processor time
        // can exceed the elapsed time.
        const double cpu = Bench::cpuSeconds(RUSAGE_SELF);
        const auto start = Clock::now();
        // Returns only when the last frame was read, so the elapsed time covers complete frames.
        Bench::renderFrames(worker, 1, frames, inFlight);
        const double elapsed = seconds(Clock::now() - start);
        // For example, 3 s for 300 frames gives 10 ms per frame, printed as 100 fps.
        const double frameTime = 1000 * elapsed / frames;
        ours = Bench::RunRate(frames, elapsed, Bench::cpuSeconds(RUSAGE_SELF) - cpu,
                              Bench::PeakMemory::megabytes());
        // An object's share is this pass minus the one before: 4.00 ms then 6.50 ms prints 2.50
        // ms. Noise can make a small share negative.
        std::printf(
            "  + %-36s %7.2f ms/frame (object %6.2f ms)  %6.1f fps, CPU %6.2f ms/frame (object %6.2f ms)\n",
            names[objects - 1], frameTime, frameTime - previous, 1000 / frameTime, ours.cpuMilliseconds,
            ours.cpuMilliseconds - previousCpu);
        previous = frameTime;
        previousCpu = ours.cpuMilliseconds;
    }
    // The picture is in the scene only in the second and third passes, each rendering 1 + 300
    // frames, hence 602. Printed before the comparison frame below, which would add to the use of
    // the caches.
    std::printf("  picture decoded %llu time(s), uploaded %llu time(s) over %d frames\n",
                static_cast<unsigned long long>(caches.imageCache().decodeCount()),
                static_cast<unsigned long long>(caches.vramCache().uploadCount()), 2 * (frames + 1));
    ours.print("zelto");

    // Each program is checked once against our frame before it is timed.
    const std::shared_ptr<Media::ImageBuffer> ourFrame = Bench::ourFrame(worker, 0);
    const std::string font = Bench::fontFile();
    const auto frameFile = folder / "frame.raw";
    const Bench::RunRate ffmpeg = Bench::peerRate(
        arguments, "ffmpeg", "no font file for the title or not the same picture",
        [&] {
            // The font is tested first, so no command is built with an empty font path.
            if (font.empty() ||
                !Bench::checkPeerFrame("ffmpeg", *ourFrame, frameFile, [&](const std::string& file) {
                    return Bench::ffmpegComposite(path.string(), font, 1,
                                                  "-f rawvideo -pix_fmt bgr24 -an '" + file + "'");
                }))
                return std::string();
            // The null output leaves encoding and disk writes out of the timed run.
            return Bench::ffmpegComposite(path.string(), font, frames, "-f null -");
        },
        frames, 3);
    // Lives until the end of `main`, because the melt commands run under its prefix.
    const Bench::VirtualDisplay display;
    const Bench::RunRate melt = Bench::peerRate(
        arguments, "melt", "no display for its Qt parts (Xvfb) or not the same picture",
        [&] {
            // Check and timed run share this builder and differ only in frame count and consumer.
            const auto command = [&](int count, const std::string& consumer) {
                return display.prefix() +
                       Bench::meltComposite(Bench::MeltForm::Qtblend, path.string(), count, consumer);
            };
            if (!display.available() ||
                !Bench::checkPeerFrame("melt", *ourFrame, frameFile, [&](const std::string& file) {
                    return command(1,
                                   "avformat:'" + file + "' f=rawvideo vcodec=rawvideo pix_fmt=bgr24 an=1");
                }))
                return std::string();
            // Without `terminate_on_pause` melt might not exit after the last frame, and the
            // timing needs the program to end.
            return command(frames, "null terminate_on_pause=1");
        },
        frames, 3);
    Bench::summary("composite fps, zelto / melt", ours.fps, "melt", melt.fps);
    Bench::summary("composite fps, zelto / ffmpeg", ours.fps, "ffmpeg", ffmpeg.fps);
    // Lower is better here, unlike the two fps lines above.
    Bench::summary("composite CPU ms/frame, zelto / ffmpeg", ours.cpuMilliseconds, "ffmpeg",
                   ffmpeg.cpuMilliseconds);
    Bench::summary("composite cores busy, zelto / goal", ours.cores, "goal", 6);
    std::filesystem::remove_all(folder);
    return 0;
}
