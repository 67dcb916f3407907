#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Timing shared by the benchmarks: medians of repeated runs, and the machine's load beside them.
namespace Bench {

inline constexpr int runs = 9;

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of `count` passes, after a first one that makes pipelines and memory.
inline double medianMilliseconds(const std::function<void()>& pass, int count = runs) {
    pass();
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(times);
}

// The CPU rasterizer uses every core: other work on the machine shows in its figures.
inline double loadAverage() {
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    return load;
}

// Processor time in seconds, user and system, of this process (RUSAGE_SELF), of the child processes
// waited for so far (RUSAGE_CHILDREN) or of the calling thread (RUSAGE_THREAD).
inline double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Frames per second, processor time per frame, cores kept busy and the peak resident memory over a run of
// `frames` frames.
struct RunRate {
    double fps = 0, cpuMilliseconds = 0, cores = 0, peakMegabytes = 0;

    RunRate() = default;
    RunRate(int frames, double wallSeconds, double cpu, double peak = 0)
        : fps(frames / wallSeconds), cpuMilliseconds(1000 * cpu / frames), cores(cpu / wallSeconds),
          peakMegabytes(peak) {}

    void print(const char* name) const {
        std::printf("  %-14s %6.1f fps, %7.1f ms CPU/frame, %4.1f cores busy, peak %5.0f MB resident\n", name,
                    fps, cpuMilliseconds, cores, peakMegabytes);
    }
};

// The run of the median rate.
inline RunRate medianRun(std::vector<RunRate> runs) {
    std::sort(runs.begin(), runs.end(), [](const RunRate& a, const RunRate& b) { return a.fps < b.fps; });
    return runs[runs.size() / 2];
}

// A process the bench starts and waits for: its wall time, the processor time of it and of what it
// waited for, and the largest peak resident memory among them.
struct ChildUsage {
    double wallSeconds = 0, cpuSeconds = 0, peakMegabytes = 0;
};

// Runs a shell command as a child process; nothing when it cannot start or does not exit with 0. The
// command runs under the time program, whose own child's peak is the command's alone: a child forked from
// this process starts with this process's peak, which its wait status would report instead.
inline std::optional<ChildUsage> runCommand(const std::string& command) {
    char peakFile[] = "/tmp/zelto-bench-peak-XXXXXX";
    const int peakHandle = mkstemp(peakFile);
    if (peakHandle < 0)
        return std::nullopt;
    close(peakHandle);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        execl("/usr/bin/time", "time", "-f", "%M", "-o", peakFile, "/bin/sh", "-c", command.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return std::nullopt;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    double peakKilobytes = 0;
    std::ifstream(peakFile) >> peakKilobytes;
    unlink(peakFile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return ChildUsage{wall.count(), cpu, peakKilobytes / 1024};
}

// The rate of one run of a shell command that makes `frames` frames; a rate of 0 when it fails.
inline RunRate commandRun(const std::string& command, int frames) {
    const std::optional<ChildUsage> usage = runCommand(command);
    if (!usage)
        return {};
    return RunRate(frames, usage->wallSeconds, usage->cpuSeconds, usage->peakMegabytes);
}

// The median of `count` runs of a shell command; a rate of 0 when a run fails.
inline RunRate commandRate(const std::string& command, int frames, int count = 3) {
    std::vector<RunRate> runs;
    for (int run = 0; run < count; ++run) {
        runs.push_back(commandRun(command, frames));
        if (runs.back().fps == 0)
            return {};
    }
    return medianRun(runs);
}

// A memory figure of this process's status (`key` as "VmRSS:"), in megabytes.
inline double statusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + key.size()) / 1024;
    return 0;
}

// This process's peak resident memory: started again from the present by `restart`, read in megabytes
// by `megabytes`.
struct PeakMemory {
    static void restart() { std::ofstream("/proc/self/clear_refs") << "5"; }
    static double megabytes() { return statusMegabytes("VmHWM:"); }
};

// Other work on the machine while it lives: `threads` shell loops that never sleep, in a process group of
// their own, so that their processor time counts for no process the bench measures. A bench that is
// killed or interrupted takes them along: its death signals the shell, which ends its group.
class BusyLoad {
public:
    explicit BusyLoad(int threads) : threads_(threads) {
        std::string loops = "trap 'kill -KILL 0' TERM; ";
        for (int i = 0; i < threads; ++i)
            loops += "(while :; do :; done) & ";
        loops += "wait";
        // Nothing is allocated between fork and exec: other threads may hold the allocator's locks.
        group_ = fork();
        if (group_ == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execl("/bin/sh", "sh", "-c", loops.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (group_ > 0)
            setpgid(group_, group_);
        // The loops are running before anything is measured.
        usleep(200000);
    }
    ~BusyLoad() {
        if (group_ <= 0)
            return;
        kill(-group_, SIGKILL);
        int status = 0;
        waitpid(group_, &status, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

    int threads() const { return threads_; }

private:
    int threads_;
    pid_t group_ = -1;
};

// A line of the summary scripts/bench gathers from every benchmark:
//   "= figure | value | baseline | ratio"
// the ratio being value / baseline, and "-" where there is no baseline.
inline void summary(const std::string& figure, double value, const std::string& baselineName = {},
                    double baseline = 0) {
    if (baselineName.empty() || baseline <= 0)
        std::printf("= %s | %.2f | - | -\n", figure.c_str(), value);
    else
        std::printf("= %s | %.2f | %s %.2f | %.2f\n", figure.c_str(), value, baselineName.c_str(), baseline,
                    value / baseline);
}

} // namespace Bench
