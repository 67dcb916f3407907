/*
 * Computes, draws and handles input for a colour picker made of a hue ring around a
 * saturation/value square. CircleGeometry turns the control's size into pixel measures,
 * CirclePicture renders ring and square into a byte buffer with them, and the control draws that
 * buffer with markers on top. The colour itself lives in the pane: painting reads hue, saturation,
 * value and base angle from it, and a drag writes them back. Drawing, markers and hit testing must
 * agree on one convention, with the base angle at the top and hue growing clockwise. A move of the
 * control sets the geometry that painting and the mouse handlers then rely on.
 */
#include "panes/ColorCircle.h"

#include "controls/WindowMouseService.h"
#include "media/Color.h"
#include "panes/ColorSettingComponent.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

namespace Component {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTurn = 6.2831855f;
constexpr int32_t kHoverReach = 8;
constexpr int kCircleSegments = 64;

// Rounds instead of truncating, so 127.5 gives 128, and clamps so that results slightly outside
// the range cannot wrap around in the byte.
uint8_t nearestByte(float value) {
    return uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

// The pure hue of the ring at a pixel, k the sixth of the turn and t how far through it.
std::array<uint8_t, 3> ringColour(int32_t k, uint8_t t) {
    // The sixths run backwards through the hues (red, magenta, blue, cyan, green, yellow) because
    // the angle in buildRing grows anticlockwise. Neighbouring sixths meet without a seam: k = 0
    // with t = 255 and k = 1 with t = 0 both give {255, 0, 255}.
    switch (k) {
    case 0:
        return {255, 0, t};
    case 1:
        return {uint8_t(255 - t), 0, 255};
    case 2:
        return {0, t, 255};
    case 3:
        return {0, 255, uint8_t(255 - t)};
    case 4:
        return {t, 255, 0};
    default:
        return {255, uint8_t(255 - t), 0};
    }
}

void strokeCircle(Media::RenderTarget& target, float cx, float cy, float radius, const Media::Brush& brush,
                  float width) {
    std::array<Canvas::Point, kCircleSegments + 1> points;
    // The loop includes kCircleSegments itself, so the last point lies a full turn from the first
    // and closes the outline.
    for (int i = 0; i <= kCircleSegments; ++i) {
        const float a = kTurn * float(i) / kCircleSegments;
        points[size_t(i)] = {cx + radius * std::cos(a), cy + radius * std::sin(a)};
    }
    target.drawPath(points.data(), uint32_t(points.size()), brush, width, nullptr);
}

void strokeLine(Media::RenderTarget& target, Canvas::Point from, Canvas::Point to, const Media::Brush& brush,
                float width) {
    const Canvas::Point points[2] = {from, to};
    target.drawPath(points, 2, brush, width, nullptr);
}

} // namespace

// ---- geometry ----

CircleGeometry CircleGeometry::forSize(int32_t width, int32_t height) {
    // A 100 x 100 control gives diameter 98, ring width 12, square side int(74 * 0.7071) - 4 = 48
    // and offset 25. The factor is 1/√2, the side of a square inscribed in the ring's inner
    // circle, and the 4 keeps the corners off the ring.
    CircleGeometry g;
    g.diameter = std::max(std::min(width, height) - 2, 0);
    g.ringWidth = g.diameter / 8;
    g.squareSide = std::max(int32_t(float(g.diameter - 2 * g.ringWidth) * 0.70710677f) - 4, 0);
    // A square of one pixel has no span to divide saturation and value over.
    if (g.squareSide < 2) {
        g.squareSide = 0;
        // A zero diameter is the mark for "nothing to show" that partAt and procPaint test;
        // ringWidth may still be non-zero here.
        g.diameter = 0;
    }
    g.squareOffset = (g.diameter - g.squareSide) / 2;
    return g;
}

CirclePart CircleGeometry::partAt(int32_t x, int32_t y) const {
    if (diameter == 0)
        return CirclePart::None;
    const float half = float(diameter) / 2.0f;
    const float dist = std::hypot(float(x) - half, float(y) - half);
    // Signed distance to the ring band, negative inside it; square below is the same for the
    // square. With diameter 98, the point (49, 18) has ring 6 and square 7 and counts as the ring,
    // while (49, 19) has 7 and 6 and counts as the square.
    const int32_t ring = std::abs(int32_t(dist) - (diameter - ringWidth) / 2) - ringWidth / 2;
    const int32_t square = std::max(
        {squareOffset - x, x - squareSide - squareOffset, squareOffset - y, y - squareSide - squareOffset});
    if (ring > kHoverReach && square > kHoverReach)
        return CirclePart::None;
    return ring < square ? CirclePart::Ring : CirclePart::Square;
}

std::optional<float> CircleGeometry::hueAt(int32_t dx, int32_t dy, int32_t baseAngle) {
    if (dx == 0 && dy == 0)
        return std::nullopt;
    // Passing dx first and -dy second makes zero point up and the angle grow clockwise. A point
    // straight to the right gives 0.25 for base angle 0 and 0.5 for base angle 90; the floor below
    // wraps the sum into one turn.
    const float turn = std::atan2(float(dx), float(-dy)) / kTurn + float(baseAngle) / 360.0f + 1.0f;
    return turn - std::floor(turn);
}

// ---- picture ----

bool CirclePicture::update(const CircleGeometry& geometry, int32_t baseAngle, float hue) {
    // Ring width and square side both follow from the diameter, so comparing the diameter covers
    // them too. An empty ringAngle_, as at the start or after invalidate, differs from every angle
    // and forces a rebuild.
    const bool ringStale = size_ != geometry.diameter || ringAngle_ != baseAngle;
    if (!ringStale && hue == cachedHue_)
        return false;
    if (ringStale)
        buildRing(geometry.diameter, geometry.ringWidth, baseAngle);
    // Has to follow buildRing, which clears the whole buffer, square included.
    drawSquare(geometry, hue);
    cachedHue_ = hue;
    return true;
}

std::array<uint8_t, 4> CirclePicture::pixel(int32_t x, int32_t y) const {
    assert(x >= 0 && y >= 0 && x < size_ && y < size_ && "a pixel of the picture");
    const uint8_t* p = &pixels_[(size_t(y) * size_t(size_) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void CirclePicture::buildRing(int32_t diameter, int32_t ringWidth, int32_t baseAngle) {
    ++ringBuilds_;
    size_ = diameter;
    ringAngle_ = baseAngle;
    pixels_.assign(size_t(diameter) * size_t(diameter) * 4, 0);
    const float r = float(diameter) / 2.0f;
    const float inner = r - float(ringWidth);
    // Turns the ring so that the base angle lands at the top. There atan2 gives pi and p is 12 -
    // baseAngle / 60; for 90 that is 10.5, so k = 4 and t = 128, the colour of hue 90 degrees, as
    // in hueAt.
    const float shift = 6.0f - float(baseAngle) / 60.0f;
    for (int32_t y = 0; y < diameter; ++y) {
        for (int32_t x = 0; x < diameter; ++x) {
            const float dx = float(x) - r, dy = float(y) - r;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > r || d < inner || (dx == 0.0f && dy == 0.0f))
                continue;
            const float p = (std::atan2(dx, dy) + kPi) * 3.0f / kPi + shift;
            const float n = std::floor(p);
            const uint8_t t = nearestByte((p - n) * 255.0f);
            // The second modulo keeps k in 0 to 5 when a large base angle makes n negative: -1
            // becomes 5.
            const int32_t k = ((int32_t(n) % 6) + 6) % 6;
            std::array<uint8_t, 3> rgb = ringColour(k, t);
            // Alpha fades over the last pixel at both rims, which smooths the edges. At 0.4 pixels
            // from a rim c is 102, and {128, 255, 0} is stored as {51, 102, 0} because the format
            // is premultiplied.
            const uint8_t c = nearestByte(std::min(d - inner, r - d) * 255.0f);
            uint8_t* out = &pixels_[(size_t(y) * size_t(diameter) + size_t(x)) * 4];
            for (size_t i = 0; i < 3; ++i)
                out[i] = c < 255 ? uint8_t(rgb[i] * c / 255) : rgb[i];
            out[3] = c;
        }
    }
}

void CirclePicture::drawSquare(const CircleGeometry& geometry, float hue) {
    const int32_t q = geometry.squareSide;
    if (q < 2)
        return;
    const Media::Color pure = Media::Color::hsvToRgb({hue, 1.0f, 1.0f});
    const std::array<float, 3> full{pure.r, pure.g, pure.b};
    const float span = float(q - 1);
    for (int32_t j = 0; j < q; ++j) {
        // Value falls from 255 in the top row to 0 in the bottom one, and saturation grows from
        // left to right; applyAt and paintMarkers use the same directions.
        const float v = float(q - 1 - j) / span * 255.0f;
        uint8_t* row =
            &pixels_[(size_t(geometry.squareOffset + j) * size_t(size_) + size_t(geometry.squareOffset)) * 4];
        for (int32_t i = 0; i < q; ++i) {
            const float s = float(i) / span;
            uint8_t* out = row + size_t(i) * 4;
            for (size_t c = 0; c < 3; ++c)
                out[c] = nearestByte(v * ((full[c] - 1.0f) * s + 1.0f));
            out[3] = 255;
        }
    }
}

// ---- control ----

EffectColorCircleControl::EffectColorCircleControl(Window::ControlHost& host,
                                                   EffectColorSettingComponent& pane)
    : WindowControlRenderTarget(host, 0, 0, 0, 0), pane_(pane) {
}

void EffectColorCircleControl::procMove() {
    const Window::Rect& rect = fullRect();
    geometry_ = CircleGeometry::forSize(rect.width, rect.height);
    originX_ = (rect.width - geometry_.diameter) / 2;
    originY_ = (rect.height - geometry_.diameter) / 2;
    picture_.update(geometry_, pane_.circleAngle, pane_.hue());
}

void EffectColorCircleControl::procPaint() {
    const Window::Rect& rect = fullRect();
    if (rect.width < 1 || rect.height < 1)
        return;
    auto scope = beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
    fillRectangle(resources().brush(Window::BrushSlot::Grouping));
    const int32_t d = geometry_.diameter;
    if (d == 0)
        return;
    // The pane's hue may have changed since the last move or paint; when nothing changed this
    // returns without drawing.
    picture_.update(geometry_, pane_.circleAngle, pane_.hue());
    const Media::Bitmap bitmap{Canvas::Surface(uint32_t(d), uint32_t(d),
                                               Canvas::PixelFormat::Rgba8Premultiplied,
                                               picture_.pixels().data(), uint32_t(d) * 4)};
    drawBitmap(bitmap, originX_, originY_, originX_ + d, originY_ + d, 1.0f);
    paintMarkers();
}

void EffectColorCircleControl::paintMarkers() {
    const float d = float(geometry_.diameter), r = float(geometry_.ringWidth),
                q = float(geometry_.squareSide);
    const float cx = float(originX_) + d / 2.0f, cy = float(originY_) + d / 2.0f;
    const Media::Brush& hover = resources().brush(Window::BrushSlot::AnchorHover);
    if (hoverPart_ == CirclePart::Ring) {
        strokeCircle(*this, cx, cy, d / 2.0f, hover, 1.5f);
        strokeCircle(*this, cx, cy, (d - 2.0f * r) / 2.0f, hover, 1.5f);
    } else if (hoverPart_ == CirclePart::Square) {
        const float e = float(geometry_.squareSide / 2) + 0.5f;
        const Canvas::Point box[5] = {
            {cx - e, cy - e}, {cx + e, cy - e}, {cx + e, cy + e}, {cx - e, cy + e}, {cx - e, cy - e}};
        drawPath(box, 5, hover, 1.2f, nullptr);
    }
    const Media::Brush& anchor = resources().brush(Window::BrushSlot::Anchor);
    // Inverse of hueAt: a hue equal to the base angle gives theta 0 and puts the marker at the
    // top.
    const float theta = (pane_.hue() - float(pane_.circleAngle) / 360.0f) * kTurn;
    const Canvas::Point u{std::sin(theta), -std::cos(theta)};
    const Canvas::Point m{cx + u.x * (d - r) / 2.0f, cy + u.y * (d - r) / 2.0f};
    const Canvas::Point e{u.x * (r - 2.0f) / 2.0f, u.y * (r - 2.0f) / 2.0f};
    // Perpendicular to u, half the marker's thickness. The four lines below outline a thin box
    // along the radius; with diameter 98 and ring width 12 it reaches from 38 to 48 pixels from
    // the centre, inside the band from 37 to 49.
    const Canvas::Point n{-std::cos(theta) * 1.5f, -std::sin(theta) * 1.5f};
    const auto at = [&m](float ex, float ey, float nx, float ny) {
        return Canvas::Point{m.x + ex + nx, m.y + ey + ny};
    };
    strokeLine(*this, at(-e.x, -e.y, n.x, n.y), at(e.x, e.y, n.x, n.y), anchor, 2.0f);
    strokeLine(*this, at(-e.x, -e.y, -n.x, -n.y), at(e.x, e.y, -n.x, -n.y), anchor, 2.0f);
    strokeLine(*this, at(e.x, e.y, n.x, n.y), at(e.x, e.y, -n.x, -n.y), anchor, 2.0f);
    strokeLine(*this, at(-e.x, -e.y, n.x, n.y), at(-e.x, -e.y, -n.x, -n.y), anchor, 2.0f);
    const float sx = cx + (pane_.saturation() - 0.5f) * q, sy = cy + (0.5f - pane_.value()) * q;
    // The wider edge stroke goes first so that it stays visible on both sides of the anchor
    // stroke, whatever colour lies beneath.
    strokeCircle(*this, sx, sy, 3.5f, resources().brush(Window::BrushSlot::AnchorEdge), 4.0f);
    strokeCircle(*this, sx, sy, 3.5f, anchor, 2.0f);
}

void EffectColorCircleControl::hoverAt(int32_t x, int32_t y) {
    const CirclePart part = geometry_.partAt(x - originX_, y - originY_);
    // Repaints only when the part changes, not on each pointer move.
    if (part == hoverPart_)
        return;
    hoverPart_ = part;
    procPaint();
}

void EffectColorCircleControl::onMouseMove(int32_t x, int32_t y) {
    hoverAt(x, y);
}

void EffectColorCircleControl::onMouseLeave() {
    hoverPart_ = CirclePart::None;
    procPaint();
}

void EffectColorCircleControl::onLButtonDown(int32_t x, int32_t y) {
    // The part comes from the last hover test, not from the press position. A press during a drag
    // is ignored, so a second gesture is not begun before the first ends.
    if (hoverPart_ == CirclePart::None || dragPart_ != CirclePart::None)
        return;
    dragPart_ = hoverPart_;
    pressX_ = x;
    pressY_ = y;
    mouseService().startDrag(x, y, Window::Cursor::Pick);
    // Must come before applyAt, so that the colour set by the press itself belongs to the same
    // gesture as the drag.
    pane_.beginGesture();
    applyAt(x, y);
}

void EffectColorCircleControl::onMouseDrag(int32_t dx, int32_t dy) {
    if (dragPart_ == CirclePart::None)
        return;
    // The offsets count from the press point, not from the previous drag event.
    applyAt(pressX_ + dx, pressY_ + dy);
}

void EffectColorCircleControl::applyAt(int32_t x, int32_t y) {
    lastX_ = x;
    lastY_ = y;
    const int32_t px = x - originX_, py = y - originY_;
    float hue = pane_.hue(), saturation = pane_.saturation(), value = pane_.value();
    if (dragPart_ == CirclePart::Ring) {
        const int32_t half = geometry_.diameter / 2;
        const std::optional<float> found = CircleGeometry::hueAt(px - half, py - half, pane_.circleAngle);
        // At the exact centre there is no direction, so the colour stays as it was.
        if (!found)
            return;
        hue = *found;
    } else {
        const float span = float(geometry_.squareSide - 1);
        // Clamping pins the colour to the square's edge when the pointer leaves it. With side 48
        // and offset 25, px = 25 gives saturation 0 and px = 72 gives 47 / 47 = 1.
        saturation = std::clamp(float(px - geometry_.squareOffset) / span, 0.0f, 1.0f);
        value = std::clamp(1.0f - float(py - geometry_.squareOffset) / span, 0.0f, 1.0f);
    }
    pane_.setHsv(hue, saturation, value);
    pane_.applyColor();
}

void EffectColorCircleControl::endDrag() {
    if (dragPart_ == CirclePart::None)
        return;
    // Cleared before anything else, so when key release and capture loss both arrive for one drag,
    // the second returns early and endGesture runs once per beginGesture.
    dragPart_ = CirclePart::None;
    pane_.endGesture();
    hoverAt(lastX_, lastY_);
}

void EffectColorCircleControl::onKeyRelease() {
    endDrag();
}

void EffectColorCircleControl::onCaptureLost() {
    endDrag();
}

} // namespace Component
