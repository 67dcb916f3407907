#pragma once

#include "controls/WindowRenderTarget.h"
#include "timeline/Scene.h"

#include <cstdint>
#include <functional>

namespace Control {

// The timeline's row of zoom cells: a press, a drag or the wheel asks the owner's change callback for a
// zoom of the zoom table; the owner applies it and sets `zoom` and `level`. UI thread only.
class ZoomGaugeControl : public Window::WindowControlRenderTarget {
public:
    using ChangeCallback = std::function<void(ZoomGaugeControl&, const Edit::FrameZoom& requested)>;

    ZoomGaugeControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);
    ZoomGaugeControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);

    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onMouseEnter() override { procPaint(); }
    void onMouseLeave() override { procPaint(); }
    void onCaptureLost() override { procPaint(); }
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void onMouseHover() override;
    void procPaint() override;
    void procMove() override;

    int32_t cells() const { return cells_; }
    int32_t cellWidth() const { return cellWidth_; }
    int32_t leftMargin() const { return leftMargin_; }

    Edit::FrameZoom zoom;
    int32_t level = 0; // lit cells, set by the owner
    ChangeCallback onChange = [](ZoomGaugeControl&, const Edit::FrameZoom&) {};

private:
    // x from the control's left edge.
    void applyPointer(int32_t x);
    void request(const Edit::FrameZoom& requested);

    int32_t cells_ = Edit::FrameZoom::kStepCount - 1;
    int32_t cellWidth_ = 1;
    int32_t leftMargin_ = 0;
};

} // namespace Control
