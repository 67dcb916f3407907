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
#include "media/ImageBuffer.h"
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

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What the composite, export and preview benchmarks share: the services a full HD scene renders with, the
// picture file they show, the objects' output, and the reference composite with the commands that make it
// with the ffmpeg and melt programs.
namespace Bench {

constexpr int32_t pictureWidth = 1280, pictureHeight = 720;

// "--threads N" renders on N frame lanes ("Render.video" "FrameThreads"), "--devices N" shares N devices
// out among them ("FrameDevices"); "--ours" leaves the other programs out.
struct Arguments {
    Arguments(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--threads" && i + 1 < argc)
                threads = std::atoi(argv[++i]);
            else if (argument == "--devices" && i + 1 < argc)
                devices = std::atoi(argv[++i]);
            else if (argument == "--ours")
                ours = true;
        }
    }
    int threads = 0;
    int devices = 0;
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

// The font family the title takes.
inline std::string titleFamily() {
    return System::toUtf8String(Setting::DefaultFamily);
}

// The file of the font family the title takes, as fontconfig matches it; empty when there is none.
inline std::string fontFile() {
    FILE* pipe = popen(("fc-match -f '%{file}' '" + titleFamily() + "'").c_str(), "r");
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
// alpha 0.8, laid at the centre + 100 px on the background colour, the outlined title from the middle to
// the right and down, where ours lies, and silence. `output` ends the command: the codecs and the file, or a
// null output.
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
           "':text=Zelto:fontsize=96:fontcolor=white:borderw=3:bordercolor=black:x=w/2+4:y=h/2+35[v]\" "
           "-map '[v]' -map 2:a -frames:v " +
           std::to_string(frames) + " -t " + std::to_string(frames / 30.0) + " " + output;
}

// The forms of the composite the melt program makes, each with 8 frame threads and the blur as two box
// passes of radius 5 on the picture before it is scaled (range 10 at zoom 120 %):
// - Qtblend, the fastest: the qtblend transition places, turns and fades the picture, and lays over it a
//   transparent track on which a text filter draws the outlined title from the middle to the right and
//   down, where ours lies. Its Qt parts need a display (a text filter on the output itself hangs melt
//   7.12 behind the transition).
// - Affine: the affine transition places and turns the picture, and a second one lays a pango title over
//   the middle.
enum class MeltForm { Qtblend, Affine };

inline const char* meltName(MeltForm form) {
    return form == MeltForm::Qtblend ? "melt" : "melt affine";
}

// `consumer` names the consumer and its file, e.g. "null" or "avformat:out.avi vcodec=rawvideo ...".
inline std::string meltComposite(MeltForm form, const std::string& picture, int frames,
                                 const std::string& consumer) {
    const std::string out = " out=" + std::to_string(frames - 1);
    const std::string blur =
        " -attach-clip box_blur hradius=5 vradius=5 -attach-clip box_blur hradius=5 vradius=5";
    std::string command = "melt -quiet -profile atsc_1080p_30 color:0x202040ff" + out + " -track '" +
                          picture + "'" + out + blur;
    if (form == MeltForm::Qtblend)
        command += " -track color:0x00000000" + out + " -attach-clip qtext argument=Zelto family='" +
                   titleFamily() +
                   "' size=96 fgcolour=0xffffffff olcolour=0x000000ff outline=4 bgcolour=0x00000000"
                   " halign=left valign=top geometry=960/540:960x540"
                   " -transition qtblend a_track=0 b_track=1 rect='292 208 1536 864 0.8' rotation=15"
                   " rotate_center=1 distort=1 -transition qtblend a_track=0 b_track=2";
    else
        command += " -track pango: text=Zelto size=96 fgcolour=0xffffffff olcolour=0x000000ff outline=3" +
                   out +
                   " -transition affine a_track=0 b_track=1 rect='292 208 1536 864 0.8' fix_rotate_x=15"
                   " distort=1 -transition affine a_track=0 b_track=2 halign=centre valign=middle fill=0";
    return command + " -consumer " + consumer + " real_time=-8 >/dev/null 2>&1";
}

inline bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A display for programs whose Qt parts need one: the session's, or else a virtual X server started for
// the bench's life (none when Xvfb is not installed). `prefix` sets it for a shell command.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (const char* own = std::getenv("DISPLAY"); own && *own) {
            name_ = own;
            return;
        }
        if (!installed("Xvfb"))
            return;
        int ends[2];
        if (pipe(ends) != 0)
            return;
        const std::string written = std::to_string(ends[1]);
        server_ = fork();
        if (server_ == 0) {
            close(ends[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", written.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        char c = 0;
        while (server_ > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (server_ <= 0)
            return;
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool available() const { return !name_.empty(); }
    std::string prefix() const { return "DISPLAY=" + name_ + " "; }

private:
    std::string name_;
    pid_t server_ = -1;
};

// How far another program's frame is from ours: the mean difference of the colour samples (0–255), and of
// a grid of 16 × 9 cells those whose mean colours are more than 24 apart in a channel: the layout.
struct FrameDifference {
    static constexpr int columns = 16, rows = 9;
    double mean = 0;
    std::array<bool, columns * rows> apart{};

    int cellsApart() const { return int(std::count(apart.begin(), apart.end(), true)); }
    // Small differences of filtering and font drawing; a misplaced picture or title moves cells.
    bool same() const { return mean <= 6 && cellsApart() <= 2; }
};

// Our frame as B8G8R8A8 rows (`pitch` bytes apart) against theirs as packed B8G8R8 rows, top row first.
inline FrameDifference compareFrames(const uint8_t* ours, size_t pitch, const std::vector<uint8_t>& theirs,
                                     int width, int height) {
    FrameDifference difference;
    std::vector<double> cells(size_t(FrameDifference::columns * FrameDifference::rows) * 6);
    double total = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = ours + size_t(y) * pitch;
        const uint8_t* b = theirs.data() + size_t(y) * width * 3;
        const int row = y * FrameDifference::rows / height;
        for (int x = 0; x < width; ++x) {
            double* cell =
                &cells[size_t(row * FrameDifference::columns + x * FrameDifference::columns / width) * 6];
            for (int c = 0; c < 3; ++c) {
                total += std::abs(int(a[x * 4 + c]) - int(b[x * 3 + c]));
                cell[c] += a[x * 4 + c];
                cell[3 + c] += b[x * 3 + c];
            }
        }
    }
    difference.mean = total / (double(width) * height * 3);
    const double cellPixels = double(width) * height / (FrameDifference::columns * FrameDifference::rows);
    for (size_t i = 0; i < difference.apart.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(cells[i * 6 + c] - cells[i * 6 + 3 + c]) / cellPixels > 24)
                difference.apart[i] = true;
    return difference;
}

// Checks once that a program's command makes the picture we make before it is timed: `command` gets the
// file it writes one frame to, as packed B8G8R8 rows. Prints the difference, and the cells apart when the
// layout differs; false when the frames differ or the program made no frame.
template <class Command>
bool checkPeerFrame(const char* name, const Media::ImageBuffer& ours, const std::filesystem::path& file,
                    Command command) {
    std::filesystem::remove(file);
    const bool made = std::system(command(file.string()).c_str()) == 0;
    std::vector<uint8_t> theirs(size_t(ours.width) * ours.height * 3);
    std::ifstream in(file, std::ios::binary);
    if (!made || !in.read(reinterpret_cast<char*>(theirs.data()), std::streamsize(theirs.size()))) {
        std::printf("  %s: made no frame to compare with ours; left out\n", name);
        return false;
    }
    const FrameDifference difference =
        compareFrames(ours.data.data(), ours.pitch, theirs, int(ours.width), int(ours.height));
    std::printf("  %s's frame against ours: mean difference %.1f of 255, %d of %d cells apart%s\n", name,
                difference.mean, difference.cellsApart(), FrameDifference::columns * FrameDifference::rows,
                difference.same() ? "" : ": not the same picture, left out");
    if (!difference.same())
        for (int row = 0; row < FrameDifference::rows; ++row) {
            std::string line = "    ";
            for (int column = 0; column < FrameDifference::columns; ++column)
                line += difference.apart[size_t(row * FrameDifference::columns + column)] ? 'x' : '.';
            std::printf("%s\n", line.c_str());
        }
    return difference.same();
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
