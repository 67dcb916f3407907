// Full HD export frames with read-back through the video render worker, median of 5: 10,000 live particles
// (出力頻度 500, 20 s after the start) of a 32 × 32 square figure, as a ratio to the same frame with a
// plain 32 × 32 picture file drawn once by the standard output; the particles per second of the frame.
#include "BenchClock.h"
#include "BenchComposite.h"
#include "BenchRender.h"
#include "media/Direct3DService.h"
#include "objects/FigureLoad.h"
#include "objects/ImageLoad.h"
#include "objects/ParticleOutput.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t width = 1920, height = 1080;
constexpr int32_t side = 32;
constexpr int32_t particleFrame = 600; // 20 s at 30 fps
constexpr int particles = 10000;
constexpr int passes = 5;

enum class Kind { Picture, Figure, Particles };

// The scene's one object: the picture file, or the square figure drawn once or as particles.
void build(Edit::Scene& scene, Kind kind, const std::filesystem::path& square) {
    scene.clearLayers();
    if (kind == Kind::Picture) {
        auto picture = std::make_shared<Effect::ImageLoad>();
        picture->file.path = square.u16string();
        Bench::placeObject(scene, 0, particleFrame + 10, {picture, Bench::videoOutput()});
    } else {
        auto figure = std::make_shared<Effect::FigureLoad>();
        figure->figure.value = 2; // a square
        figure->size.storeValue(side, 0);
        std::shared_ptr<Effect::EffectBase> output = Bench::videoOutput();
        if (kind == Kind::Particles) {
            auto emitter = std::make_shared<Effect::ParticleOutput>();
            emitter->rate.storeValue(500, 0);
            output = emitter;
        }
        Bench::placeObject(scene, 0, particleFrame + 10, {figure, output});
    }
    scene.updateLayerObjects();
}

// The kinds measured in turn, so that the machine's load falls on all alike; medians in milliseconds.
std::vector<double> measure(Render::RenderVideoWorker& worker, Edit::Scene& scene,
                            const std::filesystem::path& square) {
    const Kind kinds[] = {Kind::Picture, Kind::Figure, Kind::Particles};
    std::vector<std::vector<double>> times(3);
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t k = 0; k < 3; ++k) {
            build(scene, kinds[k], square);
            Bench::renderFrames(worker, particleFrame, 1, 1);
            const auto start = Clock::now();
            Bench::renderFrames(worker, particleFrame, 1, 1);
            times[k].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    return {Bench::median(times[0]), Bench::median(times[1]), Bench::median(times[2])};
}

} // namespace

int main() {
    Bench::Services services("zelto-scene3d-bench");
    const std::filesystem::path square = services.folder / "square.png";
    const std::vector<uint8_t> white(size_t(side) * side * 4, 255);
    services.images.saveToFile(square.u16string(), white.data(), side, side, side * 4,
                               Media::ImagePixelFormat::Pbgra32, Media::ImageContainer::Png, std::nullopt);

    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.width = width;
    scene.height = height;
    scene.videoRate = 30;
    scene.videoScale = 1;
    Render::RenderVideoWorker worker(edit, services.direct3d, services.settings, services.options.file,
                                     services.style.file);

    std::printf("Scene 3D benchmark on %s, %dx%d export frames with read-back, median of %d\n",
                services.direct3d.device->info().name.c_str(), width, height, passes);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());
    const std::vector<double> t = measure(worker, scene, square);
    std::printf("  %-36s %8.2f ms  1.00x\n", "picture file 32x32", t[0]);
    std::printf("  %-36s %8.2f ms  %5.2fx\n", "figure 32x32, standard output", t[1], t[1] / t[0]);
    std::printf("  %-36s %8.2f ms  %5.2fx  %6.2f M particles/s of the frame\n",
                "10000 particles of the figure", t[2], t[2] / t[0], particles / t[2] / 1000);
    std::printf("  particles beyond the single figure   %8.2f ms         %6.2f M particles/s\n", t[2] - t[1],
                particles / std::max(t[2] - t[1], 1e-3) / 1000);
    std::printf("  load average %.1f after\n", Bench::loadAverage());
    std::filesystem::remove_all(services.folder);
    return 0;
}
