#pragma once

#include "controls/ButtonText.h"
#include "controls/WindowRenderTarget.h"

#include <cstdint>

namespace Component {

class EditComponent;

// The time ruler at the top of the timeline: ticks with time labels, the frame-range selection and the
// cursor frame. Presses and the wheel act as if they happened in the object area above its first row.
// UI thread only.
class TimeGaugeControl : public Window::WindowControlRenderTarget {
public:
    TimeGaugeControl(EditComponent& pane, Window::ControlHost& host, int32_t x, int32_t y, int32_t w,
                     int32_t h, Resource::TextFormatList& formats = Control::paneFormats());

    void onLButtonDown(int32_t x, int32_t y) override;
    void onRButtonDown(int32_t x, int32_t y) override;
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void onContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;

    // Where presses and the wheel go; set by the pane once both exist, nothing goes while it is null.
    Window::WindowMouse* objectArea = nullptr;

private:
    // The point moved from this control's rectangle to the object area's.
    Platform::Ui::Point toObjectArea(int32_t x, int32_t y) const;
    void drawRuler(int32_t w, int32_t h);
    void drawSelection(int32_t w, int32_t h);
    void drawCursor(int32_t w, int32_t h);

    EditComponent& pane_;
    Resource::TextFormat& textFormat_;
};

} // namespace Component
