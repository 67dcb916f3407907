#pragma once

#include <cstdint>
#include <optional>

namespace Platform::Ui {

// What the desktop reports about the primary screen and the input settings.
struct DesktopValues {
    int32_t keyRepeatInterval; // ms
    int32_t caretBlinkTime;    // ms between two changes of the caret; 0 when it does not blink
    int32_t dragDistance;      // pixels
    int32_t doubleClickTime;   // ms
    int32_t screenWidth;       // device pixels
    int32_t screenHeight;
    int32_t dpi; // 96 at a scale of 100 %
};

// Nothing when the process runs without a GUI application or without a screen.
std::optional<DesktopValues> queryDesktopValues();

} // namespace Platform::Ui
