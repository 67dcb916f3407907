#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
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

// Frames per second, processor time per frame and cores kept busy over a run of `frames` frames.
struct RunRate {
    double fps = 0, cpuMilliseconds = 0, cores = 0;

    RunRate() = default;
    RunRate(int frames, double wallSeconds, double cpu)
        : fps(frames / wallSeconds), cpuMilliseconds(1000 * cpu / frames), cores(cpu / wallSeconds) {}

    void print(const char* name) const {
        std::printf("  %-8s %6.1f fps, %7.1f ms CPU/frame, %4.1f cores busy\n", name, fps, cpuMilliseconds,
                    cores);
    }
};

// The run of the median rate.
inline RunRate medianRun(std::vector<RunRate> runs) {
    std::sort(runs.begin(), runs.end(), [](const RunRate& a, const RunRate& b) { return a.fps < b.fps; });
    return runs[runs.size() / 2];
}

// The median of `count` runs of a shell command that makes `frames` frames, with the child processes'
// processor time; a rate of 0 when a run fails.
inline RunRate commandRate(const std::string& command, int frames, int count = 3) {
    std::vector<RunRate> runs;
    for (int run = 0; run < count; ++run) {
        const double cpu = cpuSeconds(RUSAGE_CHILDREN);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return {};
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        runs.emplace_back(frames, wall.count(), cpuSeconds(RUSAGE_CHILDREN) - cpu);
    }
    return medianRun(runs);
}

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
