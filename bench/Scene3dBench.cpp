// Full HD export frames with read-back through the video render worker, median of 5.
// Particles: 10,000 live particles (出力頻度 500, 20 s after the start) of a 32 × 32 square figure, as a
// ratio to the same frame with a plain 32 × 32 picture file drawn once by the standard output; the
// particles per second of the frame.
// Model: a 100,000-triangle model under a camera and three shadow-casting lights, as a ratio to the same
// frame with a picture file of the model's size on the screen; then the passes of the model frame one by
// one, each waited for on the device.
#include "BenchClock.h"
#include "BenchComposite.h"
#include "BenchModel.h"
#include "BenchRender.h"
#include "media/CacheBuffers.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/VertexList.h"
#include "objects/CameraControl.h"
#include "objects/CameraEffects.h"
#include "objects/FigureLoad.h"
#include "objects/ImageLoad.h"
#include "objects/ModelLoad.h"
#include "objects/ParticleOutput.h"
#include "objects/ShapeFileHost.h"
#include "render/ObjectPasses.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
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

// The particle output's own work in the particle frame, without drawing (a transparent view draws
// nothing): every emission computed, kept and tested for the view. Free of the device's noise.
double emissionMilliseconds(Edit::Scene& scene) {
    Effect::ParticleOutput emitter;
    emitter.rate.storeValue(500, 0);
    Media::RenderBuffer frame;
    frame.width = width;
    frame.height = height;
    Media::RenderBuffer image;
    image.width = image.height = side;
    return Bench::medianMilliseconds(
        [&] {
            Render::RenderObject render;
            render.scene = &scene;
            render.frame = particleFrame;
            render.time = particleFrame;
            render.objectFrames = {0, particleFrame + 10, {}};
            render.view.alpha = 0;
            render.view.frame = &frame;
            emitter.outputVideo(render, frame, &image);
        },
        4 * passes + 1);
}

// The model: a wavy sheet of 250 × 200 quads, 100,000 triangles, 10 × 8 units (1000 × 800 pixels at the
// camera's default distance), facing the camera.
constexpr int modelColumns = 250, modelRows = 200;
constexpr int triangles = 2 * modelColumns * modelRows;
constexpr double modelWidth = 10, modelHeight = 8;
constexpr int32_t modelPixelsX = 1000, modelPixelsY = 800;

double waitedMilliseconds(Gpu::Context& context, const std::function<void()>& work) {
    context.finish();
    const auto start = Clock::now();
    work();
    context.finish();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What one instrumented model frame spent, in milliseconds.
struct PassTimes {
    double shadowMaps = 0, litDraw = 0, cameraFinish = 0, readBack = 0, frame = 0, rest = 0;
};

// The model part's list, each draw waited for on the device: the shadow pass draws without normals, the
// lit pass with them. Runs on the worker thread under its draw scope.
class TimedList final : public Media::VertexList {
public:
    TimedList(std::shared_ptr<Media::VertexList> inner, Gpu::Context& context, PassTimes& times)
        : inner_(std::move(inner)), context_(context), times_(times) {}

    void draw() const override {
        times_.shadowMaps += waitedMilliseconds(context_, [this] { inner_->draw(); });
    }
    void drawWithNormal() const override {
        times_.litDraw += waitedMilliseconds(context_, [this] { inner_->drawWithNormal(); });
    }
    void bindFlatShader() const override { inner_->bindFlatShader(); }
    void bindDepthShader() const override { inner_->bindDepthShader(); }
    void bindLitShader() const override { inner_->bindLitShader(); }
    void bindShadowShader() const override { inner_->bindShadowShader(); }
    std::shared_ptr<Media::VertexList> makeEmpty() const override { return inner_->makeEmpty(); }
    bool empty() const override { return inner_->empty(); }
    size_t size() const override { return inner_->size(); }
    void reserve(size_t more) override { inner_->reserve(more); }
    void appendTransformed(const std::shared_ptr<Media::VertexList>& source, const Media::Matrix4& matrix,
                           float alphaFactor) override {
        inner_->appendTransformed(source, matrix, alphaFactor);
    }
    Media::PackedVertices pack() const override { return inner_->pack(); }
    Media::PackedVertices packWithNormal() const override { return inner_->packWithNormal(); }

    const std::shared_ptr<Media::VertexList>& inner() const { return inner_; }

private:
    std::shared_ptr<Media::VertexList> inner_;
    Gpu::Context& context_;
    PassTimes& times_;
};

// The camera whose finish (the lighting pass and the transparent layer's composite) is waited for.
class TimedCamera final : public Effect::CameraControl {
public:
    void controlVideo(Render::RenderObject& render) override {
        if (!times || !render.view.camera) {
            CameraControl::controlVideo(render);
            return;
        }
        Media::Direct3DService::DrawScope scope(*context);
        times->cameraFinish +=
            waitedMilliseconds(*context->context, [&] { CameraControl::controlVideo(render); });
    }

    Media::Direct3DService* context = nullptr;
    PassTimes* times = nullptr; // null: not timed
};

// The camera on layer 0 with three shadow-casting lights, and on layer 1 the model or a picture of the
// model's size on the screen.
std::shared_ptr<TimedCamera> buildScene(Edit::Scene& scene, const std::filesystem::path& model,
                                        const std::filesystem::path& picture, bool withModel) {
    scene.clearLayers();
    auto camera = std::make_shared<TimedCamera>();
    camera->initializeItems();
    camera->createCommonResource();
    Edit::EffectList controls{camera};
    const double directions[3][2] = {{30, 20}, {-20, -35}, {45, 60}};
    for (const auto& direction : directions) {
        auto light = std::make_shared<Effect::CameraLight>();
        light->initializeItems();
        light->latitude.storeValue(direction[0], 0);
        light->longitude.storeValue(direction[1], 0);
        light->brightness.storeValue(40, 0);
        light->shadowRange.value = 2000;
        controls.push_back(light);
    }
    const Edit::ObjectHandle control = Edit::LayerObjectManager::addObject(scene, 0, 0, particleFrame + 10);
    control->effects = std::move(controls);
    control->isControl = true;
    if (withModel) {
        auto object = std::make_shared<Effect::ModelLoad>();
        object->file.path = model.u16string();
        Bench::placeObject(scene, 1, particleFrame + 10, {object, Bench::videoOutput()});
    } else {
        auto object = std::make_shared<Effect::ImageLoad>();
        object->file.path = picture.u16string();
        Bench::placeObject(scene, 1, particleFrame + 10, {object, Bench::videoOutput()});
    }
    scene.updateLayerObjects();
    return camera;
}

double renderMilliseconds(Render::RenderVideoWorker& worker, int32_t frame) {
    const auto start = Clock::now();
    Bench::renderFrames(worker, frame, 1, 1);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The model frame and the picture frame in turn, medians in milliseconds.
std::array<double, 2> measureScene(Render::RenderVideoWorker& worker, Edit::Scene& scene,
                                   const std::filesystem::path& model, const std::filesystem::path& picture) {
    std::array<std::vector<double>, 2> times;
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t k = 0; k < 2; ++k) {
            buildScene(scene, model, picture, k == 0);
            Bench::renderFrames(worker, 0, 1, 1);
            times[k].push_back(renderMilliseconds(worker, 0));
        }
    }
    return {Bench::median(times[0]), Bench::median(times[1])};
}

// The model frame with every pass waited for; the medians of each pass over the runs.
PassTimes measurePasses(Render::RenderVideoWorker& worker, Edit::Scene& scene, Bench::Services& services,
                        const std::filesystem::path& model, const std::filesystem::path& picture) {
    Gpu::Context& context = *services.direct3d.context;
    PassTimes current;
    Cache::ModelCache& models = services.caches.modelCache();
    const Cache::ModelCacheKey key{model.u16string(), 0};
    const std::shared_ptr<Media::ModelBuffer> loaded =
        models.cache().get(key, [&models, key] { models.loadModel(key); });
    if (!loaded)
        return {};
    for (Media::ModelObject& part : loaded->objects)
        part.coloredList = std::make_shared<TimedList>(part.coloredList, context, current);
    std::array<std::vector<double>, 6> runs;
    for (int pass = 0; pass < passes; ++pass) {
        std::shared_ptr<TimedCamera> camera = buildScene(scene, model, picture, true);
        camera->context = &services.direct3d;
        Bench::renderFrames(worker, 0, 1, 1);
        camera->times = &current;
        current = {};
        const auto start = Clock::now();
        auto promise = std::make_shared<std::promise<void>>();
        worker.requestRenderingFrame(
            Render::RenderTaskType::Export, 0,
            [promise, &current](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool) {
                const auto read = Clock::now();
                buffer.readImageBuffer();
                current.readBack = std::chrono::duration<double, std::milli>(Clock::now() - read).count();
                promise->set_value();
            });
        promise->get_future().get();
        current.frame = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        camera->times = nullptr;
        runs[0].push_back(current.shadowMaps);
        runs[1].push_back(current.litDraw);
        runs[2].push_back(current.cameraFinish);
        runs[3].push_back(current.readBack);
        runs[4].push_back(current.frame);
        runs[5].push_back(current.frame - current.shadowMaps - current.litDraw - current.cameraFinish -
                          current.readBack);
    }
    for (Media::ModelObject& part : loaded->objects)
        part.coloredList = static_cast<const TimedList&>(*part.coloredList).inner();
    return {Bench::median(runs[0]), Bench::median(runs[1]), Bench::median(runs[2]),
            Bench::median(runs[3]), Bench::median(runs[4]), Bench::median(runs[5])};
}

// The composite of the transparent layer alone, on a frame of the same size: a full-frame pass whose cost
// does not depend on what was drawn.
double compositeMilliseconds(Bench::Services& services) {
    Media::RenderBuffer frame;
    frame.format = services.direct3d.pixelFormat;
    frame.createTexture2D(width, height);
    Media::Direct3DService::DrawScope scope(services.direct3d);
    Gpu::Context& context = *services.direct3d.context;
    Effect::resolveTransparentLayer(frame);
    return Bench::medianMilliseconds(
        [&] { waitedMilliseconds(context, [&] { Effect::resolveTransparentLayer(frame); }); }, passes);
}

} // namespace

int main(int argc, char** argv) {
    // "particles" or "model" runs that part alone.
    const std::string only = argc > 1 ? argv[1] : "";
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
    if (only != "model") {
        const std::vector<double> t = measure(worker, scene, square);
        std::printf("  %-36s %8.2f ms  1.00x\n", "picture file 32x32", t[0]);
        std::printf("  %-36s %8.2f ms  %5.2fx\n", "figure 32x32, standard output", t[1], t[1] / t[0]);
        std::printf("  %-36s %8.2f ms  %5.2fx  %6.2f M particles/s of the frame\n",
                    "10000 particles of the figure", t[2], t[2] / t[0], particles / t[2] / 1000);
        std::printf("  particles beyond the single figure   %8.2f ms         %6.2f M particles/s\n",
                    t[2] - t[1], particles / std::max(t[2] - t[1], 1e-3) / 1000);
        const double emission = emissionMilliseconds(scene);
        std::printf("  particle emission alone, not drawn   %8.2f ms         %6.2f M particles/s\n", emission,
                    particles / std::max(emission, 1e-3) / 1000);
    }
    if (only != "particles") {
        Effect::ShapeFileHost shapes;
        const std::filesystem::path model = services.folder / "sheet.obj";
        Bench::writeSheetModel(model, {modelColumns, modelRows, modelWidth, modelHeight, {}});
        const std::filesystem::path sheet = services.folder / "sheet.png";
        const std::vector<uint8_t> grey(size_t(modelPixelsX) * modelPixelsY * 4, 160);
        services.images.saveToFile(sheet.u16string(), grey.data(), modelPixelsX, modelPixelsY,
                                   modelPixelsX * 4, Media::ImagePixelFormat::Pbgra32,
                                   Media::ImageContainer::Png, std::nullopt);
        const std::array<double, 2> s = measureScene(worker, scene, model, sheet);
        std::printf("  camera, three shadow-casting lights:\n");
        std::printf("  %-36s %8.2f ms  1.00x\n", "picture file 1000x800", s[1]);
        std::printf("  %-36s %8.2f ms  %5.2fx\n", "model of 100000 triangles", s[0], s[0] / s[1]);
        const PassTimes p = measurePasses(worker, scene, services, model, sheet);
        const double composite = compositeMilliseconds(services);
        std::printf("  model frame pass by pass, each waited for (%.2f ms in all):\n", p.frame);
        std::printf("    %-34s %8.2f ms  %6.2f M triangles/s\n", "shadow maps (3 lights)", p.shadowMaps,
                    3.0 * triangles / std::max(p.shadowMaps, 1e-3) / 1000);
        std::printf("    %-34s %8.2f ms  %6.2f M triangles/s\n", "lit draw", p.litDraw,
                    triangles / std::max(p.litDraw, 1e-3) / 1000);
        std::printf("    %-34s %8.2f ms\n", "lighting", p.cameraFinish - composite);
        std::printf("    %-34s %8.2f ms\n", "composite (alone, same size)", composite);
        std::printf("    %-34s %8.2f ms\n", "read-back", p.readBack);
        std::printf("    %-34s %8.2f ms\n", "the rest of the frame", p.rest);
    }
    std::printf("  load average %.1f after\n", Bench::loadAverage());
    std::filesystem::remove_all(services.folder);
    return 0;
}
