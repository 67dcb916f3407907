/*
 * Paints a static label from its public fields, which procPaint reads afresh, so a change to the
 * text, alignment or brushes shows at the next paint. Both constructors hand makeFormat to the
 * format as its maker and turn hit testing off. The background goes down first, then the text,
 * then the frame over both.
 */
#include "controls/TextControl.h"

#include <memory>

namespace Control {

namespace {

void makeFormat(std::shared_ptr<Media::WriteTextFormat>& result) {
    Resource::TextFormat::createFromSetting("Control", result);
}

} // namespace

TextControl::TextControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                         std::u16string text, Alignment alignment)
    : WindowControlRenderTarget(host, x, y, w, h), text(std::move(text)), alignment(alignment),
      format_(makeFormat) {
    leaveRouter();
}

TextControl::TextControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h,
                         std::u16string text, Alignment alignment)
    : WindowControlRenderTarget(parent, x, y, w, h), text(std::move(text)), alignment(alignment),
      format_(makeFormat) {
    leaveRouter();
}

// A label never takes input: the control beneath it gets the pointer.
void TextControl::leaveRouter() {
    hitTestable = false;
}

void TextControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    // The first scope limits drawing to the visible part; the second puts the origin at the full
    // rectangle's corner, so a partly hidden label keeps its text in place. Both must live until
    // the last draw call.
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    Window::WindowResourceSet& set = resources();
    if (backgroundBrush)
        fillRectangle(set.brush(*backgroundBrush));

    const auto layout = Resource::TextLayout::create(format_, text);
    if (alignment == LeftTrimmed)
        Resource::TextLayout::setTrimming(*layout, full.width - 4, format_.getTrimmingSign());
    const Canvas::TextMetrics metrics = Resource::TextLayout::getMetrics(*layout);
    const float inset = frameBrush ? 2.0f : 0.0f;
    // With a frame, a label 24 high and text 16 high, the text starts at 2 + (24 - 16) / 2 = 6.
    const float top = inset + (float(full.height) - metrics.height) / 2;
    const float left = alignment == Centred ? inset + (float(full.width) - metrics.width) / 2 : inset;
    drawTextLayout(*layout, left, top, set.brush(textBrush));

    if (frameBrush)
        drawRectangle(0, 0, full.width, full.height, set.brush(*frameBrush), 2, nullptr);
}

} // namespace Control
