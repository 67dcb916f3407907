/*
 * Draws a line of text and, while the pointer is inside, a small clear button over its right end.
 * Entering decides through clearCallback and clearPredicate whether the part shows, moving tracks
 * whether the pointer is on it, and a press there runs clearCallback. These handlers share
 * clearShown and clearHovered, which procPaint reads to draw the part.
 */
#include "controls/ButtonTextClear.h"

#include "controls/ButtonIcons.h"
#include "controls/WindowClient.h"

namespace Control {

TextClearButtonControl::TextClearButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w,
                                               int32_t h, Resource::TextFormatList& formats)
    : WindowControlRenderTarget(host, x, y, w, h), textFormat(&formats[Resource::TextFormatList::Control]) {
}

Media::Brush& TextClearButtonControl::brush(BrushSlot slot) const {
    return host().owner->owner().windowResources(window()).brush(slot);
}

void TextClearButtonControl::onMouseEnter() {
    if (!clearCallback)
        return;
    // The predicate is asked once per entry, so a change in its answer while the pointer stays
    // inside is not noticed.
    clearShown = !clearPredicate || clearPredicate();
    procPaint();
}

void TextClearButtonControl::onMouseMove(int32_t x, int32_t) {
    if (!clearShown)
        return;
    // The part is a square at the right end. In a control of 200 by 24 it reacts from x = 178 and
    // is drawn from x = 180.
    const bool over = x >= fullRect().width - fullRect().height + 2;
    // Repaints only when the pointer crosses the edge of the part, not on each move.
    if (over == clearHovered)
        return;
    clearHovered = over;
    procPaint();
}

void TextClearButtonControl::onMouseLeave() {
    if (!clearCallback)
        return;
    clearShown = false;
    clearHovered = false;
    procPaint();
}

void TextClearButtonControl::onLButtonDown(int32_t, int32_t) {
    if (!clearShown || !clearHovered)
        return;
    // clearShown can be true here only if a callback was set on entry. Both flags drop before the
    // call, so a repaint made by the callback leaves the part out, and a second press does nothing
    // until the pointer enters again.
    clearShown = false;
    clearHovered = false;
    clearCallback();
}

void TextClearButtonControl::onMouseHover() {
    if (hoverCallback)
        hoverCallback();
}

void TextClearButtonControl::procPaint() {
    const Window::Rect& area = visibleRect();
    if (area.width < 1 || area.height < 1 || fullRect().width < 1 || fullRect().height < 1)
        return;
    auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
    // Moves the origin to the control's full corner, so the drawing below uses local coordinates
    // even when only a part of the control is visible.
    originX = fullRect().x;
    originY = fullRect().y;
    if (backgroundBrushProvider)
        fillRect(0, 0, fullRect().width, fullRect().height, backgroundBrushProvider());
    auto layout = Resource::TextLayout::create(*textFormat, text);
    const float textHeight = Resource::TextLayout::getMetrics(*layout).height;
    drawTextLayout(*layout, 0, (float(fullRect().height) - textHeight) / 2, brush(BrushSlot::Text));
    if (clearShown)
        drawClearPart();
}

void TextClearButtonControl::drawClearPart() {
    const int32_t w = fullRect().width, h = fullRect().height;
    // With 200 by 24 the part spans x from 180 to 200 and y from 2 to 22, a square of 20, which is
    // the h - 4 given to the icon. It is drawn after the text and covers the text's end.
    const int32_t left = w - h + 4;
    fillRect(left, 2, w, h - 2, brush(clearHovered ? BrushSlot::ButtonBodyHover : BrushSlot::ButtonBody));
    drawIcon(IconCross, float(left), 2, float(h - 4), float(h - 4), brush(BrushSlot::Text), iconStroke());
    drawRectangle(left, 2, w, h - 2, brush(BrushSlot::Border), 1, nullptr);
}

} // namespace Control
