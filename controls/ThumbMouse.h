#pragma once

#include "controls/WindowControl.h"
#include "controls/WindowMouse.h"
#include "controls/WindowMouseService.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace Control {

// A bar's thumb: a bare mouse target above the bar that starts a drag on press, hands the moves to the
// bar and repaints it as its state changes. UI thread.
class ThumbMouse : public Window::WindowMouse {
public:
    using Press = std::function<void()>;
    using Drag = std::function<void(int32_t dx, int32_t dy)>;

    ThumbMouse(Window::WindowControl& bar, Window::HostWindow* window, Press press, Drag drag)
        : WindowMouse(window, &area, 300), bar_(bar), press_(std::move(press)), drag_(std::move(drag)) {}

    void onLButtonDown(int32_t x, int32_t y) override {
        press_();
        mouseService().startDrag(x, y, Window::Cursor::Arrow);
        bar_.procPaint();
    }
    void onMouseDrag(int32_t dx, int32_t dy) override { drag_(dx, dy); }
    void onMouseEnter() override { bar_.procPaint(); }
    void onMouseLeave() override { bar_.procPaint(); }
    void onCaptureLost() override { bar_.procPaint(); }

    Window::Rect area;

private:
    Window::WindowControl& bar_;
    Press press_;
    Drag drag_;
};

} // namespace Control
