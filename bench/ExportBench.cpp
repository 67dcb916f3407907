// A full HD export of 300 frames at 30 fps into an uncompressed AVI (RGB24, PCM16): a "背景" figure, a
// 1280 × 720 picture at zoom 120 moving across and turning, 20 % transparent, and the title "Zelto" at size
// 96 with an outline, through the render worker, the export read-ahead and the AVI writer. The median of
// three exports, beside the ffmpeg program making the same composition into the same kind of file in the
// same folder; also the time the writer waits for frames.
#include "BenchClock.h"
#include "BenchComposite.h"
#include "core/IniFile.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "effect/MovementLookup.h"
#include "media/AudioBuffer.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "objects/FigureLoad.h"
#include "objects/ImageLoad.h"
#include "objects/OutputEffects.h"
#include "objects/TextInput.h"
#include "plugin/AviFileSave.h"
#include "plugin/ExportReadAhead.h"
#include "plugin/RenderVideoExport.h"
#include "render/CacheService.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t width = 1920, height = 1080;
constexpr int32_t frames = 300;
constexpr int exports = 3;
// The picture's path: x from -300 to 300, turned from 0 to 90 degrees.
constexpr double fromX = -300, toX = 300, toAngle = 90;

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void place(Edit::Scene& scene, int32_t layer, Edit::EffectList effects) {
    Bench::placeObject(scene, layer, frames - 1, std::move(effects));
}

// A straight movement from the first frame's value to the last frame's.
void moveLinearly(Effect::EffectItemNumber& item, double from, double to) {
    item.setMovement(Effect::MovementLookup::current().findMovement(u"直線移動"));
    item.values.resize(2);
    item.storeValue(from, 0);
    item.storeValue(to, 1);
}

void buildComposite(Edit::Scene& scene, const std::u16string& picturePath) {
    auto background = std::make_shared<Effect::FigureLoad>();
    background->figure.value = 0; // "背景"
    background->color.red = 0x20;
    background->color.green = 0x20;
    background->color.blue = 0x40;
    place(scene, 0, {background, Bench::videoOutput()});

    auto picture = std::make_shared<Effect::ImageLoad>();
    picture->file.path = picturePath;
    auto shown = Bench::videoOutput();
    moveLinearly(shown->x, fromX, toX);
    moveLinearly(shown->angleZ, 0, toAngle);
    shown->zoom.storeValue(120, 0);
    shown->transparency.storeValue(20, 0);
    place(scene, 1, {picture, shown});

    auto title = std::make_shared<Effect::TextInput>();
    title->text.text = u"Zelto";
    title->size.storeValue(96, 0);
    title->decoration.value = 3; // "縁取り文字"
    place(scene, 2, {title, Bench::videoOutput()});
    scene.updateLayerObjects();
}

// Forwards to the read-ahead and adds up the time the writer spends waiting for it.
class WaitingClock : public Plugin::ExportSource {
public:
    explicit WaitingClock(Plugin::ExportSource& source) : source_(source) {}

    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t frame, uint32_t format) override {
        const auto start = Clock::now();
        auto image = source_.getVideoFrame(frame, format);
        waited += Clock::now() - start;
        return image;
    }
    std::shared_ptr<Media::RawAudioBuffer> getAudioFrame(int32_t frame, uint32_t formatTag) override {
        const auto start = Clock::now();
        auto block = source_.getAudioFrame(frame, formatTag);
        waited += Clock::now() - start;
        return block;
    }
    void setBufferSize(uint32_t videoFrames, uint32_t audioFrames) override {
        source_.setBufferSize(videoFrames, audioFrames);
    }

    Clock::duration waited{};

private:
    Plugin::ExportSource& source_;
};

// The file of the font family the title takes, as fontconfig matches it.
std::string fontFile() {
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

// The same composition: the colour, the picture scaled to 1536 × 864, turned on a square canvas that
// holds every angle, at alpha 0.8, moving across, the outlined title, and silence; bgr24 + s16 AVI.
std::string ffmpegCommand(const std::string& picture, const std::string& font, const std::string& out) {
    const std::string last = std::to_string(frames - 1);
    return "ffmpeg -v error -nostdin -y -f lavfi -i color=c=0x202040:s=1920x1080:r=30 -loop 1 -framerate 30 "
           "-i "
           "'" +
           picture +
           "' -f lavfi -i anullsrc=r=48000:cl=stereo -filter_complex \"[1:v]scale=1536:864,format=rgba,"
           "rotate=a='n*" +
           std::to_string(toAngle) + "/" + last +
           "*PI/180':ow=hypot(iw\\,ih):oh=ow:c=none,colorchannelmixer=aa=0.8[p];"
           "[0:v][p]overlay=x='(W-w)/2+(" +
           std::to_string(fromX) + ")+n*" + std::to_string(toX - fromX) + "/" + last +
           "':y=(H-h)/2,drawtext=fontfile='" + font +
           "':text=Zelto:fontsize=96:fontcolor=white:borderw=3:bordercolor=black:x=(w-text_w)/2:"
           "y=(h-text_h)/2[v]\" -map '[v]' -map 2:a -frames:v " +
           std::to_string(frames) + " -t " + std::to_string(frames / 30) +
           " -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le '" + out + "'";
}

// The median rate of three runs of the command; 0 when it fails.
double ffmpegRate(const std::string& command) {
    std::vector<double> rates;
    for (int run = 0; run < exports; ++run) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0)
            return 0;
        rates.push_back(frames / seconds(Clock::now() - start));
    }
    return Bench::median(rates);
}

} // namespace

int main() {
    Bench::Services services("zelto-export-bench");
    System::IniFile& settings = services.settings;
    System::IniFile& options = services.options.file;
    System::IniFile& style = services.style.file;
    Media::Direct3DService& service = services.direct3d;
    const std::filesystem::path& folder = services.folder;
    const std::filesystem::path picturePath = services.picture();

    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.width = width;
    scene.height = height;
    scene.videoRate = 30;
    scene.videoScale = 1;
    buildComposite(scene, picturePath.u16string());
    Render::RenderVideoWorker worker(edit, service, settings, options, style);
    Plugin::RenderVideoExport video(worker);
    const Plugin::ExportScene exported{uint32_t(width), uint32_t(height), 30, 1, 48000, frames - 1};
    Plugin::ExportReadAhead readAhead(video, [&] { return exported; });
    Plugin::AviFileSave writer;
    const auto out = folder / "zelto.avi";

    std::printf("Export benchmark on %s, %dx%d, %d frames to AVI (%s)\n", service.device->info().name.c_str(),
                width, height, frames, System::toUtf8String(writer.getSettingText()).c_str());
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());
    std::vector<double> rates, waits;
    for (int run = 0; run < exports; ++run) {
        readAhead.reset();
        WaitingClock source(readAhead);
        auto job = writer.makeFile(out.u16string(), exported, source, 0, frames);
        const auto start = Clock::now();
        job->save();
        const double elapsed = seconds(Clock::now() - start);
        rates.push_back(frames / elapsed);
        waits.push_back(1000 * seconds(source.waited) / frames);
    }
    std::printf("  zelto   %6.1f fps, the writer waits %6.2f ms/frame for frames and audio (%.0f MB file)\n",
                Bench::median(rates), Bench::median(waits), double(std::filesystem::file_size(out)) / 1e6);

    if (!Bench::installed("ffmpeg")) {
        std::printf("  ffmpeg: not installed\n");
    } else if (const std::string font = fontFile(); font.empty()) {
        std::printf("  ffmpeg: no font file for the title\n");
    } else {
        const double rate =
            ffmpegRate(ffmpegCommand(picturePath.string(), font, (folder / "ffmpeg.avi").string()));
        if (rate == 0)
            std::printf("  ffmpeg: the command failed\n");
        else
            std::printf("  ffmpeg  %6.1f fps\n", rate);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
