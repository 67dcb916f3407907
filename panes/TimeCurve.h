#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Component {

// One control point of a time curve in the unit square: x the elapsed fraction, y the progress, and the
// handle (dx >= 0, dy); the out handle ends at (x + dx, y + dy), the in handle at (x - dx, y - dy).
struct ControlAnchor {
    double x = 0.0;
    double y = 0.0;
    double dx = 0.0;
    double dy = 0.0;

    bool operator==(const ControlAnchor&) const = default;
};
using ControlPoints = std::vector<ControlAnchor>;

// The part of a curve under the pointer, and the drag mode it starts.
enum class CurvePart : uint32_t { None = 0, EndPoint = 1, InnerPoint = 2, InHandle = 3, OutHandle = 4 };

// The points of a stored curve: empty is the diagonal, four values are the two end points' handles,
// else four values per point. A list of another length, with a value that is not finite, with points
// out of the unit square, a negative handle width or points out of order gives the diagonal, with a
// WARN for a non-empty list.
ControlPoints loadCurve(const std::vector<double>& stored);
// The shortest stored form of the points.
std::vector<double> saveCurve(const ControlPoints& points);

// The progress at elapsed fraction t along the curve (at least two points).
double curveValueAt(const ControlPoints& points, double t);

// One step of a drag of point k: the pointer moved by (dx, dy) pixels since the press, over a graph of
// width x height pixels (each at least 1).
struct CurveDrag {
    CurvePart mode = CurvePart::None;
    ControlAnchor start;
    double dx = 0.0;
    double dy = 0.0;
    bool shift = false;
    int32_t width = 1;
    int32_t height = 1;
    // Fractions the x of a dragged point snaps to; the y snap positions, none when empty.
    std::vector<double> xSnaps;
    std::vector<double> ySnaps;
};
// Moves point k as the drag says, snapped, then kept to its limits.
void dragCurvePoint(ControlPoints& points, size_t k, const CurveDrag& drag);
// Keeps point k in its place between its neighbours and its handle inside the unit square.
void limitCurvePoint(ControlPoints& points, size_t k);

// Adds a point at (x, y), away from the x of every other point; returns its index.
size_t addCurvePoint(ControlPoints& points, double x, double y);
// Removes inner point k; false for an end point or an index past the points.
bool deleteCurvePoint(ControlPoints& points, size_t k);

} // namespace Component
