/*
 * Draws a top-level window and its controls into one shared picture and records which part of it
 * changed. Opening a draw scope moves a target's area and origin, marks the area as drawn and may
 * push a clip; closing it puts the old values back. The drawing operations add the origin to their
 * coordinates and need an open drawing, because the painter exists only between the picture's
 * beginDraw and endDraw. Nested scopes of a window and its controls share the root's count, so
 * only the outermost one starts and ends the drawing.
 */
#include "media/RenderTarget.h"

#include "core/Error.h"
#include "media/GpuError.h"
#include "media/ResourceBuffer.h"

#include <algorithm>
#include <cassert>

namespace Media {

namespace {

// What a drawing without a stroke style of its own strokes with.
const StrokeStyle& plainStroke() {
    static const StrokeStyle style;
    return style;
}

// A null style selects the shared plain one, so callers may pass none.
const Canvas::StrokeStyle& styleOf(const StrokeStyle* style) {
    return (style ? *style : plainStroke()).style;
}

Canvas::Rect rect(float left, float top, float right, float bottom) {
    return {left, top, right, bottom};
}

} // namespace

WindowPicture::WindowPicture(uint32_t width, uint32_t height)
    : surface_(width, height, Canvas::PixelFormat::Argb32Premultiplied) {
}

// The painter works on surface_, so the surface must not be replaced until endDraw has dropped the
// painter; resize asserts this.
void WindowPicture::beginDraw() {
    assert(!painter_);
    painter_.emplace(surface_);
}

void WindowPicture::endDraw() {
    assert(painter_);
    // The painter goes before the callback runs, so onDrawEnd finds the drawing closed and the
    // surface free to read.
    painter_.reset();
    if (onDrawEnd)
        onDrawEnd();
}

Canvas::Painter& WindowPicture::painter() {
    assert(painter_ && "drawing outside a draw scope");
    return *painter_;
}

void WindowPicture::resize(uint32_t width, uint32_t height) {
    assert(!painter_);
    surface_ = Canvas::Surface(width, height, Canvas::PixelFormat::Argb32Premultiplied);
    // The new picture counts as drawn in full. An older, larger area may stay joined to it: after
    // shrinking from 800 to 600 wide the right edge is still 800 until takeDrawn cuts it to 600.
    markDrawn(0, 0, int32_t(width), int32_t(height));
}

// Grows one bounding rectangle: (10, 10, 20, 20) joined with (30, 5, 40, 15) gives (10, 5, 40,
// 20), including the gap between them. Edges outside the picture are accepted here and cut in
// takeDrawn.
void WindowPicture::markDrawn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (right <= left || bottom <= top)
        return;
    // The first area replaces the zeros of an empty one; joining with them would stretch the area
    // to the picture's top left corner.
    if (drawn_.empty()) {
        drawn_ = {left, top, right, bottom};
        return;
    }
    drawn_ = {std::min(drawn_.left, left), std::min(drawn_.top, top), std::max(drawn_.right, right),
              std::max(drawn_.bottom, bottom)};
}

// Hands over the area and starts a new one. An area wholly outside the picture ends up with
// crossed edges after the cut and is returned as all zeros.
WindowPicture::Area WindowPicture::takeDrawn() {
    Area area{std::max(drawn_.left, 0), std::max(drawn_.top, 0),
              std::min(drawn_.right, int32_t(surface_.width())),
              std::min(drawn_.bottom, int32_t(surface_.height()))};
    drawn_ = {};
    return area.empty() ? Area{} : area;
}

RenderTarget::RenderTarget(WindowPicture& picture) : target(&picture), root(this) {
}

// Takes the root of the given target rather than its address, so a pane made from another control
// still counts on the top-level window. Picture and root are plain pointers and must outlive this
// target's drawing.
RenderTarget::RenderTarget(RenderTarget& window) : target(window.target), root(window.root) {
}

RenderTarget::DrawScope::DrawScope(RenderTarget& target, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom, bool absolute)
    : target(target), x(target.x), y(target.y), width(target.width), height(target.height),
      originX(target.originX), originY(target.originY) {
    if (target.root->drawCount++ == 0)
        target.target->beginDraw();
    // A relative area is counted from the target's current area, not from its origin. With the
    // target at (100, 50), the area (10, 5, 60, 25) starts at (110, 55) and is 50 x 20; as an
    // absolute area it starts at (10, 5).
    const int32_t areaX = absolute ? left : target.x + left;
    const int32_t areaY = absolute ? top : target.y + top;
    const int32_t areaWidth = right - left, areaHeight = bottom - top;
    // The window copies only the areas scopes were opened on; drawing stays within them.
    target.target->markDrawn(areaX, areaY, areaX + areaWidth, areaY + areaHeight);
    // Set before the early return, since the origin can differ from the area's corner even when
    // the area stays the same.
    target.originX = areaX;
    target.originY = areaY;
    // An unchanged area gets no clip of its own, and clipped stays false so that the destructor
    // pops nothing.
    if (areaX == x && areaY == y && areaWidth == width && areaHeight == height)
        return;
    target.x = areaX;
    target.y = areaY;
    target.width = areaWidth;
    target.height = areaHeight;
    target.painter().pushClip(
        rect(float(areaX), float(areaY), float(areaX + areaWidth), float(areaY + areaHeight)));
    clipped = true;
}

// Scopes must close in reverse order of opening, as each restores what it found. The clip is
// popped first, because endDraw may destroy the painter.
RenderTarget::DrawScope::~DrawScope() {
    if (clipped)
        target.painter().popClip();
    target.x = x;
    target.y = y;
    target.width = width;
    target.height = height;
    target.originX = originX;
    target.originY = originY;
    target.endDraw();
}

void RenderTarget::endDraw() {
    assert(root->drawCount > 0);
    if (--root->drawCount == 0)
        target->endDraw();
}

void RenderTarget::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Brush& brush,
                            int32_t strokeWidth, const StrokeStyle* style) {
    // Half a pixel moves the line onto pixel centres: a horizontal line at y = 3, 1 wide, runs
    // along 3.5 and covers row 3 alone instead of half of two rows.
    painter().drawLine(at(x1 + 0.5f, y1 + 0.5f), at(x2 + 0.5f, y2 + 0.5f), brush.brush, float(strokeWidth),
                       styleOf(style));
}

void RenderTarget::drawRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, const Brush& brush,
                                 int32_t strokeWidth, const StrokeStyle* style) {
    // Right and bottom are exclusive, so they move inwards: for 0 to 10 the outline runs from 0.5
    // to 9.5, and a stroke 1 wide stays within 0 to 10.
    const Canvas::Point topLeft = at(left + 0.5f, top + 0.5f), bottomRight = at(right - 0.5f, bottom - 0.5f);
    painter().drawRectangle(rect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y), brush.brush,
                            float(strokeWidth), styleOf(style));
}

void RenderTarget::fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, const Brush& brush) {
    const Canvas::Point topLeft = at(float(left), float(top)), bottomRight = at(float(right), float(bottom));
    painter().fillRectangle(rect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y), brush.brush);
}

// The area is already in picture pixels: no origin.
void RenderTarget::fillRectangle(const Brush& brush) {
    painter().fillRectangle(rect(float(x), float(y), float(x + width), float(y + height)), brush.brush);
}

void RenderTarget::fillGradientHorizontal(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                          LinearGradientBrush& brush) {
    // The gradient's points are in picture pixels, as the fill is, so they are set anew for each
    // call and stay changed in the caller's brush.
    const float middle = (float(top) + float(bottom)) / 2;
    brush.setStartPoint(at(float(left), middle));
    brush.setEndPoint(at(float(right), middle));
    fillRect(left, top, right, bottom, brush);
}

// The gradient runs over the upper half; the lower half shows the end colour.
void RenderTarget::fillGradientVertical(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        LinearGradientBrush& brush) {
    const float middleX = (float(left) + float(right)) / 2;
    brush.setStartPoint(at(middleX, float(top)));
    brush.setEndPoint(at(middleX, (float(top) + float(bottom)) / 2));
    fillRect(left, top, right, bottom, brush);
}

void RenderTarget::drawBitmap(const Bitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              float opacity) {
    const Canvas::Point topLeft = at(float(left), float(top)), bottomRight = at(float(right), float(bottom));
    painter().drawSurface(bitmap.surface, rect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y), opacity,
                          Canvas::Interpolation::Linear);
}

void RenderTarget::drawBitmapSampled(const Bitmap& bitmap, float left, float top, float right, float bottom,
                                     float opacity, Canvas::Interpolation interpolation) {
    const Canvas::Point topLeft = at(left, top), bottomRight = at(right, bottom);
    painter().drawSurface(bitmap.surface, rect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y), opacity,
                          interpolation);
}

namespace {

// Adds the origin to each point and closes the figure back to the first. No points give an empty
// path, which also keeps points[0] from being read.
Canvas::Path closedFigure(const Canvas::Point* points, uint32_t count, Canvas::Point origin) {
    Canvas::Path path;
    if (count == 0)
        return path;
    path.beginFigure({points[0].x + origin.x, points[0].y + origin.y});
    for (uint32_t i = 1; i < count; ++i)
        path.lineTo({points[i].x + origin.x, points[i].y + origin.y});
    path.endFigure(true);
    return path;
}

} // namespace

void RenderTarget::drawPath(const Canvas::Point* points, uint32_t count, const Brush& brush,
                            float strokeWidth, const StrokeStyle* style) {
    painter().drawPath(closedFigure(points, count, at(0, 0)), brush.brush, strokeWidth, styleOf(style));
}

void RenderTarget::fillPath(const Canvas::Point points[3], const Brush& brush) {
    painter().fillPath(closedFigure(points, 3, at(0, 0)), brush.brush);
}

void RenderTarget::drawTextLayout(const WriteTextLayout& layout, float px, float py, const Brush& brush) {
    Canvas::drawText(painter(), layout.font, Resource::TextLayout::shownText(layout), at(px, py),
                     brush.brush);
}

void RenderTarget::drawShapedText(const Canvas::ShapedText& text, float px, float py, const Brush& brush) {
    text.draw(painter(), at(px, py), brush.brush);
}

void RenderTarget::drawIcon(const IconShape& icon, float px, float py, float scaleX, float scaleY,
                            const Brush& brush, const StrokeStyle& roundStyle) {
    // Maps unit coordinates to the target's own: with px = 10 and scaleX = 20, 0.5 becomes 20. The
    // origin is still to be added.
    auto place = [&](float ix, float iy) { return Canvas::Point{px + scaleX * ix, py + scaleY * iy}; };
    if (icon.triangle) {
        const auto& t = *icon.triangle;
        const Canvas::Point points[3] = {place(t[0].x, t[0].y), place(t[1].x, t[1].y), place(t[2].x, t[2].y)};
        // The points go in without the origin, because fillPath adds it; the rectangle and the
        // lines below call the painter directly and add it themselves.
        fillPath(points, brush);
    }
    if (icon.rectangle) {
        const Canvas::Rect& r = *icon.rectangle;
        const Canvas::Point topLeft = place(r.left, r.top), bottomRight = place(r.right, r.bottom);
        const Canvas::Point from = at(topLeft.x, topLeft.y), to = at(bottomRight.x, bottomRight.y);
        painter().fillRectangle(rect(from.x, from.y, to.x, to.y), brush.brush);
    }
    // Every line is as wide as the vertical scale says, horizontal lines too.
    for (const IconShape::Line& line : icon.lines) {
        const Canvas::Point from = place(line.x1, line.y1), to = place(line.x2, line.y2);
        painter().drawLine(at(from.x, from.y), at(to.x, to.y), brush.brush, scaleY * line.width,
                           roundStyle.style);
    }
}

void WindowTemporaryImage::pushImage(RenderTarget& source, int32_t column, int32_t stripWidth,
                                     int32_t stripHeight) {
    control = &source;
    x = column;
    y = 0;
    width = stripWidth;
    height = stripHeight;
    // An empty strip keeps nothing, so that popImage draws nothing.
    if (width <= 0 || height <= 0) {
        bitmap.resource.reset();
        return;
    }
    // A strip of the same size reuses the bitmap, so saving repeatedly allocates nothing.
    const bool sameSize = bitmap.resource && int32_t(bitmap.resource->surface.width()) == width &&
                          int32_t(bitmap.resource->surface.height()) == height;
    if (!sameSize)
        bitmap.resource = std::make_shared<Bitmap>(
            Canvas::Surface(uint32_t(width), uint32_t(height), Canvas::PixelFormat::Argb32Premultiplied));
    bitmap.resource->surface.copyFrom(control->target->surface(), control->x + x, control->y);
}

// The place is worked out from the control's present position, so the control must still exist and
// not have moved since pushImage. The strip is kept afterwards and can be drawn again.
void WindowTemporaryImage::popImage() {
    if (!control || !bitmap.resource)
        return;
    RenderTarget& root = *control->root;
    // Counts on the root without a DrawScope, as the coordinates are already picture pixels and no
    // origin or clip is wanted. Inside an open scope it joins that drawing; otherwise it opens
    // one, which the endDraw below closes.
    if (root.drawCount++ == 0)
        root.target->beginDraw();
    const float left = float(control->x + x), top = float(control->y);
    root.target->markDrawn(control->x + x, control->y, control->x + x + width, control->y + height);
    // Drawn at its own size on whole pixels, so nearest sampling takes each pixel from its own
    // place without mixing neighbours.
    root.target->painter().drawSurface(bitmap.resource->surface, rect(left, top, left + width, top + height),
                                       1.0f, Canvas::Interpolation::Nearest);
    root.endDraw();
}

} // namespace Media
