/*
 * Stateless curve helpers on doubles: a Newton search for a Bezier parameter, a distance-weighted
 * spline segment and a control value from three samples. Each returns a plain fallback where its
 * input has too little extent to divide by.
 */
#include "core/Math.h"

#include <algorithm>
#include <cmath>

namespace System::Math {

double cubicBezierEase(double x0, double x1, double x2, double x3, double x, double tolerance) {
    const double width = x3 - x0;
    if (width <= 0.0)
        return 0.5;
    const double u = std::clamp((x - x0) / width, 0.0, 1.0);
    // Inner points held between the ends keep the curve from turning back in x.
    const double p1 = std::clamp((x1 - x0) / width, 0.0, 1.0);
    const double p2 = std::clamp((x2 - x0) / width, 0.0, 1.0);
    double t = u;
    for (int step = 0; step < 64; ++step) {
        const double f = 3.0 * (1.0 - t) * (1.0 - t) * t * p1 + 3.0 * (1.0 - t) * t * t * p2 + t * t * t - u;
        if (std::abs(f) < tolerance)
            break;
        const double slope = (9.0 * t * t - 12.0 * t + 3.0) * p1 + (6.0 * t - 9.0 * t * t) * p2 + 3.0 * t * t;
        if (slope == 0.0)
            break;
        t -= f / slope;
    }
    return t;
}

namespace {

double distance(const Point3& a, const Point3& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

} // namespace

Point3 splineSegment(double t, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3) {
    const double d01 = distance(p1, p0);
    const double d12 = distance(p2, p1);
    const double d23 = distance(p3, p2);
    // Past this test both denominators below are positive, even when p0 equals p1 or p2 equals p3.
    if (d12 <= 0.0)
        return p1;
    Point3 result{};
    const double s = 1.0 - t;
    for (int i = 0; i < 3; ++i) {
        // The slope at p1 favours the nearer neighbour. For 0, 1, 2, 3 along one axis, c1 and c2
        // are both 1.5.
        const double c1 = p1[i] + (d01 * (p2[i] - p1[i]) + d12 * (p1[i] - p0[i])) / (2.0 * (d12 + d01));
        const double c2 = p2[i] - (d12 * (p3[i] - p2[i]) + d23 * (p2[i] - p1[i])) / (2.0 * (d23 + d12));
        result[i] = p1[i] * s * s * s + 3.0 * c1 * t * s * s + 3.0 * c2 * t * t * s + p2[i] * t * t * t;
    }
    return result;
}

double parabola(double a, double b, double c) {
    const double s = (b - c) * (b - c) + (a - b) * (a - b);
    const double q = (c - a) * (c - a) + s;
    if (q < 1.0)
        return b;
    // For 0, 10, 20: s is 200, q is 600, and the result is 10 + 200 * 20 / 600 / 2, about 13.33.
    return b + s * (c - a) / q / 2.0;
}

} // namespace System::Math
