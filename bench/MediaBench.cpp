// Decoding a 300-frame 1920 × 1080 AVI of each codec (H.264, Motion JPEG; one whose encoder is missing is
// left out) through the input service and the AVI reader into the image cache, frame by frame in order as
// playback asks for them. The median of three passes, each into an emptied cache after a first pass that
// fills it, beside the ffmpeg program decoding the same file on one thread in the same run. The machine
// is shared: rates by processor time are printed beside those by the clock.
//
// Then the movie player plays a 30 fps scene of the first movie through the real render workers, its UI
// thread a loop of the benchmark's own, the sound going to a silent voice. Printed: frames presented per
// second between the first and the last presentation, frames skipped, and the rate as a ratio to ffmpeg's
// decoding rate, beside the render worker's rate for the same frames when nothing paces it.
//
// Then pictures above the memory bound (a PNG of 16384 x 4097, a JPEG of 11648 x 8736 in colours and one in
// four inks, the latter written here by libjpeg from ffmpeg's pixels) read scaled down as
// the image object reads them, beside ffmpeg decoding the same file and scaling it by area to the same size
// on one thread: processor time of the median of three passes each, and its ratio (aim: at most 1.5).
//
// Last, hostile picture files opened and read as a drop does: the time each takes, the most memory the
// process held meanwhile above what it held before, and what came of it.
#include "BenchClock.h"
#include "BenchComposite.h"
#include "BenchMovie.h"
#include "BenchRender.h"
#include "HostileFiles.h"
#include "core/EventService.h"
#include "core/IniFile.h"
#include "core/Timer.h"
#include "core/UiThread.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "plugin/InputPluginService.h"
#include "render/CacheService.h"
#include "render/MoviePlayer.h"
#include "render/PlaybackSources.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "render/RenderWorkerBase.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <jpeglib.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t frames = 300;
constexpr int32_t rate = 30;
constexpr int passes = 3;

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double seconds(const timeval& time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// The processor time of this process, every thread.
double ownCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// The processor time of the child processes waited for so far.
double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Frames per second of the median pass, by the clock and by processor time.
struct Rates {
    std::vector<double> clock, cpu;

    void add(double clockSeconds, double cpuSeconds) {
        clock.push_back(frames / clockSeconds);
        cpu.push_back(frames / cpuSeconds);
    }
};

bool succeeds(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

struct LargePicture {
    const char* name;
    const char* file;
    int width;
    int height;
    const char* encoder; // ffmpeg's options for the file; null for a JPEG of four inks
};

constexpr LargePicture largePictures[] = {
    {"PNG", "wide.png", 16384, 4097, ""},
    {"JPEG", "photo.jpg", 11648, 8736, "-q:v 3"},
    {"CMYK JPEG", "inks.jpg", 11648, 8736, nullptr},
};

std::string testPicture(const LargePicture& picture) {
    return "ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=" + std::to_string(picture.width) + "x" +
           std::to_string(picture.height) + " -frames:v 1 ";
}

// ffmpeg's picture as the common four-ink files store one: inverted inks under the Adobe marker, coded as
// YCCK. With the black full, the inks are the colours' own values.
bool makeInkJpeg(const std::filesystem::path& path, const LargePicture& picture) {
    FILE* pixels = popen((testPicture(picture) + "-f rawvideo -pix_fmt rgb24 -").c_str(), "r");
    FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    bool whole = pixels && file;
    if (whole) {
        jpeg_stdio_dest(&info, file);
        info.image_width = JDIMENSION(picture.width);
        info.image_height = JDIMENSION(picture.height);
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&info);
        jpeg_set_colorspace(&info, JCS_YCCK);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        std::vector<uint8_t> rgb(size_t(picture.width) * 3), inks(size_t(picture.width) * 4);
        for (int y = 0; whole && y < picture.height; ++y) {
            whole = std::fread(rgb.data(), 1, rgb.size(), pixels) == rgb.size();
            for (int x = 0; x < picture.width; ++x) {
                std::memcpy(&inks[size_t(x) * 4], &rgb[size_t(x) * 3], 3);
                inks[size_t(x) * 4 + 3] = 0xFF;
            }
            JSAMPROW rows[1] = {inks.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        // Too few rows would end the program through libjpeg's error.
        if (whole)
            jpeg_finish_compress(&info);
        else
            jpeg_abort_compress(&info);
    }
    jpeg_destroy_compress(&info);
    if (file)
        std::fclose(file);
    if (pixels)
        whole = pclose(pixels) == 0 && whole;
    return whole;
}

bool makePicture(const std::filesystem::path& path, const LargePicture& picture) {
    if (!picture.encoder)
        return makeInkJpeg(path, picture);
    return succeeds(testPicture(picture) + "-y " + picture.encoder + " '" + path.string() + "'");
}

// Processor seconds of each pass, ours and ffmpeg's alternating; empty when a read failed.
struct PictureTimes {
    std::vector<double> ours, theirs;
};

PictureTimes timePicture(const std::filesystem::path& path, Media::ImageService& images) {
    PictureTimes times;
    for (int pass = 0; pass < passes; ++pass) {
        const double start = ownCpuSeconds();
        const std::shared_ptr<Media::ImageBuffer> image = images.loadFromFile(path.u16string());
        times.ours.push_back(ownCpuSeconds() - start);
        const std::string command = "ffmpeg -v error -nostdin -threads 1 -i '" + path.string() +
                                    "' -vf scale=" + std::to_string(image->width) + ":" +
                                    std::to_string(image->height) + ":flags=area -f null -";
        const double childStart = childCpuSeconds();
        if (!succeeds(command))
            return {};
        times.theirs.push_back(childCpuSeconds() - childStart);
    }
    return times;
}

bool benchLargePictures(const std::filesystem::path& folder, Media::ImageService& images) {
    std::printf(
        "  pictures above the memory bound, read scaled down, beside ffmpeg's decode and area scale:\n");
    bool failed = false;
    for (const LargePicture& picture : largePictures) {
        const std::filesystem::path path = folder / picture.file;
        if (!makePicture(path, picture)) {
            std::printf("    %s: ffmpeg did not make the picture\n", picture.name);
            failed = true;
            continue;
        }
        PictureTimes times;
        try {
            times = timePicture(path, images);
        } catch (const std::exception& error) {
            std::printf("    %s: the read failed: %s\n", picture.name, error.what());
        }
        std::filesystem::remove(path);
        if (times.ours.empty()) {
            failed = true;
            continue;
        }
        const double ours = Bench::median(times.ours);
        const double theirs = Bench::median(times.theirs);
        std::printf("    %-9s %5dx%-5d %6.2f s of processor time, ffmpeg %6.2f s: %.2fx\n", picture.name,
                    picture.width, picture.height, ours, theirs, ours / theirs);
        Bench::summary(std::string(picture.name) +
                           " large picture decode and area scale CPU s, zelto / ffmpeg",
                       ours, "ffmpeg", theirs);
    }
    return !failed;
}

// Every frame in order through the emptied image cache; false when one is missing. The pictures the
// clearing drops stay as free memory for the next pass, as they do while a long movie plays.
bool decodePass(const std::u16string& path, Cache::ImageCache& images, Rates& rates) {
    images.cache().clear();
    const auto start = Clock::now();
    const double cpuStart = ownCpuSeconds();
    for (int32_t frame = 0; frame < frames; ++frame) {
        if (!images.getVideoFrame(path, 0, double(frame) / rate)) {
            std::printf("  frame %d did not decode\n", int(frame));
            return false;
        }
    }
    rates.add(seconds(Clock::now() - start), ownCpuSeconds() - cpuStart);
    return true;
}

// The program decoding the file on one thread; false when it fails.
bool ffmpegPass(const std::string& path, Rates& rates) {
    const std::string command = "ffmpeg -v error -nostdin -threads 1 -i '" + path + "' -f null -";
    const auto start = Clock::now();
    const double cpuStart = childCpuSeconds();
    if (!succeeds(command))
        return false;
    rates.add(seconds(Clock::now() - start), childCpuSeconds() - cpuStart);
    return true;
}

void print(const char* name, const Rates& rates) {
    std::printf("    %-7s %6.1f fps by the clock, %6.1f fps by processor time\n", name,
                Bench::median(rates.clock), Bench::median(rates.cpu));
}

// Decodes the movie in passes beside ffmpeg's and prints the rates; ffmpeg's rate by the clock, or 0
// when a decode failed.
double benchDecode(const std::filesystem::path& movie, const char* codec, Plugin::InputPluginService& input,
                   Cache::CacheService& caches) {
    // Passes of the two alternate, so a change in the machine's load falls on both.
    Rates first, ours, theirs;
    // The first pass writes into fresh memory until the cache is full; it is printed apart.
    bool decoded = decodePass(movie.u16string(), caches.imageCache(), first), ran = true;
    input.closeAllFiles();
    for (int pass = 0; pass < passes && decoded && ran; ++pass) {
        decoded = decodePass(movie.u16string(), caches.imageCache(), ours);
        input.closeAllFiles();
        ran = ffmpegPass(movie.string(), theirs);
    }
    if (decoded) {
        print("first", first);
        print("zelto", ours);
    }
    if (!ran)
        std::printf("    ffmpeg: the decode failed\n");
    if (!decoded || !ran)
        return 0;
    print("ffmpeg", theirs);
    std::printf("    zelto / ffmpeg (one thread): %.2fx by the clock, %.2fx by processor time\n",
                Bench::median(ours.clock) / Bench::median(theirs.clock),
                Bench::median(ours.cpu) / Bench::median(theirs.cpu));
    Bench::summary(std::string(codec) + " decode fps, zelto / ffmpeg one thread", Bench::median(ours.clock),
                   "ffmpeg", Bench::median(theirs.clock));
    return Bench::median(theirs.clock);
}

// The UI thread's loop: posted functions and timers, sleeping until the next is due. Timers and the
// blocking mark belong to the loop's thread; mutex_ guards the posted queue.
class BenchLoop : public System::UiThread, public System::UiTimers {
public:
    bool isUiThread() const override { return std::this_thread::get_id() == thread_; }
    void post(std::function<void()> function) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(function));
        wake_.notify_one();
    }
    bool send(std::function<void()> function) override {
        if (isUiThread()) {
            function();
            return true;
        }
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ran = done->get_future();
        post([function = std::move(function), done] {
            function();
            done->set_value();
        });
        ran.wait();
        return true;
    }
    bool beginBlockingWait() override { return isUiThread(); }
    void endBlockingWait() override {}
    unsigned setTimer(unsigned id, int intervalMs, TimerProc proc) override {
        id = id != 0 ? id : nextId_++;
        timers_[id] = {std::chrono::milliseconds(intervalMs),
                       Clock::now() + std::chrono::milliseconds(intervalMs), proc};
        return id;
    }
    bool killTimer(unsigned id) override { return timers_.erase(id) > 0; }

    void runWhile(const std::function<bool()>& going) {
        while (going()) {
            runPosted();
            const auto next = nextTimer();
            const Clock::time_point due =
                next == timers_.end() ? Clock::now() + std::chrono::milliseconds(100) : next->second.due;
            {
                std::unique_lock lock(mutex_);
                wake_.wait_until(lock, due, [this] { return !posted_.empty(); });
            }
            if (next != timers_.end() && Clock::now() >= due)
                fire(next->first);
        }
    }

private:
    struct Armed {
        Clock::duration interval;
        Clock::time_point due;
        TimerProc proc;
    };

    void runPosted() {
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard lock(mutex_);
            ready.swap(posted_);
        }
        for (auto& function : ready)
            function();
    }
    std::map<unsigned, Armed>::iterator nextTimer() {
        auto first = timers_.begin();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due < first->second.due)
                first = it;
        }
        return first;
    }
    // The next period counts from now when the loop fell behind, as a system loop does.
    void fire(unsigned id) {
        const Armed armed = timers_.at(id);
        armed.proc(id);
        auto found = timers_.find(id);
        if (found != timers_.end() && found->second.due == armed.due)
            found->second.due = std::max(armed.due + armed.interval, Clock::now());
    }

    const std::thread::id thread_ = std::this_thread::get_id();
    std::map<unsigned, Armed> timers_;
    unsigned nextId_ = 1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    System::Provider<System::UiThread> threadProvider_{*this};
    System::Provider<System::UiTimers> timersProvider_{*this};
};

// A voice that plays each block the moment it gets it, so it neither runs dry nor fills. UI thread.
class SilentSound : public Render::PlaybackSound {
public:
    void createPlayer(uint32_t) override { created_ = true; }
    void setVolume(int32_t) override {}
    void play() override { on_ = true; }
    void stop() override { on_ = false; }
    bool playing() const override { return on_; }
    bool hasPlayer() const override { return created_; }
    uint32_t releasePlayedBuffers() override { return held_; }
    std::size_t queueLength() const override { return held_; }
    uint32_t queuedBytes() const override { return 0; }
    void submitBuffer(std::unique_ptr<System::AlignedBuffer>) override { held_ = 1; }
    void clearBuffer() override { held_ = 0; }

private:
    bool created_ = false;
    bool on_ = false;
    uint32_t held_ = 0;
};

struct Playback {
    int32_t presented = 0;
    int32_t skipped = 0;
    double rate = 0; // frames presented per second between the first and the last
};

// Plays the scene from its first frame to the end, the clock starting once the ring is full.
Playback playScene(Edit::Scene& scene, Render::MoviePlayer& player, BenchLoop& loop,
                   Event::EventService& events) {
    Playback result;
    Clock::time_point first{}, last{};
    events.videoRenderedListeners.add(&result, [&](Render::RenderTaskType kind, int) {
        if (kind != Render::RenderTaskType::Playback)
            return;
        last = Clock::now();
        if (result.presented++ == 0)
            first = last;
    });
    scene.cursorFrame = 0;
    player.play(true);
    loop.runWhile([&] { return scene.playing; });
    events.removeListeners(&result);
    result.skipped = scene.lastFrame + 1 - result.presented;
    if (result.presented > 1)
        result.rate = (result.presented - 1) / seconds(last - first);
    return result;
}

void benchPlayback(Bench::Services& services, const std::u16string& path, double ffmpegRate) {
    std::printf("  the first movie played:\n");
    BenchLoop loop;
    Event::EventService events(loop);
    Edit::EditService edit;
    Bench::buildMovieScene(*edit.currentScene(), path, frames, rate);
    Render::RenderVideoWorker video(edit, services.direct3d, services.settings, services.options.file,
                                    services.style.file);
    Render::RenderAudioWorker audio(edit);
    Render::SteadyPlaybackClock clock;
    Render::WorkerPlaybackVideo videoSource(video);
    Render::WorkerPlaybackAudio audioSource(audio);
    SilentSound sound;
    Render::MoviePlayer player(edit, {clock, videoSource, audioSource, sound});
    const Playback played = playScene(*edit.currentScene(), player, loop, events);
    // What the worker gives when nothing paces it: the bound for the player.
    const auto start = Clock::now();
    Bench::renderFrames(video, 0, frames, 4);
    const double renderOnly = frames / seconds(Clock::now() - start);
    std::printf("    player %6.1f frames presented per second, %d of %d skipped, %.2fx ffmpeg; render only "
                "%.1f fps\n",
                played.rate, int(played.skipped), int(frames),
                ffmpegRate > 0 ? played.rate / ffmpegRate : 0.0, renderOnly);
    Bench::summary("movie player fps / goal", played.rate, "goal", rate);
    Bench::summary("movie player frames skipped", played.skipped);
}

struct HostileFile {
    const char* name;
    const char* what;
    std::string bytes;
};

std::vector<HostileFile> hostileFiles() {
    return {
        {"long-chunk.png", "a text chunk claiming 2 GB", Bench::pngWithLongChunk("tEXt", 0x7FFFFFF0)},
        {"many-scans.jpg", "4096x4096 progressive, 1001 scans", Bench::progressiveGreyJpeg(4096, 4096, 1000)},
        {"bound-scans.jpg", "4096x4096 progressive, 100 scans", Bench::progressiveGreyJpeg(4096, 4096, 99)},
        {"huge.png", "a header of 100000x100000", Bench::pngHeaderOnly(100000, 100000)},
        {"huge.jpg", "a header of 65500x65500", Bench::jpegHeaderOnly(65500, 65500)},
        {"large.png", "16000x16000 black", Bench::blackPng(16000, 16000)},
    };
}

// Kilobytes of the process's resident memory: now, or at most since the last reset.
long residentKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return 0;
}

// Makes the most resident memory the present amount; false when the system does not let it.
bool resetResidentPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return bool(clear);
}

// What came of opening the file and reading its frame twice, with the time of each read.
struct HostileRead {
    std::string outcome = "refused at open";
    double first = 0, second = 0;
};

HostileRead openAndRead(const std::filesystem::path& path, Plugin::InputPluginService& input) {
    HostileRead read;
    const auto start = Clock::now();
    const auto opened = input.getInputFile(path.u16string(), Plugin::InputService::kVideo);
    if (opened) {
        const auto image = opened->readVideo(0);
        read.outcome = image ? std::to_string(image->width) + "x" + std::to_string(image->height) + " picture"
                             : "an empty frame";
    }
    const auto firstEnd = Clock::now();
    if (opened)
        opened->readVideo(0);
    read.first = seconds(firstEnd - start);
    read.second = seconds(Clock::now() - firstEnd);
    return read;
}

void benchHostile(const std::filesystem::path& folder, Plugin::InputPluginService& input) {
    std::printf("  hostile files, opened and read twice as a drop does (load average %.1f):\n",
                Bench::loadAverage());
    for (const HostileFile& file : hostileFiles()) {
        const auto path = folder / file.name;
        std::ofstream(path, std::ios::binary) << file.bytes;
        const bool peakKnown = resetResidentPeak();
        const long before = residentKilobytes("VmRSS:");
        const HostileRead read = openAndRead(path, input);
        const long peak = residentKilobytes("VmHWM:") - before;
        std::printf("    %-16s %-36s %7zu bytes: %-20s %6.2f s, again %5.2f s, ", file.name, file.what,
                    file.bytes.size(), read.outcome.c_str(), read.first, read.second);
        if (peakKnown)
            std::printf("%+6ld MB at most\n", peak / 1024);
        else
            std::printf("memory not measured\n");
        std::filesystem::remove(path);
    }
}

} // namespace

int main() {
    if (!succeeds("command -v ffmpeg >/dev/null 2>&1")) {
        std::printf("Media benchmark: the ffmpeg program is not installed\n");
        return 1;
    }
    Bench::Services services("zelto-media-bench");
    const std::filesystem::path& folder = services.folder;
    Plugin::InputPluginService input(services.settings);
    std::printf("Media benchmark: %d frames of 1920x1080 AVI, read in order into the image cache\n",
                int(frames));
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());
    bool failed = false;
    std::filesystem::path played;
    double playedRate = 0;
    for (const Bench::MovieCodec& codec : Bench::movieCodecs) {
        const auto movie =
            folder / (std::string("movie-") + std::to_string(&codec - Bench::movieCodecs) + ".avi");
        if (!Bench::makeMovie(movie.string(), codec, frames, rate)) {
            std::printf("  %s: the encoder did not make the movie\n", codec.name);
            continue;
        }
        std::printf("  %s (%.0f MB):\n", codec.name, double(std::filesystem::file_size(movie)) / 1e6);
        const double ffmpegRate = benchDecode(movie, codec.name, input, services.caches);
        failed = failed || ffmpegRate == 0;
        if (played.empty() && ffmpegRate > 0) {
            played = movie;
            playedRate = ffmpegRate;
        }
        input.closeAllFiles();
    }
    if (!played.empty())
        benchPlayback(services, played.u16string(), playedRate);
    failed = !benchLargePictures(folder, services.images) || failed;
    benchHostile(folder, input);
    std::filesystem::remove_all(folder);
    return played.empty() || failed ? 1 : 0;
}
