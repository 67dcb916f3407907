// The reference composite at full HD through the video render worker: a "背景" figure, a 1280 × 720
// picture at zoom 120, turned 15°, 20 % transparent, blurred at range 10, and the title "Zelto" at size 96
// with an outline. 300 export frames with read-back; the objects' times are the differences between the
// scene built up one object at a time. When the ffmpeg program is installed, its frame rate doing the
// picture part is printed beside; likewise melt's.
#include "BenchClock.h"
#include "BenchComposite.h"
#include "BenchRender.h"
#include "core/IniFile.h"
#include "filters/BlurFilters.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "objects/FigureLoad.h"
#include "objects/ImageLoad.h"
#include "objects/OutputEffects.h"
#include "objects/TextInput.h"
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
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t width = 1920, height = 1080;
constexpr int frames = 300;
constexpr int inFlight = 4;

void place(Edit::Scene& scene, int32_t layer, Edit::EffectList effects) {
    Bench::placeObject(scene, layer, frames + 10, std::move(effects));
}

// The first `objects` of background, picture and title.
void buildComposite(Edit::Scene& scene, const std::u16string& picturePath, int objects) {
    scene.clearLayers();
    auto background = std::make_shared<Effect::FigureLoad>();
    background->figure.value = 0; // "背景"
    background->color.red = 0x20;
    background->color.green = 0x20;
    background->color.blue = 0x40;
    place(scene, 0, {background, Bench::videoOutput()});
    if (objects > 1) {
        auto picture = std::make_shared<Effect::ImageLoad>();
        picture->file.path = picturePath;
        auto blur = std::make_shared<Effect::BokashiFilter>();
        blur->createCommonResource();
        blur->range.storeValue(10, 0);
        auto shown = Bench::videoOutput();
        shown->x.storeValue(100, 0);
        shown->y.storeValue(100, 0);
        shown->zoom.storeValue(120, 0);
        shown->angleZ.storeValue(15, 0);
        shown->transparency.storeValue(20, 0);
        place(scene, 1, {picture, shown, blur});
    }
    if (objects > 2) {
        auto title = std::make_shared<Effect::TextInput>();
        title->text.text = u"Zelto";
        title->size.storeValue(96, 0);
        title->decoration.value = 3; // "縁取り文字"
        place(scene, 2, {title, Bench::videoOutput()});
    }
    scene.updateLayerObjects();
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Frames per second of a shell command that renders `frames` frames; 0 when it fails.
double commandRate(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        return 0;
    return frames / seconds(Clock::now() - start);
}

// The picture part: scaled to 1536 × 864, blurred, turned 15° onto the grown canvas, at alpha 0.8, laid at
// the centre + 100 px on the background colour.
std::string ffmpegCommand(const std::string& picture) {
    return "ffmpeg -v error -nostdin -f lavfi -i color=c=0x202040:s=1920x1080:r=30 -loop 1 -framerate 30 -i "
           "'" +
           picture +
           "' -filter_complex \"[1:v]scale=1536:864,gblur=sigma=10,format=rgba,"
           "rotate=15*PI/180:ow=rotw(15*PI/180):oh=roth(15*PI/180):c=none,colorchannelmixer=aa=0.8[p];"
           "[0:v][p]overlay=x=(W-w)/2+100:y=(H-h)/2+100\" -frames:v " +
           std::to_string(frames) + " -f null -";
}

std::string meltCommand(const std::string& picture) {
    return "melt -quiet -profile atsc_1080p_30 color:0xff202040 out=" + std::to_string(frames - 1) +
           " -track '" + picture + "' out=" + std::to_string(frames - 1) +
           " -attach-clip box_blur hradius=10 vradius=10 -transition qtblend a_track=0 b_track=1 "
           "rect='292 208 1536 864 0.8' rotation=15 -consumer null real_time=-8 >/dev/null 2>&1";
}

} // namespace

int main() {
    Bench::Services services("zelto-composite-bench");
    System::IniFile& settings = services.settings;
    System::IniFile& options = services.options.file;
    System::IniFile& style = services.style.file;
    Media::Direct3DService& service = services.direct3d;
    Cache::CacheService& caches = services.caches;
    const std::filesystem::path& folder = services.folder;
    const std::filesystem::path path = services.picture();

    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.width = width;
    scene.height = height;
    scene.videoRate = 30;
    scene.videoScale = 1;
    Render::RenderVideoWorker worker(edit, service, settings, options, style);

    std::printf("Composite benchmark on %s, %dx%d, %d export frames with read-back\n",
                service.device->info().name.c_str(), width, height, frames);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());
    const char* names[] = {"背景 figure", "picture (blur, zoom, turn, alpha)", "title (outlined text)"};
    double previous = 0;
    for (int objects = 1; objects <= 3; ++objects) {
        buildComposite(scene, path.u16string(), objects);
        Bench::renderFrames(worker, 0, 1, inFlight);
        const auto start = Clock::now();
        Bench::renderFrames(worker, 1, frames, inFlight);
        const double frameTime = 1000 * seconds(Clock::now() - start) / frames;
        std::printf("  + %-36s %7.2f ms/frame (object %6.2f ms)  %6.1f fps\n", names[objects - 1], frameTime,
                    frameTime - previous, 1000 / frameTime);
        previous = frameTime;
    }
    std::printf("  picture decoded %llu time(s), uploaded %llu time(s) over %d frames\n",
                static_cast<unsigned long long>(caches.imageCache().decodeCount()),
                static_cast<unsigned long long>(caches.vramCache().uploadCount()), 2 * (frames + 1));

    for (const auto& [program, command] :
         {std::pair{"ffmpeg", ffmpegCommand(path.string())}, std::pair{"melt", meltCommand(path.string())}}) {
        if (!Bench::installed(program)) {
            std::printf("  %s: not installed\n", program);
            continue;
        }
        const double rate = commandRate(command);
        if (rate == 0)
            std::printf("  %s: the command failed\n", program);
        else
            std::printf("  %s, picture part                        %6.1f fps\n", program, rate);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
