/*
 * Keeps a time curve as points ordered by x in the unit square, joined by cubic Bézier segments.
 * Each point carries one offset (dx, dy) for two handles: added for the handle towards the next
 * point, subtracted for the one towards the previous. loadCurve and saveCurve convert between the
 * points and a flat list of numbers, curveValueAt evaluates the curve, and the other functions
 * edit the points in place. A drag of a point or handle ends in limitCurvePoint, which restores
 * order and ranges after free movement and snapping.
 */
#include "panes/TimeCurve.h"

#include "core/Log.h"
#include "core/Math.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Component {

namespace {

constexpr double kGap = 1e-7; // the least x distance between neighbouring points
constexpr double kSnapPixels = 8.0;

ControlPoints defaultCurve() {
    return {{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}};
}

// False for NaN, since comparisons with it fail.
bool inUnit(double v) {
    return v >= 0.0 && v <= 1.0;
}

// Why a stored curve cannot be used, or null.
const char* storedCurveFault(const std::vector<double>& stored, const ControlPoints& points) {
    if (stored.size() < 4 || stored.size() % 4 != 0)
        return "a length that is not a multiple of 4";
    // Needed besides the range checks: dy has none, and a NaN dx would pass the test for negative
    // values.
    if (!std::all_of(stored.begin(), stored.end(), [](double v) { return std::isfinite(v); }))
        return "a value that is not finite";
    for (size_t k = 0; k < points.size(); ++k) {
        const ControlAnchor& p = points[k];
        if (!inUnit(p.x) || !inUnit(p.y) || p.dx < 0.0)
            return "a point out of range";
        if (k > 0 && p.x < points[k - 1].x)
            return "points out of order";
    }
    return nullptr;
}

double bezier(double a, double b, double c, double d, double s) {
    const double r = 1.0 - s;
    return r * r * r * a + 3 * r * r * s * b + 3 * r * s * s * c + s * s * s * d;
}

// The nearest candidate closer than the snap distance in pixels; a later one wins only when closer.
double snapTo(double value, const std::vector<double>& candidates, int32_t pixels) {
    double best = kSnapPixels;
    double result = value;
    for (double candidate : candidates) {
        const double distance = std::abs(candidate - value) * pixels;
        if (distance < best) {
            best = distance;
            result = candidate;
        }
    }
    return result;
}

} // namespace

ControlPoints loadCurve(const std::vector<double>& stored) {
    if (stored.empty())
        return defaultCurve();
    ControlPoints points;
    // Four values are the handles alone, of a curve from (0, 0) to (1, 1); longer lists hold four
    // values for each point.
    if (stored.size() == 4) {
        points = {{0, 0, stored[0], stored[1]}, {1, 1, stored[2], stored[3]}};
    } else {
        // A leftover tail is not read here; storedCurveFault then rejects the list by its length.
        for (size_t i = 0; i + 3 < stored.size(); i += 4)
            points.push_back({stored[i], stored[i + 1], stored[i + 2], stored[i + 3]});
    }
    if (const char* fault = storedCurveFault(stored, points)) {
        System::Log::warn("TimeCurve", "a time curve of %zu values with %s is shown as the diagonal",
                          stored.size(), fault);
        return defaultCurve();
    }
    return points;
}

std::vector<double> saveCurve(const ControlPoints& points) {
    if (points.size() < 2)
        return {};
    if (points.size() == 2) {
        const ControlAnchor& a = points[0];
        const ControlAnchor& b = points[1];
        if (a.x == 0 && a.y == 0 && b.x == 1 && b.y == 1) {
            // With both handles on the diagonal the curve is y = x whatever their lengths, so the
            // empty list stands for it. Loading gives handles of 0.25 back, not the former
            // lengths.
            if (a.dx == a.dy && b.dx == b.dy)
                return {};
            return {a.dx, a.dy, b.dx, b.dy};
        }
    }
    // Two points away from the corners yield eight values, so they cannot be mistaken for the
    // short form of four.
    std::vector<double> stored;
    stored.reserve(points.size() * 4);
    for (const ControlAnchor& p : points)
        stored.insert(stored.end(), {p.x, p.y, p.dx, p.dy});
    return stored;
}

double curveValueAt(const ControlPoints& points, double t) {
    assert(points.size() >= 2 && "a curve has two points at least");
    size_t k = 0;
    // Stops at the last segment at the latest, so a t beyond the final point still has one. A t
    // equal to an inner point's x belongs to the segment on its left.
    while (k + 2 < points.size() && t > points[k + 1].x)
        ++k;
    const ControlAnchor& a = points[k];
    const ControlAnchor& b = points[k + 1];
    // Finds the parameter s at which the segment's x reaches t; the same s then goes into the y
    // polynomial. On the default curve t = 0.5 gives s = 0.5 and the value 0.5.
    const double s = System::Math::cubicBezierEase(a.x, a.x + a.dx, b.x - b.dx, b.x, t, 1e-6);
    return bezier(a.y, a.y + a.dy, b.y - b.dy, b.y, s);
}

void dragCurvePoint(ControlPoints& points, size_t k, const CurveDrag& drag) {
    assert(points.size() >= 2 && k < points.size() && "a dragged point is one of the curve's");
    assert(drag.width >= 1 && drag.height >= 1 && "the graph has room");
    // The dragged coordinates are computed from this start, not from the current point, so limits
    // and snaps of earlier calls do not add up.
    const ControlAnchor& start = drag.start;
    ControlAnchor& p = points[k];
    const double mx = drag.dx / drag.width;
    const double my = drag.dy / drag.height;
    switch (drag.mode) {
    case CurvePart::None:
        return;
    case CurvePart::EndPoint:
        // Pixels grow downwards and curve values upwards, hence the minus.
        p.y = start.y - my;
        break;
    case CurvePart::InnerPoint: {
        // Shift holds the coordinate with the smaller movement in pixels; a tie counts as
        // horizontal.
        const bool alongX = std::abs(drag.dx) >= std::abs(drag.dy);
        p.x = drag.shift && !alongX ? start.x : start.x + mx;
        p.y = drag.shift && alongX ? start.y : start.y - my;
        break;
    }
    case CurvePart::InHandle:
        // This handle sits at (x - dx, y - dy), so both signs are the reverse of the outgoing
        // handle's.
        p.dx = start.dx - mx;
        p.dy = start.dy + my;
        break;
    case CurvePart::OutHandle:
        p.dx = start.dx + mx;
        p.dy = start.dy - my;
        break;
    }
    const bool handle = drag.mode == CurvePart::InHandle || drag.mode == CurvePart::OutHandle;
    if (handle && drag.shift) {
        // Compared in pixels, so the choice fits a graph that is not square. At width 400 and
        // height 100, dx = 0.1 and dy = 0.2 are 40 and 20 pixels, and dy is dropped.
        if (std::abs(drag.height * p.dy) > std::abs(drag.width * p.dx))
            p.dx = 0.0;
        else
            p.dy = 0.0;
    }
    if (!handle) {
        p.x = snapTo(p.x, drag.xSnaps, drag.width);
        if (!drag.ySnaps.empty()) {
            // The nearer edge joins the given targets. At a height of 200, y = 0.97 is 6 pixels
            // from 1.0 and snaps there unless another target is closer.
            std::vector<double> targets{p.y < 0.5 ? 0.0 : 1.0};
            targets.insert(targets.end(), drag.ySnaps.begin(), drag.ySnaps.end());
            p.y = snapTo(p.y, targets, drag.height);
        }
    }
    // Comes after snapping, so that a snap target beyond a neighbour cannot break the order of the
    // points.
    limitCurvePoint(points, k);
}

void limitCurvePoint(ControlPoints& points, size_t k) {
    assert(points.size() >= 2 && k < points.size() && "a limited point is one of the curve's");
    ControlAnchor& p = points[k];
    const bool first = k == 0;
    const bool last = k + 1 == points.size();
    if (first) {
        p.x = 0.0;
    } else if (last) {
        p.x = 1.0;
    } else {
        double low = points[k - 1].x + kGap;
        double high = points[k + 1].x - kGap;
        // Neighbours less than two gaps apart leave no room; the point then goes halfway between
        // them, as std::clamp needs low not above high.
        if (low > high)
            low = high = (low + high) / 2;
        p.x = std::clamp(p.x, low, high);
    }
    p.y = std::clamp(p.y, 0.0, 1.0);
    p.dx = std::max(p.dx, 0.0);
    const auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    if (first) {
        p.dx = std::min(p.dx, 1.0);
        // Shortens dy until the handle's end lies in the unit range: y = 0.8 with dy = 0.5 gives
        // 0.2.
        p.dy = clamp(p.y + p.dy) - p.y;
    } else if (last) {
        p.dx = std::min(p.dx, 1.0);
        p.dy = p.y - clamp(p.y - p.dy);
    } else {
        // Both handles share one offset, so the larger permitted reach wins and the other handle
        // may end outside the range. x = 0.3 with dx = 0.9 allows 0.7 to the right and 0.3 to the
        // left, and dx becomes 0.7.
        p.dx = std::max(clamp(p.x + p.dx) - p.x, p.x - clamp(p.x - p.dx));
        const double up = clamp(p.y + p.dy) - p.y;
        const double down = p.y - clamp(p.y - p.dy);
        p.dy = std::abs(up) > std::abs(down) ? up : down;
    }
}

size_t addCurvePoint(ControlPoints& points, double x, double y) {
    const double requested = std::clamp(x, kGap, 1.0 - kGap);
    y = std::clamp(y, 0.0, 1.0);
    const auto taken = [&points](double at) {
        // Only an exactly equal x counts as taken; a point merely closer than kGap does not.
        return std::any_of(points.begin(), points.end(), [at](const ControlAnchor& p) { return p.x == at; });
    };
    // Up first, then down, else the requested place after all.
    const auto search = [&taken, requested](double step) {
        double at = requested;
        while (taken(at)) {
            at += step;
            if (!inUnit(at))
                return -1.0;
        }
        return at;
    };
    double at = search(kGap);
    if (at < 0.0)
        at = search(-kGap);
    if (at < 0.0)
        at = requested;
    // The handles start horizontal and are shorter the more points there are: a point added to two
    // gets dx = 0.2.
    const ControlAnchor added{at, y, 1.0 / double(points.size() + 3), 0.0};
    // The points must already be ordered by x; on an equal x the new point goes behind the
    // existing one.
    const auto place = std::upper_bound(points.begin(), points.end(), at,
                                        [](double value, const ControlAnchor& p) { return value < p.x; });
    const auto inserted = points.insert(place, added);
    return size_t(inserted - points.begin());
}

bool deleteCurvePoint(ControlPoints& points, size_t k) {
    // The first and last points stay, as the curve needs both ends. Writing k + 1 avoids size() -
    // 1, which would wrap on an empty list.
    if (k < 1 || k + 1 >= points.size())
        return false;
    points.erase(points.begin() + std::ptrdiff_t(k));
    return true;
}

} // namespace Component
