/*
 * Gives the pane buttons their shared press, tooltip, clipping and frame behaviour, and paints the
 * bitmap and icon kinds. Entering, leaving, pressing and losing the capture each call the virtual
 * procPaint, which reads hovered, pressed and enabled afresh, so no separate look is stored. Each
 * procPaint here checks paintable, then clips, moves the origin, fills, draws its picture and
 * strokes the frame last, so that the picture cannot cover the frame.
 */
#include "controls/ButtonControl.h"

#include "controls/ButtonIcons.h"
#include "controls/ToolTips.h"
#include "controls/WindowClient.h"
#include "controls/WindowMouseService.h"

#include <cassert>

namespace Control {

namespace {

// The pointer's own height, so that a tip does not sit under it.
constexpr int32_t kCursorHeight = 32;
constexpr int32_t kFrameWidth = 2;

} // namespace

BrushSlot stateBrush(const Window::WindowMouse& button) {
    if (!button.enabled)
        return BrushSlot::ButtonBodyDisable;
    if (button.pressed)
        return BrushSlot::ButtonBodyPress;
    if (button.hovered)
        return BrushSlot::ButtonBodyHover;
    return BrushSlot::ButtonBody;
}

ButtonControl::ButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(host, x, y, w, h) {
}

ButtonControl::ButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(parent, x, y, w, h) {
}

void ButtonControl::claimPress() {
    mouseService().startDrag(0, 0, mouseService().cursor.defaultCursor);
}

void ButtonControl::onLButtonDown(int32_t, int32_t) {
    claimPress();
    procPaint();
    // Runs last, so the press is claimed and painted however long the handler takes. What the
    // handler changes on the button needs another paint to show.
    if (clickCallback)
        clickCallback(*this);
}

void ButtonControl::onMouseHover() {
    if (toolTipText.empty())
        return;
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, toolTipText, -1);
}

bool ButtonControl::paintable() const {
    // Both rectangles count: a control of full size may still be clipped away entirely by its
    // parent.
    return visibleRect().width >= 1 && visibleRect().height >= 1 && fullRect().width >= 1 &&
           fullRect().height >= 1;
}

Media::RenderTarget::DrawScope ButtonControl::clipToVisible() {
    // Callers keep the returned scope in a local until procPaint ends, so that it spans all their
    // drawing.
    const Window::Rect& area = visibleRect();
    return beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
}

void ButtonControl::originAtCorner() {
    // With the full rectangle at x 100 and the visible part from 120, drawing at 0 lands on 100
    // and the clip drops the first 20 columns. Using the visible corner would shift the picture
    // instead.
    originX = fullRect().x;
    originY = fullRect().y;
}

void ButtonControl::strokeFrame(int32_t strokeWidth) {
    drawRectangle(0, 0, fullRect().width, fullRect().height, brush(BrushSlot::Border), strokeWidth, nullptr);
}

BitmapButtonControl::BitmapButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w,
                                         int32_t h)
    : ButtonControl(host, x, y, w, h), backgroundBrush(&brush(BrushSlot::Background)) {
}

BitmapButtonControl::BitmapButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w,
                                         int32_t h)
    : ButtonControl(parent, x, y, w, h), backgroundBrush(&brush(BrushSlot::Background)) {
}

void BitmapButtonControl::procPaint() {
    if (!paintable())
        return;
    auto scope = clipToVisible();
    originAtCorner();
    const int32_t w = fullRect().width, h = fullRect().height;
    // A null brush turns off the whole fill, the hover and press colours included.
    if (backgroundBrush) {
        // A framed button counts as lit even at rest, so backgroundBrush shows only on an unframed
        // one.
        const bool lit = framed || hovered || pressed;
        fillRect(0, 0, w, h, lit ? brush(stateBrush(*this)) : *backgroundBrush);
    }
    if (bitmap)
        drawBitmap(*bitmap, 0, 0, w, h, 1.0f);
    if (framed)
        strokeFrame(kFrameWidth);
}

IconButtonControl::IconButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                                     const Media::IconShape* shape)
    : ButtonControl(host, x, y, w, h), shape(shape) {
    // procPaint dereferences the shape without a test, so an owner that swaps it later must keep
    // it non-null and alive.
    assert(shape);
}

IconButtonControl::IconButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w,
                                     int32_t h, const Media::IconShape* shape)
    : ButtonControl(parent, x, y, w, h), shape(shape) {
    assert(shape);
}

// Null leaves the background as it is.
const Media::Brush* IconButtonControl::bodyBrush() {
    if (framed || iconBrush) {
        // With both brushes set, the owner's background shows at rest and the state brush only
        // under the mouse or a press.
        if (backgroundBrush && iconBrush && !hovered && !pressed)
            return backgroundBrush;
        return &brush(stateBrush(*this));
    }
    // A flat button without an icon brush shows its state through the icon. Filling the body with
    // the state brush too would make the icon vanish into it.
    return backgroundBrush;
}

const Media::Brush& IconButtonControl::shapeBrush() {
    if (iconBrush)
        return *iconBrush;
    if (framed)
        return brush(enabled ? BrushSlot::Text : BrushSlot::TextDisable);
    return brush(stateBrush(*this));
}

void IconButtonControl::procPaint() {
    if (!paintable())
        return;
    auto scope = clipToVisible();
    originAtCorner();
    const int32_t w = fullRect().width, h = fullRect().height;
    if (const Media::Brush* body = bodyBrush())
        fillRect(0, 0, w, h, *body);
    // Width and height go in separately, so the icon stretches with an oblong button, unlike the
    // check mark, which passes the shorter side twice.
    drawIcon(*shape, 0, 0, float(w), float(h), shapeBrush(), iconStroke());
    if (framed)
        strokeFrame(kFrameWidth);
}

} // namespace Control
