#pragma once

#include "BenchClock.h"
#include "BenchShaders.h"
#include "YuvSections.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "filters/BlurFilters.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "media/ResourceHolder.h"
#include "objects/FigureLoad.h"
#include "objects/ImageLoad.h"
#include "objects/OutputEffects.h"
#include "objects/TextInput.h"
#include "render/CacheService.h"
#include "render/StillImageInput.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// What the composite, export and preview benchmarks share: the services a full HD scene renders with, the
// picture file they show, the objects' output, and the reference composite with the commands that make it
// with the ffmpeg and melt programs.
namespace Bench {

constexpr int32_t pictureWidth = 1280, pictureHeight = 720;

// "--threads N" renders on N frame lanes ("Render.video" "FrameThreads"); "--ours" leaves the other
// programs out.
struct Arguments {
    Arguments(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--threads" && i + 1 < argc)
                threads = std::atoi(argv[++i]);
            else if (argument == "--ours")
                ours = true;
        }
    }
    int threads = 0;
    bool ours = false;
};

// Opaque: red and green ramps across and down, blue in a checkerboard of 8 × 5 cells; premultiplied BGRA.
inline std::vector<uint8_t> picturePixels() {
    std::vector<uint8_t> bgra;
    bgra.reserve(size_t(pictureWidth) * pictureHeight * 4);
    for (int32_t y = 0; y < pictureHeight; ++y) {
        for (int32_t x = 0; x < pictureWidth; ++x) {
            const bool light = (x * 8 / pictureWidth + y * 5 / pictureHeight) % 2 != 0;
            bgra.insert(bgra.end(), {uint8_t(light ? 217 : 38), uint8_t(y * 255 / (pictureHeight - 1)),
                                     uint8_t(x * 255 / (pictureWidth - 1)), 255});
        }
    }
    return bgra;
}

inline std::shared_ptr<Effect::VideoOutput> videoOutput() {
    auto output = std::make_shared<Effect::VideoOutput>();
    output->createCommonResource();
    return output;
}

inline void placeObject(Edit::Scene& scene, int32_t layer, int32_t lastFrame, Edit::EffectList effects) {
    const Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene, layer, 0, lastFrame);
    object->effects = std::move(effects);
}

// The reference composite on a 1920 × 1080 scene, its first `objects` of three from frame 0 to
// `lastFrame`: a "背景" figure; the picture at zoom 120 %, 100 px right and down of the centre, turned 15°,
// 20 % transparent, blurred at range 10; the title "Zelto" at size 96 with an outline.
inline void buildComposite(Edit::Scene& scene, const std::u16string& picturePath, int32_t lastFrame,
                           int objects = 3) {
    scene.clearLayers();
    auto background = std::make_shared<Effect::FigureLoad>();
    background->figure.value = 0; // "背景"
    background->color.red = 0x20;
    background->color.green = 0x20;
    background->color.blue = 0x40;
    placeObject(scene, 0, lastFrame, {background, videoOutput()});
    if (objects > 1) {
        auto picture = std::make_shared<Effect::ImageLoad>();
        picture->file.path = picturePath;
        auto blur = std::make_shared<Effect::BokashiFilter>();
        blur->createCommonResource();
        blur->range.storeValue(10, 0);
        auto shown = videoOutput();
        shown->x.storeValue(100, 0);
        shown->y.storeValue(100, 0);
        shown->zoom.storeValue(120, 0);
        shown->angleZ.storeValue(15, 0);
        shown->transparency.storeValue(20, 0);
        placeObject(scene, 1, lastFrame, {picture, shown, blur});
    }
    if (objects > 2) {
        auto title = std::make_shared<Effect::TextInput>();
        title->text.text = u"Zelto";
        title->size.storeValue(96, 0);
        title->decoration.value = 3; // "縁取り文字"
        placeObject(scene, 2, lastFrame, {title, videoOutput()});
    }
    scene.updateLayerObjects();
}

// The file of the font family the title takes, as fontconfig matches it; empty when there is none.
inline std::string fontFile() {
    const std::string family = System::toUtf8String(Setting::DefaultFamily);
    FILE* pipe = popen(("fc-match -f '%{file}' '" + family + "'").c_str(), "r");
    if (!pipe)
        return {};
    std::array<char, 512> buffer{};
    std::string path;
    while (fgets(buffer.data(), int(buffer.size()), pipe))
        path += buffer.data();
    pclose(pipe);
    return path;
}

// The reference composite by the ffmpeg program: the picture scaled to 1536 × 864, blurred by two box
// passes of radius 6 (a tent of reach 12: range 10 at zoom 120 %), turned 15° onto the grown canvas, at
// alpha 0.8, laid at the centre + 100 px on the background colour, the outlined title in the middle, and
// silence. `output` ends the command: the codecs and the file, or a null output.
inline std::string ffmpegComposite(const std::string& picture, const std::string& font, int frames,
                                   const std::string& output) {
    return "ffmpeg -v error -nostdin -y -f lavfi -i color=c=0x202040:s=1920x1080:r=30 -loop 1 -framerate 30 "
           "-i '" +
           picture +
           "' -f lavfi -i anullsrc=r=48000:cl=stereo -filter_complex \"[1:v]scale=1536:864,format=gbrap,"
           "boxblur=luma_radius=6:luma_power=2,format=rgba,"
           "rotate=15*PI/180:ow=rotw(15*PI/180):oh=roth(15*PI/180):c=none,colorchannelmixer=aa=0.8[p];"
           "[0:v][p]overlay=x=(W-w)/2+100:y=(H-h)/2+100,drawtext=fontfile='" +
           font +
           "':text=Zelto:fontsize=96:fontcolor=white:borderw=3:bordercolor=black:x=(w-text_w)/2:"
           "y=(h-text_h)/2[v]\" -map '[v]' -map 2:a -frames:v " +
           std::to_string(frames) + " -t " + std::to_string(frames / 30.0) + " " + output;
}

// The same by the melt program with 8 frame threads: the blur as two box passes of radius 6, the picture
// placed and turned by the affine transition, the title by a pango text centred. `consumer` names the
// consumer and its file, e.g. "null" or "avformat:out.avi vcodec=rawvideo ...".
inline std::string meltComposite(const std::string& picture, int frames, const std::string& consumer) {
    const std::string out = " out=" + std::to_string(frames - 1);
    return "melt -quiet -profile atsc_1080p_30 color:0x202040ff" + out + " -track '" + picture + "'" + out +
           " -attach-clip box_blur hradius=6 vradius=6 -attach-clip box_blur hradius=6 vradius=6"
           " -track pango: text=Zelto size=96 fgcolour=0xffffffff olcolour=0x000000ff outline=3" +
           out +
           " -transition affine a_track=0 b_track=1 rect='292 208 1536 864 0.8' fix_rotate_x=15 distort=1"
           " -transition affine a_track=0 b_track=2 halign=centre valign=middle fill=0"
           " -consumer " +
           consumer + " real_time=-8 >/dev/null 2>&1";
}

inline bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The rate of another program making the composite (`command` gives its command line, or an empty text
// saying why it cannot run, e.g. with no font); a line says why there is none.
template <class Command>
RunRate peerRate(const Arguments& arguments, const char* program, const char* unavailable, Command command,
                 int frames, int runs) {
    RunRate rate;
    std::string line;
    if (arguments.ours)
        std::printf("  %s: left out\n", program);
    else if (!installed(program))
        std::printf("  %s: not installed\n", program);
    else if (line = command(); line.empty())
        std::printf("  %s: %s\n", program, unavailable);
    else if (rate = commandRate(line, frames, runs); rate.fps == 0)
        std::printf("  %s: the command failed\n", program);
    else
        rate.print(program);
    return rate;
}

// The services in their start-up order, in a folder of the temporary directory that holds the install
// folder's style file and the picture (picture.png).
struct Services {
    explicit Services(const char* folderName) : folder(prepare(folderName)) {
        images.saveToFile(picture().u16string(), pixels.data(), pictureWidth, pictureHeight, pictureWidth * 4,
                          Media::ImagePixelFormat::Pbgra32, Media::ImageContainer::Png, std::nullopt);
    }

    std::filesystem::path picture() const { return folder / "picture.png"; }

    // The setting service reads the style file of the install folder. The process number keeps benches
    // run at the same time by several clones apart.
    static std::filesystem::path prepare(const char* folderName) {
        const auto folder =
            std::filesystem::temp_directory_path() / (folderName + ("-" + std::to_string(::getpid())));
        std::filesystem::create_directories(folder / "install");
        std::ofstream(folder / "install" / "style.conf") << "[Font]\nControl=12\n";
        System::FileName::initializeVariableList((folder / "install").u16string(),
                                                 (folder / "home").u16string());
        return folder;
    }
    // A settings file read from text, made before the services that read it.
    struct LoadedIni {
        explicit LoadedIni(const std::string& text) { file.loadMemory(text); }
        System::IniFile file;
    };

    const std::filesystem::path folder;
    System::IniFile settings;
    LoadedIni options{std::string("[Config]\nShadowBufferSize=2048\nTemporaryImageCacheSize=33177600\n") +
                      benchYuvSections};
    LoadedIni style{"[Color]\nClippingObjectMask=FF204060\n"};
    Setting::SettingService settingService;
    Media::Direct2DService direct2d;
    Media::Direct3DService direct3d{settings, options.file};
    const ShaderLists lists;
    Resource::ResourceHolder holder;
    Media::ImageService images;
    Render::StillImageInput input;
    Cache::CacheService caches{settings};
    const std::vector<uint8_t> pixels = picturePixels();
};

} // namespace Bench
