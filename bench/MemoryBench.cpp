// A realistic project exported three times in one process, as a user exports it again after small edits:
// the peak resident memory of each export, what stays resident after it and the heap in use. The project,
// made here, is a 1280 × 720 scene of 12 layers: a background; two H.264 AVI movies with sound (made by the
// ffmpeg program) crossing over; a picture with a blur whose range moves while its size follows, a colour
// turn, a rotation and a clipping; a chroma-keyed picture on a linear path; a group control turning the
// next two layers, a bordered title with a colour tag and a glowing turning star with a Lua effect (a
// script file of the script folder that sways and softens it) and a filter plug-in (the SDK's invert
// filter); a masked photo; a scene object showing a second scene that holds the first movie, the picture
// and a Lua object loading that picture's layer; a camera control with a directional light over a turning
// model textured with the picture. Each export writes every frame and its sound through the render
// workers, the read-ahead and the AVI writer into the same file, as the editor's export does. The aim:
// flat across the exports, under 1.5 GB. A first argument sets the frames (601 by default); "--threads N"
// and "--devices N" set the lanes and the devices they share out; "--caches MB" sets the picture and
// texture caches as the cache size dialog does (the movies' frames fill the picture cache to its size).
#include "BenchComposite.h"
#include "BenchExport.h"
#include "BenchModel.h"
#include "BenchMovie.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"
#include "effect/MovementLookup.h"
#include "filters/BlurFilters.h"
#include "filters/ClipFilters.h"
#include "filters/ColorFilters.h"
#include "filters/ColorKeys.h"
#include "filters/DecorationFilters.h"
#include "filters/LightFilters.h"
#include "filters/MaskFilter.h"
#include "objects/BuiltinEffects.h"
#include "objects/CameraControl.h"
#include "objects/CameraEffects.h"
#include "objects/GroupControl.h"
#include "objects/ModelLoad.h"
#include "objects/MovieLoad.h"
#include "objects/SceneLoad.h"
#include "objects/ShapeFileHost.h"
#include "plugin/FilterPlugin.h"
#include "plugin/InputPluginService.h"
#include "script/ScriptPluginService.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int32_t width = 1280, height = 720;
constexpr int32_t innerWidth = 640, innerHeight = 360;
constexpr int32_t innerScene = 1;
constexpr int exports = 3;
constexpr double aimMegabytes = 1536;

double residentMegabytes() {
    return Bench::statusMegabytes("VmRSS:");
}

// What the heap hands out, the driver's device memory included.
double heapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1 << 20);
}

template <typename T> std::shared_ptr<T> made() {
    auto effect = std::make_shared<T>();
    effect->createCommonResource();
    return effect;
}

void moveLinearly(Effect::EffectItemNumber& item, double from, double to) {
    item.setMovement(Effect::MovementLookup::current().findMovement(u"直線移動"));
    item.values.resize(2);
    item.storeValue(from, 0);
    item.storeValue(to, 1);
}

// A picture with a green band across its middle, for the chroma key.
std::filesystem::path writeKeyedPicture(Bench::Services& services) {
    std::vector<uint8_t> pixels = services.pixels;
    for (int32_t y = Bench::pictureHeight / 3; y < Bench::pictureHeight * 2 / 3; ++y)
        for (int32_t x = 0; x < Bench::pictureWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * Bench::pictureWidth + size_t(x)) * 4];
            p[0] = 0, p[1] = 255, p[2] = 0;
        }
    const auto path = services.folder / "keyed.png";
    services.images.saveToFile(path.u16string(), pixels.data(), Bench::pictureWidth, Bench::pictureHeight,
                               Bench::pictureWidth * 4, Media::ImagePixelFormat::Pbgra32,
                               Media::ImageContainer::Png, std::nullopt);
    return path;
}

// The script files a user keeps in the script folder: an effect that sways its object and softens it,
// and an object that shows the picture of layer 2.
void writeScripts() {
    const std::filesystem::path folder = System::FileName::expandToString(u"%Script%");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "揺れ.anm2") << "--track0:振れ幅,0,100,20\n"
                                           "obj.ox = obj.ox + math.sin(obj.time * 4) * obj.track0\n"
                                           "obj.effect(\"ぼかし\", \"範囲\", 2)\n";
    std::ofstream(folder / "レイヤー読込.obj2") << "obj.load(\"layer\", 2)\n";
}

// The model, its material library and its texture, the picture.
std::filesystem::path writeModel(Bench::Services& services) {
    const std::filesystem::path model = services.folder / "sheet.obj";
    Bench::writeSheetModel(model, {60, 40, 3, 2, "picture"});
    std::ofstream(services.folder / "picture.mtl") << "newmtl picture\nKd 1 1 1\nmap_Kd picture.png\n";
    return model;
}

// Every script file is trusted, as after the user's yes.
class TrustEveryFile : public Effect::ScriptFileTrust {
public:
    bool confirmFileTrust(const std::u16string&, const std::u16string&) override { return true; }

private:
    System::Provider<Effect::ScriptFileTrust> provider_{*this};
};

Edit::ObjectHandle place(Edit::Scene& scene, int32_t layer, int32_t first, int32_t last,
                         Edit::EffectList effects) {
    const Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene, layer, first, last);
    object->effects = std::move(effects);
    return object;
}

std::shared_ptr<Effect::MovieLoad> movie(const std::filesystem::path& path) {
    auto load = std::make_shared<Effect::MovieLoad>();
    load->file.path = path.u16string();
    load->hasAudio.value = 1; // as opening a movie with sound sets it
    return load;
}

std::shared_ptr<Effect::ImageLoad> picture(const std::filesystem::path& path) {
    auto load = std::make_shared<Effect::ImageLoad>();
    load->file.path = path.u16string();
    return load;
}

// The second scene: a movie, a picture and a Lua object loading the picture's layer.
void buildInnerScene(Edit::Scene& scene, const Effect::EffectService& registry,
                     const std::filesystem::path& movieFile, const std::filesystem::path& pictureFile,
                     int32_t last) {
    scene.width = innerWidth;
    scene.height = innerHeight;
    scene.videoRate = 30;
    scene.videoScale = 1;
    scene.lastFrame = last;
    auto shown = Bench::videoOutput();
    shown->zoom.storeValue(50, 0);
    place(scene, 0, 0, last, {movie(movieFile), shown});
    auto still = Bench::videoOutput();
    still->zoom.storeValue(30, 0);
    still->x.storeValue(-150, 0);
    place(scene, 1, 0, last, {picture(pictureFile), still});
    auto copy = Bench::videoOutput();
    copy->zoom.storeValue(50, 0);
    moveLinearly(copy->x, 0, 200);
    place(scene, 2, 0, last, {registry.createEffect(u"レイヤー読込"), copy});
    scene.updateLayerObjects();
}

struct Inputs {
    std::filesystem::path movieA, movieB, picture, keyed, model;
    std::shared_ptr<Plugin::FilterPlugin> filter;
};

void buildProject(Edit::Scene& scene, const Effect::EffectService& registry, const Inputs& in,
                  int32_t frames) {
    const int32_t last = frames - 1, middle = frames / 2, cross = 30;
    auto background = std::make_shared<Effect::FigureLoad>();
    background->figure.value = 0; // "背景"
    place(scene, 0, 0, last, {background, Bench::videoOutput()});

    place(scene, 1, 0, middle + cross, {movie(in.movieA), Bench::videoOutput()});
    auto fading = Bench::videoOutput();
    moveLinearly(fading->transparency, 100, 0);
    place(scene, 2, middle, last, {movie(in.movieB), fading});

    auto blur = made<Effect::BokashiFilter>();
    moveLinearly(blur->range, 0, 30);
    auto hue = made<Effect::ColorFilter>();
    hue->hue.storeValue(60, 0);
    auto clip = made<Effect::ClipFilter>();
    clip->top.storeValue(40, 0);
    clip->left.storeValue(80, 0);
    auto turned = Bench::videoOutput();
    turned->zoom.storeValue(40, 0);
    turned->x.storeValue(-350, 0);
    moveLinearly(turned->angleZ, 0, 90);
    place(scene, 3, 0, last, {picture(in.picture), turned, blur, hue, clip});

    auto key = made<Effect::ChromaKeyFilter>();
    key->keyColor.unset = false;
    key->keyColor.red = 0, key->keyColor.green = 255, key->keyColor.blue = 0;
    auto path = Bench::videoOutput();
    path->zoom.storeValue(30, 0);
    moveLinearly(path->x, -500, 500);
    moveLinearly(path->y, 250, -250);
    place(scene, 4, 0, last, {picture(in.keyed), path, key});

    auto group = made<Effect::GroupControl>();
    group->layers.value = 2;
    moveLinearly(group->angleZ, -10, 10);
    place(scene, 5, 0, last, {group})->isControl = true;

    auto title = std::make_shared<Effect::TextInput>();
    title->text.text = u"Zelto <#ff8000>Sablo";
    title->size.storeValue(72, 0);
    title->decoration.value = 3; // "縁取り文字"
    auto titleOut = Bench::videoOutput();
    titleOut->y.storeValue(-250, 0);
    place(scene, 6, 0, last, {title, titleOut, made<Effect::BorderFilter>()});

    auto star = std::make_shared<Effect::FigureLoad>();
    star->figure.value = 6; // "星型"
    star->size.storeValue(200, 0);
    auto starOut = Bench::videoOutput();
    starOut->x.storeValue(420, 0);
    moveLinearly(starOut->angleZ, 0, 720);
    place(scene, 7, 0, last,
          {star, starOut, made<Effect::GlowFilter>(), registry.createEffect(u"揺れ"),
           std::make_shared<Plugin::FilterPluginEffect>(in.filter)});

    auto mask = made<Effect::MaskFilter>();
    moveLinearly(mask->size, 200, 600);
    mask->blur.storeValue(20, 0);
    auto photoOut = Bench::videoOutput();
    photoOut->zoom.storeValue(50, 0);
    photoOut->y.storeValue(200, 0);
    place(scene, 8, 0, last, {picture(in.picture), photoOut, mask});

    auto inner = made<Effect::SceneLoad>();
    inner->scene.value = innerScene;
    auto innerOut = Bench::videoOutput();
    innerOut->zoom.storeValue(60, 0);
    innerOut->x.storeValue(380, 0);
    innerOut->y.storeValue(180, 0);
    place(scene, 9, 0, last, {inner, innerOut});

    auto camera = made<Effect::CameraControl>();
    auto light = made<Effect::CameraLight>();
    light->latitude.storeValue(30, 0);
    light->longitude.storeValue(20, 0);
    place(scene, 10, 0, last, {camera, light})->isControl = true;
    auto modelOut = Bench::videoOutput();
    modelOut->x.storeValue(-450, 0);
    modelOut->y.storeValue(200, 0);
    moveLinearly(modelOut->angleY, -40, 40);
    auto model = std::make_shared<Effect::ModelLoad>();
    model->file.path = in.model.u16string();
    place(scene, 11, 0, last, {model, modelOut});
    scene.updateLayerObjects();
}

} // namespace

// The picture and texture caches' megabytes of "--caches MB"; the defaults without it.
Cache::CacheSizes cacheSizes(int argc, char** argv) {
    Cache::CacheSizes sizes;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--caches")
            sizes.image = sizes.vram = std::atoi(argv[i + 1]);
    return sizes;
}

int main(int argc, char** argv) {
    const int32_t frames = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 601;
    const Bench::Arguments arguments(argc, argv);
    Bench::Services services("zelto-memory-bench");
    const Cache::CacheSizes caches = cacheSizes(argc, argv);
    services.caches.setCacheSizes(caches);
    const std::filesystem::path& folder = services.folder;
    Plugin::InputPluginService input(services.settings);
    Plugin::ScriptPluginService languages;
    Effect::ShapeFileHost shapes;
    TrustEveryFile trust;
    writeScripts();
    Effect::EffectService registry(Effect::registerEffectsWithScripts);
    Inputs in{folder / "a.avi",
              folder / "b.avi",
              services.picture(),
              writeKeyedPicture(services),
              writeModel(services),
              std::make_shared<Plugin::FilterPlugin>(System::toWideString(ZELTO_BENCH_FILTER))};
    // H.264 movies with sound, as the AVI reader reads them.
    const Bench::MovieCodec& codec = Bench::movieCodecs[0];
    if (!Bench::makeMovie(in.movieA.string(), codec, frames, 30, width, height, 440) ||
        !Bench::makeMovie(in.movieB.string(), codec, frames, 30, width, height, 660)) {
        std::printf("Memory benchmark: the ffmpeg program could not make the movies\n");
        return 1;
    }
    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.width = width;
    scene.height = height;
    scene.videoRate = 30;
    scene.videoScale = 1;
    scene.lastFrame = frames - 1;
    buildInnerScene(*edit.project.findOrCreateScene(innerScene), registry, in.movieA, in.picture, frames - 1);
    buildProject(scene, registry, in, frames);
    std::printf("Memory benchmark: a %dx%d project of 12 layers, %d frames, exported %d times with sound\n",
                width, height, frames, exports);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());

    Bench::AviExport<> exporter(services, edit, {uint32_t(width), uint32_t(height), 30, 1, 48000, frames - 1},
                                arguments.threads, arguments.devices, folder / "export.avi");
    std::printf("  %u frame lanes on %u devices; picture cache %d MB, texture cache %d MB; resident at the "
                "start %.0f MB\n",
                exporter.worker().frameThreads(), exporter.worker().frameDevices(), caches.image, caches.vram,
                residentMegabytes());
    double firstPeak = 0, peak = 0;
    for (int run = 0; run < exports; ++run) {
        Bench::PeakMemory::restart();
        const auto start = std::chrono::steady_clock::now();
        exporter.save();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const double exportPeak = Bench::PeakMemory::megabytes();
        std::printf("  export %d: peak %.0f MB, resident after %.0f MB, heap in use %.0f MB (%.0f MB file), "
                    "%.1f s, %.1f frames/s\n",
                    run + 1, exportPeak, residentMegabytes(), heapMegabytes(),
                    double(std::filesystem::file_size(exporter.file())) / 1e6, took.count(),
                    frames / took.count());
        if (run == 0)
            firstPeak = exportPeak;
        peak = std::max(peak, exportPeak);
    }
    // Each device compiles its own copy of these.
    std::printf("  pipelines kept on the first device: %zu\n", services.direct3d.device->cachedPipelines());
    std::printf("  aims: flat across the exports, under %.0f MB\n", aimMegabytes);
    std::printf("  load average %.1f after\n", Bench::loadAverage());
    Bench::summary("peak memory over three exports, MB / first", peak, "first export", firstPeak);
    Bench::summary("peak memory over three exports, MB / aim", peak, "aim", aimMegabytes);
    std::filesystem::remove_all(folder);
    return 0;
}
