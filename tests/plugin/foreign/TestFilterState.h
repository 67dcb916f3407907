// What the test filter plug-in does, set by the tests through the exported filterState.
#pragma once

#include "plugin/PluginInterface.h"

#include <atomic>
#include <cstdint>

namespace TestFilter {

enum Action : int32_t { Works, Faults, Throws };

struct State {
    Action action = Works;
    // What the processing does once it works; without one it returns true.
    bool (*video)(FILTER_PROC_VIDEO* video) = nullptr;
    bool (*audio)(FILTER_PROC_AUDIO* audio) = nullptr;
    // Calls inside the plug-in at this moment, and the most there ever were.
    std::atomic<int32_t> inside{0};
    std::atomic<int32_t> mostInside{0};
    // Processing calls entered.
    std::atomic<int32_t> entries{0};
};

} // namespace TestFilter
