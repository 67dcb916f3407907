/*
 * Draws the frame ruler with the selected range and the cursor frame, and passes presses and wheel
 * turns on to the object area. Each paint reads the pane's scene afresh and turns frames into
 * pixels through the pane and the ruler functions, so no scroll or zoom state is kept here. Mouse
 * positions are first converted to the object area's coordinates, and without an object area that
 * input is ignored.
 */
#include "panes/TimeGaugeControl.h"

#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "panes/EditComponent.h"
#include "panes/TimelineCoordinates.h"
#include "platform/ui/Menu.h"

#include <cmath>

namespace Component {

using Window::BrushSlot;

namespace {

float displayScale() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    // Without a setting service the scale is 1, so the ruler can still choose its step.
    return settings ? settings->system.highDpiScale : 1.0f;
}

} // namespace

TimeGaugeControl::TimeGaugeControl(EditComponent& pane, Window::ControlHost& host, int32_t x, int32_t y,
                                   int32_t w, int32_t h, Resource::TextFormatList& formats)
    : WindowControlRenderTarget(host, x, y, w, h), pane_(pane),
      textFormat_(formats[Resource::TextFormatList::TimeGauge]) {
    receivesRButton = true;
    receivesWheel = true;
    receivesContextMenu = true;
}

Platform::Ui::Point TimeGaugeControl::toObjectArea(int32_t x, int32_t y) const {
    // Adds this control's origin and subtracts the object area's, which needs both rectangles in
    // the same coordinates. With the gauge at (100, 0) and the area at (100, 30), the point (5,
    // 10) becomes (5, -20): a negative y is normal for an area below. The caller checks
    // objectArea.
    return {x + rect().x - objectArea->rect().x, y + rect().y - objectArea->rect().y};
}

void TimeGaugeControl::onLButtonDown(int32_t x, int32_t y) {
    Window::WindowMouseService& router = mouseService();
    if (!objectArea || router.pressTarget != this)
        return;
    // The press target is changed before the call, so the object area's handler already finds
    // itself as the target. A press that no longer belongs to this control is left alone.
    router.pressTarget = objectArea;
    const Platform::Ui::Point at = toObjectArea(x, y);
    objectArea->onLButtonDown(at.x, at.y);
}

void TimeGaugeControl::onRButtonDown(int32_t x, int32_t y) {
    Window::WindowMouseService& router = mouseService();
    if (!objectArea || router.pressTarget != this)
        return;
    // The same handover as for the left button, again before the handler runs.
    router.pressTarget = objectArea;
    const Platform::Ui::Point at = toObjectArea(x, y);
    objectArea->onRButtonDown(at.x, at.y);
}

void TimeGaugeControl::onMouseWheel(int32_t x, int32_t y, int32_t delta) {
    if (!objectArea)
        return;
    const Platform::Ui::Point at = toObjectArea(x, y);
    // A wheel turn has no press to hand over, so the press target stays as it is.
    objectArea->onMouseWheel(at.x, at.y, delta);
}

void TimeGaugeControl::onContextMenu(int32_t, int32_t) {
    const Edit::Scene& scene = pane_.scene();
    Window::PopupMenu menu;
    const Window::MenuItem clear =
        menu.insertItem(u"フレーム範囲選択を解除", [this] { pane_.clearFrameSelection(); });
    // A negative end means that no range is selected; drawSelection makes the same test.
    clear.menu->setItemEnabled(clear.id, scene.selectionFirst >= 0 && scene.selectionLast >= 0);
    menu.insertSeparator();
    pane_.appendOptionsMenu(menu);
    menu.show();
}

void TimeGaugeControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    fillRectangle(resources().brush(BrushSlot::Background));
    // The order matters: the selection fills the lower half, so the ruler's ticks must follow it,
    // and the cursor goes on top.
    drawSelection(full.width, full.height);
    drawRuler(full.width, full.height);
    drawCursor(full.width, full.height);
}

void TimeGaugeControl::drawSelection(int32_t w, int32_t h) {
    const Edit::Scene& scene = pane_.scene();
    if (scene.selectionFirst < 0 || scene.selectionLast < 0)
        return;
    const int32_t top = int32_t(h * 0.5) + 1;
    // The whole lower band is first painted as outside the range, then the selected part is
    // painted over it.
    fillRect(0, top, w, h, resources().brush(BrushSlot::FrameRangeOutside));
    const int32_t left = clampPixel(pane_.xOf(scene.selectionFirst), w);
    // The last frame is part of the selection, so the right edge is the start of the next one; a
    // range of one frame keeps its width. Widening before the addition prevents overflow at the
    // largest frame number.
    const int32_t right = clampPixel(pane_.xOf(int64_t(scene.selectionLast) + 1), w);
    fillRect(left, top, right, h, resources().brush(BrushSlot::FrameRangeSelect));
}

void TimeGaugeControl::drawRuler(int32_t w, int32_t h) {
    const Edit::Scene& scene = pane_.scene();
    const int32_t half = int32_t(h * 0.5), quarters = int32_t(h * 0.75);
    // Places the label just above the middle, where the major ticks begin: a height of 40 and a
    // line height of 14 give 20 - 14 + 1 = 7.
    const float labelTop = std::round(float(h) * 0.5f - textFormat_.getLineHeight()) + 1;
    const Media::Brush& text = resources().brush(BrushSlot::Text);
    const Media::Brush& border = resources().brush(BrushSlot::Border);
    const int32_t zoom = scene.zoom.value;
    for (const RulerTick& tick : rulerTicks(scene.displayFrame, zoom, rulerStep(displayScale(), zoom), w)) {
        const int32_t x = clampPixel(tick.x, w);
        if (tick.major) {
            auto layout = Resource::TextLayout::create(
                textFormat_, rulerLabel(tick.frame, scene.videoRate, scene.videoScale));
            drawTextLayout(*layout, float(x), labelTop, text);
        }
        // A tick left of the control loses only its line; the label of a major one is still drawn.
        // Major lines start at half the height, minor ones at three quarters.
        if (tick.x >= 0)
            drawLine(x, tick.major ? half : quarters, x, h, border, 1, nullptr);
    }
}

void TimeGaugeControl::drawCursor(int32_t w, int32_t h) {
    const int32_t frame = pane_.scene().cursorFrame;
    // The distance to the next frame's position is the width of one frame at the current zoom.
    const int64_t a = pane_.xOf(frame), b = pane_.xOf(int64_t(frame) + 1);
    if (b < 0 || a >= w)
        return;
    // A frame narrower than 2 pixels is drawn as a line. After the test above, a lies between -1
    // and w - 1 here, so the narrowing casts lose nothing.
    if (b - a < 2) {
        drawLine(int32_t(a), 0, int32_t(a), h, resources().brush(BrushSlot::FrameCursor), 1, nullptr);
        return;
    }
    // A wide frame can begin left of the control or end beyond it, so both edges are clamped.
    fillRect(clampPixel(a, w), 0, clampPixel(b, w), h, resources().brush(BrushSlot::FrameCursorWide));
}

} // namespace Component
