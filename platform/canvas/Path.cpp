/*
 * Builds paths on QPainterPath and converts elliptic arcs into cubic curves. The segment methods
 * append to one native path, each starting at the position the previous one left, so beginFigure
 * comes first. arcTo gets the centre form from arcCenter and emits cubic pieces; outline returns
 * the area of a stroke as a new Path. With y pointing down, growing angles turn clockwise on
 * screen.
 */
#include "platform/canvas/Native.h"

#include <cmath>
#include <numbers>

namespace Canvas {

namespace {

constexpr double pi = std::numbers::pi;

// The angle from u to v, signed, in radians.
double angleBetween(double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

} // namespace

std::optional<ArcCenter> arcCenter(Point from, Point to, float radiusX, float radiusY, float rotation,
                                   bool clockwise, bool largeArc) {
    if (from == to || radiusX == 0.0f || radiusY == 0.0f)
        return std::nullopt;
    double rx = std::fabs(radiusX), ry = std::fabs(radiusY);
    const double phi = rotation * pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // The midpoint between the ends, in the ellipse's axes.
    const double hx = (double(from.x) - to.x) / 2, hy = (double(from.y) - to.y) / 2;
    const double x1 = cosPhi * hx + sinPhi * hy;
    const double y1 = -sinPhi * hx + cosPhi * hy;
    // Above 1 when the ends lie too far apart for the radii. Radii of 1 with ends 4 apart give 4,
    // so both grow by sqrt(4) to 2 and the line between the ends becomes a diameter.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // The sign picks the side of the chord the centre lies on. From (0, 0) to (6, 0) with radii 5,
    // small and clockwise, it is 1, the coefficient sqrt(400 / 225) = 4/3 and the centre (3, 4).
    // The max catches a numerator that rounding leaves just below 0 after the radii grew.
    const double sign = largeArc != clockwise ? 1.0 : -1.0;
    const double coefficient = sign * std::sqrt(std::max(0.0, numerator / denominator));
    const double cx1 = coefficient * rx * y1 / ry;
    const double cy1 = -coefficient * ry * x1 / rx;

    ArcCenter arc;
    arc.center = {float(cosPhi * cx1 - sinPhi * cy1 + (double(from.x) + to.x) / 2),
                  float(sinPhi * cx1 + cosPhi * cy1 + (double(from.y) + to.y) / 2)};
    arc.radiusX = float(rx);
    arc.radiusY = float(ry);
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    // At most half a turn either way; a full turn is added or taken off when the sign is against
    // the asked direction. The large clockwise arc between the same ends goes from -1.287 to
    // 4.996.
    double sweep = angleBetween(ux, uy, vx, vy);
    if (clockwise && sweep < 0)
        sweep += 2 * pi;
    if (!clockwise && sweep > 0)
        sweep -= 2 * pi;
    arc.startAngle = float(std::atan2(uy, ux));
    arc.sweepAngle = float(sweep);
    return arc;
}

Path::Path() : native_(std::make_unique<Native>()) {
    native_->path.setFillRule(Qt::OddEvenFill);
}

Path::~Path() = default;
Path::Path(const Path& other) : native_(std::make_unique<Native>(*other.native_)) {
}
// The copy is made before the old Native goes, so self-assignment works and a failed allocation
// leaves the path as it was.
Path& Path::operator=(const Path& other) {
    native_ = std::make_unique<Native>(*other.native_);
    return *this;
}
// A moved-from path has no Native left: it can only be assigned to or destroyed.
Path::Path(Path&&) noexcept = default;
Path& Path::operator=(Path&&) noexcept = default;

void Path::beginFigure(Point point) {
    native_->path.moveTo(point.x, point.y);
}

void Path::lineTo(Point point) {
    native_->path.lineTo(point.x, point.y);
}

void Path::quadTo(Point control, Point point) {
    // Qt stores this as a cubic, so Coverage meets no other kind of curve.
    native_->path.quadTo(control.x, control.y, point.x, point.y);
}

void Path::cubicTo(Point control1, Point control2, Point point) {
    native_->path.cubicTo(control1.x, control1.y, control2.x, control2.y, point.x, point.y);
}

void Path::arcTo(Point point, float radiusX, float radiusY, float rotation, bool clockwise, bool largeArc) {
    QPainterPath& path = native_->path;
    const QPointF current = path.currentPosition();
    const auto arc = arcCenter({float(current.x()), float(current.y())}, point, radiusX, radiusY, rotation,
                               clockwise, largeArc);
    if (!arc) {
        if (QPointF(point.x, point.y) != current)
            path.lineTo(point.x, point.y);
        return;
    }
    const double phi = rotation * pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    auto place = [&](double ux, double uy) {
        const double x = arc->radiusX * ux, y = arc->radiusY * uy;
        return QPointF(arc->center.x + cosPhi * x - sinPhi * y, arc->center.y + sinPhi * x + cosPhi * y);
    };
    // Cubic pieces of at most a quarter turn each stay within a few thousandths of the ellipse.
    const int pieces = std::max(1, int(std::ceil(std::fabs(arc->sweepAngle) / (pi / 2) - 1e-6)));
    // As a float, half a turn is slightly above pi; without the 1e-6 taken off above it would be
    // split into three pieces, not two.
    const double step = double(arc->sweepAngle) / pieces;
    // The handle length on the unit circle, about 0.5523 for a quarter turn. It is negative for a
    // negative step, so the same control point formulas serve both directions.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = arc->startAngle;
    for (int i = 0; i < pieces; ++i) {
        const double next = angle + step;
        const double c0 = std::cos(angle), s0 = std::sin(angle);
        const double c1 = std::cos(next), s1 = std::sin(next);
        // The last piece ends on the given point itself, so rounding opens no gap before the next
        // segment.
        const QPointF end = i + 1 == pieces ? QPointF(point.x, point.y) : place(c1, s1);
        path.cubicTo(place(c0 - k * s0, s0 + k * c0), place(c1 + k * s1, s1 - k * c1), end);
        angle = next;
    }
}

void Path::endFigure(bool closed) {
    if (closed)
        native_->path.closeSubpath();
}

void Path::setFillRule(FillRule rule) {
    native_->path.setFillRule(rule == FillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
}

FillRule Path::fillRule() const {
    return native_->path.fillRule() == Qt::WindingFill ? FillRule::Winding : FillRule::OddEven;
}

Path Path::translated(float dx, float dy) const {
    Path moved;
    moved.native_->path = native_->path.translated(dx, dy);
    return moved;
}

Path Path::outline(float width, const StrokeStyle& style) const {
    Path area;
    area.setFillRule(FillRule::Winding);
    // Replaces the whole native path, fill rule included, by the one strokeOutline returns;
    // otherwise the area keeps no elements.
    if (width > 0)
        area.native_->path = strokeOutline(native_->path, width, style);
    return area;
}

bool Path::empty() const {
    // A path that holds only a beginFigure counts as empty too.
    return native_->path.isEmpty();
}

Rect Path::bounds() const {
    const QRectF box = native_->path.boundingRect();
    return {float(box.left()), float(box.top()), float(box.right()), float(box.bottom())};
}

} // namespace Canvas
