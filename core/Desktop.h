#pragma once

#include <cstdint>
#include <optional>

namespace Setting {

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

// The desktop's values for the settings service; the application's desktop adapter provides them.
// UI thread only.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Nothing when the process runs without a screen.
    virtual std::optional<DesktopValues> queryDesktopValues() const = 0;
};

} // namespace Setting
