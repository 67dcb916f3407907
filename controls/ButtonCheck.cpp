/*
 * Paints the buttons that keep a checked state. The base class's procPaint fixes the sequence of
 * clip, origin, background, drawCheck and frame, and the subclasses replace only the drawCheck
 * step, so they share the background rules. The state flips in the click callback that
 * setCheckHandler installs. ButtonControl::onLButtonDown paints before it runs that callback, so
 * the new state shows with the next paint, such as the one in onCaptureLost.
 */
#include "controls/ButtonCheck.h"

#include <algorithm>
#include <cmath>

namespace Control {

CheckButtonControl::CheckButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h)
    : ButtonControl(host, x, y, w, h), idleBrush(&brush(BrushSlot::Grouping)) {
}

CheckButtonControl::CheckButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w,
                                       int32_t h)
    : ButtonControl(parent, x, y, w, h), idleBrush(&brush(BrushSlot::Grouping)) {
}

void CheckButtonControl::setCheckHandler(Callback handler) {
    checkCallback = std::move(handler);
    // Overwrites any click callback set before. The lambda reads checkCallback at click time, so
    // an empty handler still leaves a button that toggles.
    clickCallback = [this](ButtonControl&) {
        checked = !checked;
        if (checkCallback)
            checkCallback(*this);
    };
}

void CheckButtonControl::procPaint() {
    if (!paintable())
        return;
    auto scope = clipToVisible();
    originAtCorner();
    // Hover, press or a framed checked state take the state brush; at rest the provider wins over
    // idleBrush, and with neither the old pixels stay.
    const int32_t w = fullRect().width, h = fullRect().height;
    if (hovered || pressed || (framed && checked))
        fillRect(0, 0, w, h, brush(stateBrush(*this)));
    else if (idleBrushProvider)
        fillRect(0, 0, w, h, idleBrushProvider());
    else if (idleBrush)
        fillRect(0, 0, w, h, *idleBrush);
    drawCheck();
    if (framed)
        strokeFrame(2);
}

void CheckButtonControl::drawCheck() {
    if (!checked)
        return;
    // Two strokes in units of the shorter side, with plain caps.
    static const Media::IconShape mark{
        std::nullopt, std::nullopt, {{0.2f, 0.5f, 0.4f, 0.75f, 0.11f}, {0.4f, 0.75f, 0.8f, 0.25f, 0.11f}}};
    static const Media::StrokeStyle plain{};
    // On a 60 by 20 button s is 20, so the mark runs (4,10), (8,15), (16,5) and sits at the left
    // instead of stretching.
    const float s = float(std::min(fullRect().width, fullRect().height));
    drawIcon(mark, 0, 0, s, s, brush(BrushSlot::Text), plain);
}

CheckBitmapButtonControl::CheckBitmapButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w,
                                                   int32_t h)
    : CheckButtonControl(host, x, y, w, h) {
    // Without a frame, being checked no longer selects the state brush, so only the bitmap tells
    // the two states apart at rest.
    framed = false;
}

CheckBitmapButtonControl::CheckBitmapButtonControl(Window::WindowControl& parent, int32_t x, int32_t y,
                                                   int32_t w, int32_t h)
    : CheckButtonControl(parent, x, y, w, h) {
    framed = false;
}

void CheckBitmapButtonControl::drawCheck() {
    // A state whose bitmap is null shows the bare background.
    const Media::Bitmap* shown = checked ? checkedBitmap : uncheckedBitmap;
    if (shown)
        drawBitmap(*shown, 0, 0, fullRect().width, fullRect().height, 1.0f);
}

CheckTextButtonControl::CheckTextButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w,
                                               int32_t h, std::u16string label,
                                               Resource::TextFormatList& formats)
    : CheckButtonControl(host, x, y, w, h), textFormat(&formats[Resource::TextFormatList::Control]),
      label(std::move(label)) {
}

void CheckTextButtonControl::drawCheck() {
    constexpr float kMargin = 2.0f;
    auto layout = Resource::TextLayout::create(*textFormat, label);
    const Canvas::TextMetrics size = Resource::TextLayout::getMetrics(*layout);
    // A label 40.3 wide in a 100-pixel button counts as 41 and starts at 29.5. One 120 wide would
    // start at -10, so the margin holds it at 2 and the clip cuts its end.
    const float left = std::max((float(fullRect().width) - std::ceil(size.width)) / 2, kMargin);
    const float top = std::max((float(fullRect().height) - std::ceil(size.height)) / 2, kMargin);
    // Grey here means unchecked; enabled plays no part in the label's colour.
    drawTextLayout(*layout, left, top, brush(checked ? BrushSlot::Text : BrushSlot::TextDisable));
}

} // namespace Control
