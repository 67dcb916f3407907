/*
 * Paints a text button with a bitmap at its right end that acts as a second mouse target. procMove
 * gives that target its square, and procPaint draws the body, the label, the icon and then the
 * frame. The icon part keeps its own hover and press state but has no drawing of its own: its
 * mouse events repaint the whole button, and drawIcon reads the state from there.
 */
#include "controls/ButtonTextIcon.h"

#include "controls/ToolTips.h"
#include "controls/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Control {

namespace {

constexpr uint32_t kIconPartDepth = 300;
constexpr int32_t kIconInset = 3;
constexpr float kIdleIconOpacity = 0.7f;
constexpr int32_t kCursorHeight = 32;

} // namespace

TextIconButtonControl::IconControl::IconControl(TextIconButtonControl& button)
    : WindowMouse(button.window(), &area, kIconPartDepth), button_(button) {
    // Stays out of hit testing until procMove finds an icon and gives the part an area.
    hitTestable = false;
}

void TextIconButtonControl::IconControl::onLButtonDown(int32_t, int32_t) {
    mouseService().startDrag(0, 0, mouseService().cursor.defaultCursor);
    // The repaint comes before the callback, so it does not wait for the callback's work.
    button_.procPaint();
    if (button_.iconClickCallback)
        button_.iconClickCallback(button_);
}

void TextIconButtonControl::IconControl::onMouseHover() {
    if (button_.iconToolTipText.empty())
        return;
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, button_.iconToolTipText, -1);
}

TextIconButtonControl::TextIconButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w,
                                             int32_t h, std::u16string label,
                                             Resource::TextFormatList& formats)
    : ButtonControl(host, x, y, w, h), textFormat(&formats[Resource::TextFormatList::Control]),
      label(std::move(label)) {
}

void TextIconButtonControl::procMove() {
    // Must run again whenever icon is set or cleared, since the hit test and the area are updated
    // here and not in painting.
    iconPart.hitTestable = icon != nullptr;
    if (!icon) {
        iconPart.area = {};
        return;
    }
    const Window::Rect& full = fullRect();
    // The square is as wide as the button is high. A button at x = 10 with 120 by 24 gets a part
    // from x = 106 to 130, in the same coordinates as fullRect.
    iconPart.area = {full.x + full.width - full.height, full.y, full.height, full.height};
}

void TextIconButtonControl::procPaint() {
    if (!paintable())
        return;
    auto scope = clipToVisible();
    originAtCorner();
    const int32_t w = fullRect().width, h = fullRect().height;
    fillRect(0, 0, w, h, brush(stateBrush(*this)));
    auto layout = Resource::TextLayout::create(*textFormat, label);
    const Canvas::TextMetrics size = Resource::TextLayout::getMetrics(*layout);
    // The label is centred in the full width, icon square included, so a long label can reach
    // under the icon.
    const Canvas::Point at =
        labelOffset(LabelStyle::Centred, w, h, std::ceil(size.width), std::ceil(size.height));
    drawTextLayout(*layout, at.x, at.y, brush(enabled ? BrushSlot::Text : BrushSlot::TextDisable));
    if (icon)
        drawIcon();
    strokeFrame(2);
}

void TextIconButtonControl::drawIcon() {
    const int32_t w = fullRect().width, h = fullRect().height, left = w - h;
    // Local coordinates: with 120 by 24, left is 96 and the bitmap fills (99, 3) to (117, 21).
    // Without hover the bitmap is drawn fainter and straight on the button's body.
    if (!iconPart.hovered) {
        drawBitmap(*icon, left + kIconInset, kIconInset, w - kIconInset, h - kIconInset, kIdleIconOpacity);
        return;
    }
    const BrushSlot body = !iconPart.enabled  ? BrushSlot::ButtonBodyDisable
                           : iconPart.pressed ? BrushSlot::ButtonBodyPress
                                              : BrushSlot::ButtonBodyHover;
    // The square gets its own body colour, which also covers any label text beneath it; the frame
    // is stroked afterwards by procPaint.
    fillRect(left, 0, w, h, brush(body));
    drawBitmap(*icon, left + kIconInset, kIconInset, w - kIconInset, h - kIconInset, 1.0f);
}

} // namespace Control
