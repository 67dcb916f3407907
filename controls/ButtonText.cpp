/*
 * Paints buttons with a text label and lets one kind of them take the mouse wheel. Painting fills
 * the body, measures the label, asks labelOffset for its corner, draws it and strokes the frame
 * last, so that the fill cannot cover the frame. For the wheel kind, entering and leaving with the
 * pointer set receivesWheel, while canReceiveWheel also asks the predicate.
 */
#include "controls/ButtonText.h"

#include <algorithm>
#include <cmath>

namespace Control {

namespace {

constexpr float kLabelMargin = 3.0f;
constexpr int32_t kTrimInset = 4;

} // namespace

Canvas::Point labelOffset(LabelStyle style, int32_t width, int32_t height, float labelWidth,
                          float labelHeight) {
    // For a label of 40 by 16 in a button of 100 by 24 the centred corner is (30, 4). With a drop
    // mark the left offset is 16 / 6, about 2.7, which the margin raises to 3. A label larger than
    // the button gives a negative offset, which also becomes 3.
    const float top = (float(height) - labelHeight) / 2;
    const float left =
        style == LabelStyle::LeftWithDropMark ? labelHeight / 6 : (float(width) - labelWidth) / 2;
    return {std::max(left, kLabelMargin), std::max(top, kLabelMargin)};
}

Resource::TextFormatList& paneFormats() {
    return Resource::ResourceHolder::Get().textFormats;
}

// The button keeps a pointer into formats, so the list must outlive it.
TextButtonControl::TextButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                                     std::u16string label, Resource::TextFormatList& formats)
    : ButtonControl(host, x, y, w, h), textFormat(&formats[Resource::TextFormatList::Control]),
      label(std::move(label)) {
}

void TextButtonControl::procPaint() {
    if (!paintable())
        return;
    auto scope = clipToVisible();
    originAtCorner();
    const int32_t w = fullRect().width, h = fullRect().height;
    fillRect(0, 0, w, h, brush(stateBrush(*this)));
    auto layout = Resource::TextLayout::create(*textFormat, label);
    const Canvas::TextMetrics size = Resource::TextLayout::getMetrics(*layout);
    const float labelWidth = std::ceil(size.width), labelHeight = std::ceil(size.height);
    // The size was measured before trimming, so a label too wide for the button gets a negative
    // centred offset and starts at the left margin.
    if (labelStyle == LabelStyle::CentredTrimmed)
        Resource::TextLayout::setTrimming(*layout, w - kTrimInset, textFormat->getTrimmingSign());
    const Canvas::Point at = labelOffset(labelStyle, w, h, labelWidth, labelHeight);
    drawTextLayout(*layout, at.x, at.y, brush(enabled ? BrushSlot::Text : BrushSlot::TextDisable));
    if (labelStyle == LabelStyle::LeftWithDropMark)
        drawDropMark(labelHeight);
    strokeFrame(2);
}

void TextButtonControl::drawDropMark(float labelHeight) {
    // The mark scales with the label. With a label height of 20 in a button of 100 by 24, right is
    // 95 and step is 4, giving the corners (95, 8), (83, 8) and (89, 16).
    const float w = float(fullRect().width), middle = float(fullRect().height) / 2;
    const float right = w - labelHeight / 4, step = labelHeight / 5;
    const Canvas::Point mark[3] = {
        {right, middle - step}, {right - 3 * step, middle - step}, {right - 1.5f * step, middle + step}};
    fillPath(mark, brush(BrushSlot::Text));
}

void TextButtonWheelControl::onMouseEnter() {
    // Decided on entry, so a callback set while the pointer is already inside does not change
    // receivesWheel until the next entry.
    receivesWheel = bool(wheelCallback);
    procPaint();
}

void TextButtonWheelControl::onMouseLeave() {
    receivesWheel = false;
    procPaint();
}

void TextButtonWheelControl::onMouseWheel(int32_t, int32_t, int32_t delta) {
    if (wheelCallback && hovered)
        wheelCallback(*this, delta);
}

bool TextButtonWheelControl::canReceiveWheel() {
    if (!wheelCallback || !hovered)
        return false;
    return !wheelPredicate || wheelPredicate(*this);
}

} // namespace Control
