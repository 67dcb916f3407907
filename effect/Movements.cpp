/*
 * Computes the value of a number item at a point in time for each built-in way of moving. The
 * plain movements take the section and local time they are given, while the time-controlled ones
 * send the progress over the whole object through the speed curve and then find the section by
 * path length. The interpolating movements work on points made of an item and its two group
 * partners, because distances in space shape their curves, but return only the item's own
 * coordinate. The classes add no fields, so a result depends on the arguments alone.
 */
#include "effect/Movements.h"

#include "core/Math.h"
#include "effect/EffectItemNumber.h"
#include "effect/NameHash.h"
#include "effect/ObjectFrame.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Effect {
namespace {

using Point = std::array<double, 3>;

double bezier(double p0, double p1, double p2, double p3, double t) {
    const double s = 1.0 - t;
    return p0 * s * s * s + 3.0 * p1 * t * s * s + 3.0 * p2 * t * t * s + p3 * t * t * t;
}

double distance(const Point& a, const Point& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The item and the two group members that make the other coordinates of its point.
struct Coordinates {
    // The item itself comes first, so element 0 of every Point is the coordinate that getValue
    // returns. The pointers are not owned; the items must outlive this object.
    const EffectItemNumber* items[3];

    explicit Coordinates(const EffectItemNumber& item)
        : items{&item, &item.getGroupPartner(1), &item.getGroupPartner(2)} {}

    Point at(int32_t k) const { return {items[0]->valueAt(k), items[1]->valueAt(k), items[2]->valueAt(k)}; }
};

// Makes up a neighbour beyond the end point a from the two points that follow it inwards. The
// weights add up to 1, so shifting all points shifts the result equally. For a = 0, b = 30, c = 60
// it gives 0 - 30 + 20 = -10.
Point extrapolate(const Point& a, const Point& b, const Point& c) {
    Point r{};
    for (int i = 0; i < 3; ++i)
        r[i] = 5.0 / 3.0 * a[i] - b[i] + 1.0 / 3.0 * c[i];
    return r;
}

// The Bezier of the interpolating movements from a0 to a1 with the handles from the neighbours.
double interpolate(double aPrev, double a0, double a1, double a2, double weightPrev, double weight,
                   double weightNext, double s) {
    // The slope at a0 mixes the steps on both sides, each weighted by the length of the other, so
    // the nearer neighbour counts more. With aPrev = 0, a0 = 30, a1 = 60 and equal weights the
    // handle is 40, a third of the way. The lower bound of 0.0001 prevents a division by zero when
    // the points coincide.
    const double h0 =
        a0 + (weightPrev * (a1 - a0) + weight * (a0 - aPrev)) / (3.0 * std::max(weightPrev + weight, 0.0001));
    const double h1 =
        a1 - (weight * (a2 - a1) + weightNext * (a1 - a0)) / (3.0 * std::max(weight + weightNext, 0.0001));
    return bezier(a0, h0, h1, a1, s);
}

// Neighbouring parameters share a type, so swapped arguments compile without complaint; check the
// order when adding a movement.
MovementBase::Options makeOptions(int32_t valueCount, int32_t acceleration, int32_t deceleration,
                                  int32_t twoPoint, bool anchorBetween, bool inMenu, bool timeControl,
                                  std::vector<double> defaultParams = {}) {
    MovementBase::Options o;
    o.valueCount = valueCount;
    o.acceleration = acceleration;
    o.deceleration = deceleration;
    o.twoPoint = twoPoint;
    o.anchorBetween = anchorBetween;
    o.inMenu = inMenu;
    o.timeControl = timeControl;
    o.defaultParams = std::move(defaultParams);
    return o;
}

constexpr int32_t kPerBoundary = MovementBase::kValuePerBoundary;

// Straight line from value i to value i + 1, eased at the ends the flags ask for.
double linearValue(const EffectItemNumber& item, int32_t section, bool lastSection, double t) {
    const double a = item.valueAt(section);
    const double b = item.valueAt(section + 1);
    // Easing touches only the outer ends: acceleration the first section, deceleration the last. A
    // single section can have both.
    const bool accelerate = (item.flags & kFlagAcceleration) && section == 0;
    const bool decelerate = (item.flags & kFlagDeceleration) && lastSection;
    if (!accelerate && !decelerate)
        return a + (b - a) * t;
    const double middle = (a + b) / 2.0;
    // An eased end puts its handle on the end point, which makes the speed there zero; the other
    // handle sits in the middle. Accelerating from 0 to 100 gives 31.25 at t = 0.5 instead of 50.
    return bezier(a, accelerate ? a : middle, decelerate ? b : middle, b, t);
}

} // namespace

// ---- 移動無し, 再生範囲 ----

NoMove::NoMove() : NoMove(u"移動無し", makeOptions(1, -1, -1, 0, true, true, false)) {
}

NoMove::NoMove(const char16_t* name, Options options) : MovementBase(name, std::move(options)) {
}

// Position and frame play no part, so the value is constant over the object. MovieRange inherits
// this although it is set up with two values.
double NoMove::getValue(const EffectItemNumber& item, const SectionPosition&,
                        const Edit::ObjectFrame&) const {
    return item.valueAt(0);
}

MovieRange::MovieRange() : NoMove(u"再生範囲", makeOptions(2, -1, -1, 0, true, false, false)) {
}

// ---- 直線移動 ----

LinearMove::LinearMove() : MovementBase(u"直線移動", makeOptions(kPerBoundary, 0, 0, 0, true, true, false)) {
}

double LinearMove::getValue(const EffectItemNumber& item, const SectionPosition& position,
                            const Edit::ObjectFrame&) const {
    // The fraction is the local time over the section length, so the length must not be zero.
    return linearValue(item, position.index, position.index == position.count - 1,
                       position.localTime / position.length);
}

// ---- time control ----

TimeControlledMove::Position TimeControlledMove::timedPosition(const EffectItemNumber& item,
                                                               const std::vector<double>& lengths,
                                                               double progress) const {
    const double curved = applySpeedCurve(item, progress);
    // With no section or just one there is nothing to spread, and the curved progress is the
    // fraction itself.
    if (lengths.size() < 2)
        return {0, curved};
    double total = 0.0;
    for (const double length : lengths)
        total += length;
    // The curved progress becomes a distance along the path, from which whole sections are taken
    // off. For lengths {100, 300} and 0.5, rest is 200; section 0 takes 100, and the remaining 100
    // lies a third into section 1. A progress below 0 ends in section 0 with a negative fraction.
    double rest = curved * total;
    for (size_t k = 0; k < lengths.size(); ++k) {
        if (lengths[k] >= rest)
            return {static_cast<int32_t>(k), lengths[k] == 0.0 ? 0.0 : rest / lengths[k]};
        rest -= lengths[k];
    }
    // Reached when the curve runs past the end. By now rest holds only the excess, so 1 is added:
    // for {100, 300} and 1.1, 40 remains and the fraction is 40 / 300 + 1, about 1.13 in the last
    // section.
    const double last = lengths.back();
    return {static_cast<int32_t>(lengths.size() - 1), last == 0.0 ? 1.0 : rest / last + 1.0};
}

int32_t TimeControlledMove::getSectionIndex(const EffectItemNumber& item,
                                            const SectionPosition& position) const {
    return timedPosition(item, sectionLengths(item), position.progress).section;
}

std::vector<double> TimeControlledMove::getSectionTimes(const EffectItemNumber& item,
                                                        const ObjectFrames&) const {
    const std::vector<double> lengths = sectionLengths(item);
    double total = 0.0;
    for (const double length : lengths)
        total += length;
    // Up to two values have no inner boundary, and a path without length would divide by zero;
    // both give an empty list.
    if (item.values.size() <= 2 || total <= 0.0)
        return {};
    std::vector<double> times;
    double sum = 0.0;
    // The end of the last section is left out, so only inner boundaries are listed: lengths {100,
    // 300} give {0.25}.
    for (size_t k = 0; k + 1 < lengths.size(); ++k) {
        sum += lengths[k];
        times.push_back(sum / total);
    }
    return times;
}

// ---- 直線移動(時間制御) ----

LinearSpeed::LinearSpeed()
    : TimeControlledMove(u"直線移動(時間制御)", makeOptions(kPerBoundary, 0, 0, 0, false, true, true)) {
}

// The lengths are distances between neighbouring points, so a longer stretch gets more time and
// the pace stays even.
std::vector<double> LinearSpeed::sectionLengths(const EffectItemNumber& item) const {
    const Coordinates coordinates(item);
    const auto n = static_cast<int32_t>(item.values.size());
    std::vector<double> lengths;
    for (int32_t k = 0; k + 1 < n; ++k)
        lengths.push_back(distance(coordinates.at(k), coordinates.at(k + 1)));
    if (lengths.empty())
        return lengths;
    // An eased section counts twice as long and so gets twice the share of the time. This affects
    // timing only; linearValue still runs between the same two values.
    if (item.flags & kFlagAcceleration)
        lengths.front() *= 2.0;
    if (item.flags & kFlagDeceleration)
        lengths.back() *= 2.0;
    return lengths;
}

double LinearSpeed::getValue(const EffectItemNumber& item, const SectionPosition& position,
                             const Edit::ObjectFrame&) const {
    const Position timed = timedPosition(item, sectionLengths(item), position.progress);
    return linearValue(item, timed.section, timed.section == position.count - 1, timed.fraction);
}

// ---- 補間移動 ----

InterpolationMove::InterpolationMove()
    : MovementBase(u"補間移動", makeOptions(kPerBoundary, 1, 1, -1, true, true, false)) {
}

double InterpolationMove::getValue(const EffectItemNumber& item, const SectionPosition& position,
                                   const Edit::ObjectFrame& render) const {
    const Coordinates coordinates(item);
    const int32_t i = position.index;
    Point previous = coordinates.at(i - 1);
    const Point p0 = coordinates.at(i);
    const Point p1 = coordinates.at(i + 1);
    Point p2 = coordinates.at(i + 2);
    // Without acceleration the missing neighbour is extrapolated, so the movement starts under
    // way. With the flag, the point that the items give for index i - 1 stays.
    if (i <= 0 && !(item.flags & kFlagAcceleration))
        previous = extrapolate(p0, p1, p2);
    // This must follow the step above: in an object with one section it uses the previous point
    // already replaced there.
    if (i >= position.count - 1 && !(item.flags & kFlagDeceleration))
        p2 = extrapolate(p1, p0, previous);

    const int32_t length = position.length;
    // The outer sections have no neighbour on one side and use their own length instead, which
    // also keeps the index passed to sectionLength in range.
    const int32_t lengthPrevious = i <= 0 ? length : render.objectFrames.sectionLength(i - 1);
    const int32_t lengthNext = i >= position.count - 1 ? length : render.objectFrames.sectionLength(i + 1);
    const double t = position.localTime / length;
    // Local time is bent by a second Bezier from 0 to 1 whose handles depend on the section
    // lengths in time, to soften the change of speed at a boundary. Equal lengths give handles
    // 0.375 and 0.625; a section of 30 after one of 90 starts with 0.75 * 30 / 120 = 0.1875, thus
    // more slowly.
    const double s = 3.0 * t * (1 - t) * (1 - t) * (0.75 * length / std::max(length + lengthPrevious, 1)) +
                     3.0 * t * t * (1 - t) * (1.0 - 0.75 * length / std::max(length + lengthNext, 1)) +
                     t * t * t;

    const double d0 = distance(p0, previous);
    const double d1 = distance(p1, p0);
    const double d2 = distance(p2, p1);
    return interpolate(previous[0], p0[0], p1[0], p2[0], d0, d1, d2, s);
}

// ---- 補間移動(時間制御) ----

InterpolationSpeed::InterpolationSpeed()
    : TimeControlledMove(u"補間移動(時間制御)", makeOptions(kPerBoundary, -1, -1, -1, false, true, true)) {
}

namespace {

// The points R(-1) ... R(n) of the time-controlled interpolation and the distances D(j) = |R(j+1) - R(j)|.
struct PointList {
    std::vector<Point> points;     // points[j + 1] is R(j)
    std::vector<double> distances; // distances[j + 1] is D(j); D(n) = 0

    explicit PointList(const EffectItemNumber& item) {
        const Coordinates coordinates(item);
        const auto n = static_cast<int32_t>(item.values.size());
        points.resize(n + 2);
        for (int32_t j = 0; j < n; ++j)
            points[j + 1] = coordinates.at(j);
        auto base = [&](int32_t j) { return coordinates.at(j); };
        // The start neighbour must exist before the end one: with two values, r(n - 3) below is
        // R(-1), which is this point.
        points[0] = extrapolate(base(0), base(1), base(2));
        // Indexes outside the finished points fall back to the items, which happens with a single
        // value, where r(n - 3) asks for -2.
        auto r = [&](int32_t j) { return j >= -1 && j < n ? points[j + 1] : base(j); };
        points[n + 1] = extrapolate(r(n - 1), r(n - 2), r(n - 3));
        distances.resize(n + 2, 0.0);
        for (int32_t j = -1; j < n; ++j)
            distances[j + 1] = distance(points[j + 2], points[j + 1]);
    }

    // Clamping lets getValue ask for i - 1 and i + 2 at the ends without leaving the list.
    const Point& at(int32_t j) const { return points[std::clamp<int32_t>(j + 1, 0, points.size() - 1)]; }
    double distanceAt(int32_t j) const {
        return distances[std::clamp<int32_t>(j + 1, 0, distances.size() - 1)];
    }
    // D(0) ... D(n - 2): the path length of each section between two neighbouring values.
    std::vector<double> sectionLengths() const {
        std::vector<double> lengths;
        // The extrapolated stretches at both ends are left out, since no time is spent on them.
        // Three values make five distances, of which entries 1 and 2 are returned.
        for (size_t j = 1; j + 2 < distances.size(); ++j)
            lengths.push_back(distances[j]);
        return lengths;
    }
};

} // namespace

std::vector<double> InterpolationSpeed::sectionLengths(const EffectItemNumber& item) const {
    return PointList(item).sectionLengths();
}

double InterpolationSpeed::getValue(const EffectItemNumber& item, const SectionPosition& position,
                                    const Edit::ObjectFrame&) const {
    const PointList list(item);
    // The list's own lengths are passed on, so the points are not computed a second time.
    const Position timed = timedPosition(item, list.sectionLengths(), position.progress);
    const int32_t i = timed.section;
    const double f = timed.fraction;
    const double lengthPrevious = list.distanceAt(i - 1);
    const double length = list.distanceAt(i);
    const double lengthNext = list.distanceAt(i + 1);
    // The weights are path lengths here, not times. With equal neighbours the handles are 1/3 and
    // 2/3, and s equals f; unequal ones bend it to even out the pace.
    const double s =
        3.0 * f * (1 - f) * (1 - f) * (2.0 / 3.0 * length / std::max(length + lengthPrevious, 0.0001)) +
        3.0 * f * f * (1 - f) * (1.0 - 2.0 / 3.0 * length / std::max(length + lengthNext, 0.0001)) +
        f * f * f;
    const double aPrevious = list.at(i - 1)[0], a0 = list.at(i)[0], a1 = list.at(i + 1)[0],
                 a2 = list.at(i + 2)[0];
    return interpolate(aPrevious, a0, a1, a2, lengthPrevious, length, lengthNext, s);
}

// ---- ランダム移動 ----

RandomMove::RandomMove()
    : MovementBase(u"ランダム移動", makeOptions(kPerBoundary, -1, -1, 2, true, true, false, {15.0})) {
}

bool RandomMove::canDrawPath(const EffectItemNumber&) const {
    return false;
}

// Everything is cast to unsigned, so shifts and negative limits wrap in a defined way. The name,
// scale and limits all feed the seed; changing one of them changes the random course.
uint32_t RandomMove::hashSeed(const EffectItemNumber& item) {
    const uint64_t h = hashName(item.name());
    const auto scale = static_cast<uint32_t>(item.scale);
    const auto maximum = static_cast<uint32_t>(item.maximum);
    const auto minimum = static_cast<uint32_t>(item.minimum);
    return ((((scale << 8) ^ maximum) << 8) ^ static_cast<uint32_t>(h >> 32) ^ minimum ^
            static_cast<uint32_t>(h));
}

// Mixes seed and step in unsigned 64-bit arithmetic, where overflow wraps, so the same pair gives
// the same number without stored state. A negative seed is sign-extended first. Changing a
// constant or the order of steps changes the course of existing random movements.
float RandomMove::random(int32_t seed, int64_t m) {
    const auto s = static_cast<uint64_t>(static_cast<int64_t>(seed));
    const auto mm = static_cast<uint64_t>(m);
    uint64_t z = mm * 97553u + s * 135829u;
    z = ((z << 17) ^ z ^ 0x137bd137bd137bd1ull) + s;
    z = ((z >> 19) ^ z ^ 0x37bd137bd137bd13ull) + mm;
    z = ((z << 41) ^ z ^ 0x7bd137bd137bd137ull) + s;
    z = ((z >> 47) ^ z ^ 0xbd137bd137bd137bull) + mm;
    z = z * 97555u - (z / 135829u) * 135829u;
    z = (z << 17) ^ z ^ 0x137bd137bd137bd1ull;
    z = (z >> 19) ^ z ^ 0x37bd137bd137bd13ull;
    z = (z << 41) ^ z ^ 0x7bd137bd137bd137ull;
    const uint64_t r = ((z >> 47) ^ z ^ 0xbd137bd137bd137bull) % 0x100000001ull;
    return static_cast<float>(r) * (1.0f / 4294967296.0f);
}

double RandomMove::getValue(const EffectItemNumber& item, const SectionPosition& position,
                            const Edit::ObjectFrame& render) const {
    const double firstParam = item.movementParams.empty() ? 15.0 : item.movementParams[0];
    // The period is a whole number of at least 1, which rules out a division by zero: 15.7 becomes
    // 15 and 0.5 becomes 1.
    const double period = std::max(1.0, std::trunc(firstParam));
    const double x = position.localTime / period;
    const double whole = std::floor(x);
    const auto k = static_cast<int64_t>(whole);
    const double f = x - whole;

    // Index, start and layer enter the seed, so equal items in different places run differently,
    // and moving an object changes its course.
    const uint32_t placement =
        ((static_cast<uint32_t>(render.index) << 8) ^ static_cast<uint32_t>(render.objectFrames.start)) << 8;
    const auto seed = static_cast<int32_t>(hashSeed(item) ^ placement ^ static_cast<uint32_t>(render.layer));
    const double low = item.valueAt(0);
    const double high = item.valueAt(1);
    auto y = [&](int64_t m) { return low + random(seed, m) * (high - low); };

    // Four neighbouring random values shape one step. With period 15 and local time 40, k is 2 and
    // f about 0.67, so the value runs from y(2) to y(3). The end of a step is the start of the
    // next, which keeps the course free of jumps.
    const double y0 = y(k - 1), y1 = y(k), y2 = y(k + 1), y3 = y(k + 2);
    const double c1 = System::Math::parabola(y0, y1, y2);
    const double c2 = System::Math::parabola(y3, y2, y1);
    return bezier(y1, c1, c2, y2, f);
}

// ---- 瞬間移動 ----

TeleportationMove::TeleportationMove()
    : MovementBase(u"瞬間移動", makeOptions(kPerBoundary, -1, -1, -1, true, true, false)) {
}

double TeleportationMove::getValue(const EffectItemNumber& item, const SectionPosition& position,
                                   const Edit::ObjectFrame&) const {
    return item.valueAt(position.index);
}

// Each section holds its starting value, so the last value is never reached: of three values only
// 0 and 1 are used.
bool TeleportationMove::isValueUsed(const EffectItemNumber& item, int32_t index) const {
    return index < static_cast<int32_t>(item.values.size()) - 1;
}

// ---- 移動量指定 ----

SpeedMove::SpeedMove()
    : MovementBase(u"移動量指定", makeOptions(kPerBoundary, -1, -1, 2, true, true, false)) {
}

double SpeedMove::getValue(const EffectItemNumber& item, const SectionPosition& position,
                           const Edit::ObjectFrame&) const {
    // The second value is a rate, not a target: 10 and 2 give 70 at local time 30.
    return item.valueAt(0) + item.valueAt(1) * position.localTime;
}

bool SpeedMove::isValueUsed(const EffectItemNumber&, int32_t index) const {
    return index == 0;
}

} // namespace Effect
