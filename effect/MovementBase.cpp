/*
 * Supplies the defaults that movements inherit and the easing they share. applySpeedCurve() checks
 * the item's curve and passes it to a one-segment or a multi-point form; both solve a cubic Bezier
 * for the parameter at which x equals the time, then evaluate y there.
 */
#include "effect/MovementBase.h"

#include "core/Math.h"
#include "effect/EffectItem.h"
#include "effect/EffectItemNumber.h"

#include <algorithm>

namespace Effect {
namespace {

constexpr double kEaseTolerance = 0.000001;

// The end points are (0, 0) and (1, 1), and the second handle is stored as a distance back from
// (1, 1). With {0.5, 0, 0.5, 0}, time 0.296875 gives u = 0.25 and the result 0.15625.
double singleSegmentCurve(const std::vector<double>& curve, double time) {
    const double h1x = curve[0], h1y = curve[1], h2x = curve[2], h2y = curve[3];
    const double u = System::Math::cubicBezierEase(0.0, h1x, 1.0 - h2x, 1.0, time, kEaseTolerance);
    const double v = 1.0 - u;
    return 3.0 * u * v * v * h1y + 3.0 * u * u * v * (1.0 - h2y) + u * u * u;
}

// Points of four numbers (x, y, dx, dy); handles leave at (x + dx, y + dy) and arrive at (x - dx, y - dy).
double multiPointCurve(const std::vector<double>& curve, double time) {
    const size_t points = curve.size() / 4;
    auto at = [&](size_t point, size_t field) { return curve[point * 4 + field]; };
    // Starts at 1 so that point k - 1 exists. Points must be in ascending x: with x at 0, 0.5 and
    // 1, time 0.6 stops at k = 2. Past the last point its y is held.
    size_t k = 1;
    while (k < points && at(k, 0) < time)
        ++k;
    if (k == points)
        return at(points - 1, 1);
    const double x0 = at(k - 1, 0), y0 = at(k - 1, 1), dx0 = at(k - 1, 2), dy0 = at(k - 1, 3);
    const double x1 = at(k, 0), y1 = at(k, 1), dx1 = at(k, 2), dy1 = at(k, 3);
    const double u = System::Math::cubicBezierEase(x0, x0 + dx0, x1 - dx1, x1, time, kEaseTolerance);
    const double v = 1.0 - u;
    return v * v * v * y0 + 3.0 * u * v * v * (y0 + dy0) + 3.0 * u * u * v * (y1 - dy1) + u * u * u * y1;
}

} // namespace

MovementBase::MovementBase(const char16_t* name, Options options)
    : options_(std::move(options)), name_(name) {
}

// The base has no value to give; a movement that is asked for values must override this.
double MovementBase::getValue(const EffectItemNumber&, const SectionPosition&,
                              const Edit::ObjectFrame&) const {
    throwNotImplemented("Effect::MovementBase::getValue");
}

int32_t MovementBase::getSectionIndex(const EffectItemNumber&, const SectionPosition&) const {
    return -1;
}

std::vector<double> MovementBase::getSectionTimes(const EffectItemNumber&, const ObjectFrames& object) const {
    std::vector<double> times;
    // At least 1, so an empty object causes no division by zero. Points 0, 15 and 60 on a length
    // of 60 give 0, 0.25 and 1.
    const double length = std::max(object.end - object.start, 1);
    for (const int32_t point : object.sectionPoints)
        times.push_back(point / length);
    return times;
}

bool MovementBase::isValueUsed(const EffectItemNumber&, int32_t) const {
    return true;
}

bool MovementBase::canDrawPath(const EffectItemNumber&) const {
    return true;
}

double MovementBase::applySpeedCurve(const EffectItemNumber& item, double time) const {
    const std::vector<double>& curve = item.timeCurve;
    // Time passes through unchanged without time control or when the curve is not made of whole
    // groups of four numbers.
    if (!options_.timeControl || curve.size() < 4 || curve.size() % 4 != 0)
        return time;
    if (curve.size() == 4)
        return singleSegmentCurve(curve, time);
    return multiPointCurve(curve, time);
}

} // namespace Effect
