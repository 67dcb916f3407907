#pragma once

#include <array>

namespace System::Math {

// Parameter t of a cubic Bezier in x from x0 to x3 with inner control points x1, x2 at which the curve
// reaches x; 0.5 when the curve has no extent.
double cubicBezierEase(double x0, double x1, double x2, double x3, double x, double tolerance);

using Point3 = std::array<double, 3>;

// The point at t of the smooth segment between p1 and p2 of the path p0, p1, p2, p3.
Point3 splineSegment(double t, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3);

// Control value that continues the slope through a, b, c at b.
double parabola(double a, double b, double c);

} // namespace System::Math
