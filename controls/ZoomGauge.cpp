/*
 * Draws a row of zoom cells and turns pointer and wheel input into zoom requests. procMove()
 * derives the cell geometry that both painting and hit testing use, so the two agree. Input ends
 * in request(), which calls the owner only when the value differs; the gauge itself changes
 * neither zoom nor level.
 */
#include "controls/ZoomGauge.h"

#include "controls/ToolTips.h"
#include "controls/WindowClient.h"
#include "controls/WindowMouseService.h"
#include "controls/WindowResourceSet.h"

#include <algorithm>

namespace Control {

using Window::BrushSlot;
using Window::Rect;

namespace {

constexpr int32_t kCursorHeight = 32;

// Plain division rounds toward zero: -1 / 8 is 0, whereas this gives -1.
int32_t floorDiv(int32_t a, int32_t b) {
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

ZoomGaugeControl::ZoomGaugeControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(host, x, y, w, h) {
    receivesWheel = true;
    procMove();
}

ZoomGaugeControl::ZoomGaugeControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(parent, x, y, w, h) {
    receivesWheel = true;
    procMove();
}

// If there were 10 cells, a width of 105 would give cells of 10 and a margin of 2. The minimum of
// 1 keeps applyPointer() from dividing by zero in a narrow control, where the margin can turn
// negative. The constructors call this so the geometry is ready early.
void ZoomGaugeControl::procMove() {
    const int32_t width = fullRect().width;
    cells_ = Edit::FrameZoom::kStepCount - 1;
    cellWidth_ = std::max(width / cells_, 1);
    leftMargin_ = (width - cellWidth_ * cells_) / 2;
}

void ZoomGaugeControl::request(const Edit::FrameZoom& requested) {
    if (requested.value != zoom.value)
        onChange(*this, requested);
}

void ZoomGaugeControl::applyPointer(int32_t x) {
    // Floored, so that a pointer left of the first cell means no lit cell.
    const int32_t index = std::clamp(floorDiv(x - leftMargin_, cellWidth_) + 1, 0, cells_);
    Edit::FrameZoom requested;
    requested.value = Edit::FrameZoom::stepValue(index);
    requested.callback = zoom.callback;
    request(requested);
}

void ZoomGaugeControl::onLButtonDown(int32_t x, int32_t) {
    // Drags measured from the control's own left edge sweep the level.
    const int32_t fromLeft = x + visibleRect().x - fullRect().x;
    mouseService().startDrag(fullRect().x - visibleRect().x, 0, Window::Cursor::Arrow);
    applyPointer(fromLeft);
}

void ZoomGaugeControl::onMouseDrag(int32_t dx, int32_t) {
    applyPointer(dx);
}

void ZoomGaugeControl::onMouseWheel(int32_t, int32_t, int32_t delta) {
    // Only the sign counts, so a delta of 240 moves one step just as 120 does.
    request(Edit::FrameZoom::step(zoom, delta > 0 ? 1 : -1));
}

void ZoomGaugeControl::onMouseHover() {
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, u"レイヤー表示の拡大率を変更",
                                   -1);
}

void ZoomGaugeControl::procPaint() {
    const Rect& area = visibleRect();
    if (area.width <= 0 || area.height <= 0)
        return;
    Window::WindowResourceSet& set = host().owner->owner().windowResources(window());
    auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
    // Negative when the control is cut off at the left or top, which shifts the cells so that the
    // right part shows.
    const int32_t ox = fullRect().x - area.x, oy = fullRect().y - area.y;
    fillRect(0, 0, area.width, area.height, set.brush(BrushSlot::Background));
    const Media::Brush& lit = set.brush(hovered ? BrushSlot::ZoomGaugeHover : BrushSlot::ZoomGauge);
    const Media::Brush& off = set.brush(hovered ? BrushSlot::ZoomGaugeOffHover : BrushSlot::ZoomGaugeOff);
    for (int32_t i = 0; i < cells_; ++i) {
        const int32_t left = ox + i * cellWidth_ + leftMargin_;
        // One pixel is left free between cells. Level 3 lights cells 0 to 2, and level 0 lights
        // none.
        fillRect(left, oy + 2, left + cellWidth_ - 1, oy + fullRect().height - 2, i < level ? lit : off);
    }
}

} // namespace Control
