#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

} // namespace Bench
