#pragma once

#include "controls/WindowMouse.h"
#include "core/Timer.h"
#include "platform/ui/ToolTipWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Window {

// The program's one tracking tooltip, which controls and dialogs show at a point for a while. The hide
// mode is 0 to stay, a positive number of milliseconds, or negative to hide at the next pointer move or
// press. The shell makes the instance; the static calls do nothing while there is none. UI thread only.
class ToolTips {
public:
    using WindowFactory = std::function<std::unique_ptr<Platform::Ui::ToolTipWindow>()>;

    static constexpr size_t kMaxText = 1023; // UTF-16 units
    static constexpr int32_t kWindowHideMs = 3000;

    // The label is made by the factory at the first show.
    explicit ToolTips(WindowFactory factory = Platform::Ui::createToolTipWindow);
    ~ToolTips();
    ToolTips(const ToolTips&) = delete;
    ToolTips& operator=(const ToolTips&) = delete;

    static ToolTips* instance();

    static void show(Point screen, const std::u16string& text, int32_t hideMode);
    // The title, one space and the text, just below a window's lower left corner, for three seconds.
    static void showForWindow(const Rect& windowScreenRect, const std::u16string& title,
                              const std::u16string& text);
    // Just under the pointer: the cursor position moved down by the cursor height.
    static void showAtCursor(Point cursor, int32_t cursorHeight, const std::u16string& text,
                             int32_t hideMode);
    // Two pixels right of a control, at its top; stays until hidden or replaced.
    static void showBeside(const WindowMouse& control, const std::u16string& text);
    static void hideUntilMove();
    static void hide();

    // While it lives, the tips shown belong to the target (the router makes one around a hover handler).
    class Owner {
    public:
        explicit Owner(const WindowMouse& target);
        ~Owner();
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;

    private:
        const WindowMouse* outer_;
    };
    // Hides the tip that belongs to the target: the pointer left it, it went, or what it showed went.
    static void hideOwnedBy(const WindowMouse& target);

    bool shown() const { return shown_; }
    int32_t hideMode() const { return hideMode_; }
    const std::u16string& text() const { return text_; }
    Point position() const { return position_; }

private:
    void showNow(Point screen, const std::u16string& text, int32_t hideMode);
    void hideNow();
    void onTimer();

    WindowFactory factory_;
    std::unique_ptr<Platform::Ui::ToolTipWindow> window_;
    bool shown_ = false;
    int32_t hideMode_ = 0;
    std::u16string text_;
    Point position_;
    const WindowMouse* owner_ = nullptr; // the target the shown tip belongs to, if any
    System::Timer timer_;
};

} // namespace Window
