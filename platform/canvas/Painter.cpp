#include "platform/canvas/Native.h"

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <algorithm>
#include <cassert>
#include <cmath>

namespace Canvas {

namespace {

float clampUnit(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

struct BrushVisitor {
    QBrush operator()(const Color& color) const { return QBrush(qtColor(color)); }
    QBrush operator()(const LinearGradient& gradient) const {
        QLinearGradient linear(gradient.start.x, gradient.start.y, gradient.end.x, gradient.end.y);
        linear.setSpread(QGradient::PadSpread);
        linear.setColorAt(0.0, qtColor(gradient.startColor));
        linear.setColorAt(1.0, qtColor(gradient.endColor));
        return QBrush(linear);
    }
};

// Rounds to whole pixels the way an aliased clip takes them: a pixel is in when its centre is.
QRect pixelRect(const Rect& rect) {
    const int left = int(std::lround(rect.left)), top = int(std::lround(rect.top));
    const int right = int(std::lround(rect.right)), bottom = int(std::lround(rect.bottom));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

bool onWholePixels(const QPainter& painter, const QRectF& target, QSize size) {
    if (painter.transform().type() > QTransform::TxTranslate)
        return false;
    const QRectF placed = painter.transform().mapRect(target);
    return placed.size() == QSizeF(size) && placed.left() == std::round(placed.left()) &&
           placed.top() == std::round(placed.top());
}

} // namespace

QColor qtColor(Color color) {
    return QColor::fromRgbF(clampUnit(color.r), clampUnit(color.g), clampUnit(color.b), clampUnit(color.a));
}

QBrush qtBrush(const Brush& brush) {
    return std::visit(BrushVisitor{}, brush);
}

// Strokes go through the outline of the stroke, never a pen: Qt draws pens up to one pixel wide on a
// fast path without joins.
QPainterPath strokeOutline(const QPainterPath& path, float width, const StrokeStyle& style) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(style.cap == Cap::Round ? Qt::RoundCap : Qt::FlatCap);
    switch (style.join) {
    case Join::Miter:
        // Qt measures the miter from the corner in whole widths, the limit here in half widths.
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setMiterLimit(style.miterLimit / 2);
        break;
    case Join::Round:
        stroker.setJoinStyle(Qt::RoundJoin);
        break;
    case Join::Bevel:
        stroker.setJoinStyle(Qt::BevelJoin);
        break;
    }
    if (!style.dashes.empty()) {
        QList<qreal> pattern(style.dashes.begin(), style.dashes.end());
        if (pattern.size() % 2 != 0)
            pattern.append(pattern); // an odd list repeats, as in a dash array
        stroker.setDashPattern(pattern);
        stroker.setDashOffset(0);
    }
    return stroker.createStroke(path);
}

Painter::Painter(Surface& surface) : native_(std::make_unique<Native>(surface.native().image)) {
    native_->painter.setRenderHint(QPainter::Antialiasing);
}

Painter::~Painter() {
    assert(native_->clips == 0 && "every pushed clip is popped");
}

void Painter::pushClip(const Rect& rect) {
    native_->painter.save();
    native_->painter.setClipRect(pixelRect(rect), Qt::IntersectClip);
    native_->clipRects.push_back(native_->clip().intersected(pixelRect(rect)));
    ++native_->clips;
}

void Painter::popClip() {
    assert(native_->clips > 0);
    native_->painter.restore();
    native_->clipRects.pop_back();
    --native_->clips;
}

// A pen of width 0 would draw one pixel wide; nothing is drawn instead.
void Painter::drawLine(Point from, Point to, const Brush& brush, float width, const StrokeStyle& style) {
    if (!(width > 0))
        return;
    // The stroker drops a line without length; with round caps it is a dot as wide as the line.
    if (from.x == to.x && from.y == to.y && style.cap == Cap::Round) {
        QPainterPath dot;
        dot.addEllipse(QPointF(from.x, from.y), width / 2, width / 2);
        native_->painter.fillPath(dot, qtBrush(brush));
        return;
    }
    QPainterPath path(QPointF(from.x, from.y));
    path.lineTo(to.x, to.y);
    native_->painter.fillPath(strokeOutline(path, width, style), qtBrush(brush));
}

void Painter::drawRectangle(const Rect& rect, const Brush& brush, float width, const StrokeStyle& style) {
    if (!(width > 0))
        return;
    QPainterPath path;
    path.addRect(QRectF(QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom)));
    native_->painter.fillPath(strokeOutline(path, width, style), qtBrush(brush));
}

void Painter::fillRectangle(const Rect& rect, const Brush& brush) {
    native_->painter.fillRect(QRectF(QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom)),
                              qtBrush(brush));
}

void Painter::drawPath(const Path& path, const Brush& brush, float width, const StrokeStyle& style) {
    if (!(width > 0))
        return;
    fillPath(path.outline(width, style), brush);
}

void Painter::fillPath(const Path& path, const Brush& brush) {
    native_->painter.fillPath(path.native().path, qtBrush(brush));
}

void Painter::drawSurface(const Surface& source, const Rect& destination, float opacity,
                          Interpolation interpolation) {
    QPainter& painter = native_->painter;
    painter.save();
    painter.setOpacity(clampUnit(opacity));
    const QImage& image = source.native().image;
    const QRectF target(QPointF(destination.left, destination.top),
                        QPointF(destination.right, destination.bottom));
    const QSize shrunk(int(std::lround(target.width())), int(std::lround(target.height())));
    QImage scaled;
    if (interpolation == Interpolation::Area && shrunk.width() > 0 && shrunk.height() > 0 &&
        (shrunk.width() < image.width() || shrunk.height() < image.height())) {
        // Bilinear sampling alone skips source pixels once the picture shrinks below half its size.
        scaled = image.scaled(shrunk, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QImage& drawn = scaled.isNull() ? image : scaled;
    // Pixel for pixel on whole pixels nothing is resampled; without the hint Qt copies the rows on
    // this thread instead of sampling them on its thread pool.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != Interpolation::Nearest &&
                                                               !onWholePixels(painter, target, drawn.size()));
    painter.drawImage(target, drawn, QRectF(drawn.rect()));
    painter.restore();
}

void Painter::clear(Color color) {
    QPainter& painter = native_->painter;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(native_->image.rect(), qtColor(color));
    painter.restore();
}

} // namespace Canvas
