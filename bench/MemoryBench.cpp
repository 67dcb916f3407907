// A realistic project exported three times in one process, as a user exports it again after small edits:
// the peak resident memory of each export and what stays resident after it. The project is made here: a
// 1280 × 720 scene of two movies with sound crossing over (made by the ffmpeg program), a picture with a
// blur whose range moves while its size follows, a colour turn, a rotation and a clipping, a chroma-keyed
// picture on a linear path, a bordered title with a colour tag, a glowing turning star and a masked photo.
// Each export renders every frame as an export does and reads it back. The aim: flat across the exports,
// under 1.5 GB. An argument sets the frames (601 by default).
#include "BenchComposite.h"
#include "BenchRender.h"
#include "effect/MovementLookup.h"
#include "filters/BlurFilters.h"
#include "filters/ClipFilters.h"
#include "filters/ColorFilters.h"
#include "filters/ColorKeys.h"
#include "filters/DecorationFilters.h"
#include "filters/LightFilters.h"
#include "filters/MaskFilter.h"
#include "objects/MovieLoad.h"
#include "plugin/InputPluginService.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int32_t width = 1280, height = 720;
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

// A 1280 × 720 movie of the moving test pattern with a tone, `frames` long at 30 per second.
bool makeMovie(const std::filesystem::path& path, int32_t frames, int tone) {
    const std::string command =
        "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=1280x720:r=30 -f lavfi -i "
        "sine=frequency=" +
        std::to_string(tone) + ":sample_rate=48000 -frames:v " + std::to_string(frames) +
        " -shortest -c:v libx264 -pix_fmt yuv420p -c:a aac '" + path.string() + "'";
    return std::system(command.c_str()) == 0;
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

void place(Edit::Scene& scene, int32_t layer, int32_t first, int32_t last, Edit::EffectList effects) {
    const Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene, layer, first, last);
    object->effects = std::move(effects);
}

void buildProject(Edit::Scene& scene, Bench::Services& services, const std::filesystem::path& movieA,
                  const std::filesystem::path& movieB, int32_t frames) {
    const int32_t last = frames - 1, middle = frames / 2, cross = 30;
    const std::u16string picture = services.picture().u16string();
    auto background = std::make_shared<Effect::FigureLoad>();
    background->figure.value = 0; // "背景"
    place(scene, 0, 0, last, {background, Bench::videoOutput()});

    auto first = std::make_shared<Effect::MovieLoad>();
    first->file.path = movieA.u16string();
    place(scene, 1, 0, middle + cross, {first, Bench::videoOutput()});
    auto second = std::make_shared<Effect::MovieLoad>();
    second->file.path = movieB.u16string();
    auto fading = Bench::videoOutput();
    moveLinearly(fading->transparency, 100, 0);
    place(scene, 2, middle, last, {second, fading});

    auto blurred = std::make_shared<Effect::ImageLoad>();
    blurred->file.path = picture;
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
    place(scene, 3, 0, last, {blurred, turned, blur, hue, clip});

    auto keyedPicture = std::make_shared<Effect::ImageLoad>();
    keyedPicture->file.path = writeKeyedPicture(services).u16string();
    auto key = made<Effect::ChromaKeyFilter>();
    key->keyColor.unset = false;
    key->keyColor.red = 0, key->keyColor.green = 255, key->keyColor.blue = 0;
    auto path = Bench::videoOutput();
    path->zoom.storeValue(30, 0);
    moveLinearly(path->x, -500, 500);
    moveLinearly(path->y, 250, -250);
    place(scene, 4, 0, last, {keyedPicture, path, key});

    auto title = std::make_shared<Effect::TextInput>();
    title->text.text = u"Zelto <#ff8000>Sablo";
    title->size.storeValue(72, 0);
    title->decoration.value = 3; // "縁取り文字"
    auto titleOut = Bench::videoOutput();
    titleOut->y.storeValue(-250, 0);
    place(scene, 5, 0, last, {title, titleOut, made<Effect::BorderFilter>()});

    auto star = std::make_shared<Effect::FigureLoad>();
    star->figure.value = 6; // "星型"
    star->size.storeValue(200, 0);
    auto starOut = Bench::videoOutput();
    starOut->x.storeValue(420, 0);
    moveLinearly(starOut->angleZ, 0, 720);
    place(scene, 6, 0, last, {star, starOut, made<Effect::GlowFilter>()});

    auto photo = std::make_shared<Effect::ImageLoad>();
    photo->file.path = picture;
    auto mask = made<Effect::MaskFilter>();
    moveLinearly(mask->size, 200, 600);
    mask->blur.storeValue(20, 0);
    auto photoOut = Bench::videoOutput();
    photoOut->zoom.storeValue(50, 0);
    photoOut->y.storeValue(200, 0);
    place(scene, 7, 0, last, {photo, photoOut, mask});
    scene.updateLayerObjects();
}

} // namespace

int main(int argc, char** argv) {
    const int32_t frames = argc > 1 ? std::atoi(argv[1]) : 601;
    Bench::Services services("zelto-memory-bench");
    const std::filesystem::path& folder = services.folder;
    Plugin::InputPluginService input(services.settings);
    const auto movieA = folder / "a.mp4", movieB = folder / "b.mp4";
    if (!makeMovie(movieA, frames, 440) || !makeMovie(movieB, frames, 660)) {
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
    buildProject(scene, services, movieA, movieB, frames);
    std::printf("Memory benchmark: a %dx%d project of 8 layers, %d frames, exported %d times\n", width,
                height, frames, exports);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());

    Render::RenderVideoWorker worker(edit, services.direct3d, services.settings, services.options.file,
                                     services.style.file);
    const double opened = residentMegabytes();
    std::printf("  %u frame lanes on %u devices; resident at the start %.0f MB\n", worker.frameThreads(),
                worker.frameDevices(), opened);
    double firstPeak = 0, peak = 0;
    for (int run = 0; run < exports; ++run) {
        Bench::PeakMemory::restart();
        Bench::renderFrames(worker, 0, frames, 2 * worker.frameThreads());
        const double exportPeak = Bench::PeakMemory::megabytes();
        std::printf("  export %d: peak %.0f MB, resident after %.0f MB, heap in use %.0f MB\n", run + 1,
                    exportPeak, residentMegabytes(), heapMegabytes());
        if (run == 0)
            firstPeak = exportPeak;
        peak = std::max(peak, exportPeak);
    }
    std::printf("  aims: flat across the exports, under %.0f MB\n", aimMegabytes);
    Bench::summary("peak memory over three exports, MB / first", peak, "first export", firstPeak);
    Bench::summary("peak memory over three exports, MB / aim", peak, "aim", aimMegabytes);
    std::filesystem::remove_all(folder);
    return 0;
}
