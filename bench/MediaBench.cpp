// Decoding a 300-frame 1920 × 1080 H.264 AVI (Motion JPEG when that encoder is missing) through the input
// service and the AVI reader into the image cache, frame by frame in order as playback asks for them. The
// median of three passes, each into an emptied cache after a first pass that fills it, beside the ffmpeg
// program decoding the same file on one thread in the same run. The machine is shared: rates by processor
// time are printed beside those by the clock.
#include "BenchClock.h"
#include "core/IniFile.h"
#include "media/ImageBuffer.h"
#include "plugin/InputPluginService.h"
#include "render/CacheService.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Makes the moving test pattern into the file; returns the codec's name, or null when neither encoder works.
const char* makeMovie(const std::string& path) {
    const std::string source =
        "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=1920x1080:r=" + std::to_string(rate) +
        " -frames:v " + std::to_string(frames) + " ";
    if (succeeds(source + "-c:v libx264 -pix_fmt yuv420p '" + path + "'"))
        return "H.264";
    if (succeeds(source + "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p '" + path + "'"))
        return "Motion JPEG";
    return nullptr;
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
    std::printf("  %-7s %6.1f fps by the clock, %6.1f fps by processor time\n", name,
                Bench::median(rates.clock), Bench::median(rates.cpu));
}

} // namespace

int main() {
    if (!succeeds("command -v ffmpeg >/dev/null 2>&1")) {
        std::printf("Media benchmark: the ffmpeg program is not installed\n");
        return 1;
    }
    const auto folder = std::filesystem::temp_directory_path() / "zelto-media-bench";
    std::filesystem::create_directories(folder);
    const auto movie = folder / "movie.avi";
    const char* codec = makeMovie(movie.string());
    if (!codec) {
        std::printf("Media benchmark: no encoder made the movie\n");
        return 1;
    }

    System::IniFile settings;
    Plugin::InputPluginService input(settings);
    std::printf(
        "Media benchmark: %d frames of 1920x1080 %s AVI (%.0f MB), read in order into the image cache\n",
        int(frames), codec, double(std::filesystem::file_size(movie)) / 1e6);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());
    // Passes of the two alternate, so a change in the machine's load falls on both.
    Cache::CacheService caches(settings);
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
        std::printf("  ffmpeg: the decode failed\n");
    if (decoded && ran) {
        print("ffmpeg", theirs);
        std::printf("  zelto / ffmpeg (one thread): %.2fx by the clock, %.2fx by processor time\n",
                    Bench::median(ours.clock) / Bench::median(theirs.clock),
                    Bench::median(ours.cpu) / Bench::median(theirs.cpu));
    }
    std::filesystem::remove_all(folder);
    return decoded && ran ? 0 : 1;
}
