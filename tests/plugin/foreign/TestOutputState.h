// What the test output plug-in does, set by the tests through the exported outputState.
#pragma once

#include "plugin/PluginInterface.h"

#include <cstdint>

namespace TestOutput {

enum Call : int32_t { None, Output, ConfigText };
enum Action : int32_t { Works, Faults, Throws, Fails };

struct State {
    Call call = None;
    Action action = Works;
    // What func_output does once it works; without one it returns true.
    bool (*body)(OUTPUT_INFO* info) = nullptr;
    const char16_t* configText = u"settings";
    int32_t outputs = 0;
    int32_t configTexts = 0;
};

} // namespace TestOutput
