/*
 * Turns a pointer position in the object area into the object, section point or bar part it hits.
 * hitTestObject searches the row under y, while hitTestPart sorts x into body, edge or section
 * point for an object already known, with hitTestMidpoint choosing the point. Objects and points
 * are matched in frames, edge zones in pixels.
 */
#include "panes/ObjectBarHitTest.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Component {

namespace {

constexpr int32_t kReach = 8; // pixels either side of the pointer that still hit

// Saturates rather than wraps, since a far-off pixel can give a frame beyond 32 bits.
int32_t toFrame(int64_t frame) {
    return int32_t(
        std::clamp<int64_t>(frame, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Boundary k of an object with n section points: its start, the points, and one past its end.
int64_t boundary(const Edit::Object& object, int32_t k) {
    // With start 100, end 149 and one point at offset 20, the boundaries are 100, 120 and 150.
    if (k <= 0)
        return object.start;
    if (k > object.sectionPointCount())
        return int64_t(object.end) + 1;
    return int64_t(object.start) + object.sections[size_t(k - 1)];
}

} // namespace

int32_t BarView::layerAt(int32_t y) const {
    return topLayer + y / layerHeight;
}

const Edit::ObjectHandle& hitTestObject(const Edit::Scene& scene, const BarView& view, int32_t x, int32_t y) {
    const int32_t layer = view.layerAt(y);
    if (layer < 0)
        return Edit::Object::empty();
    const int32_t low = toFrame(view.frameAt(int64_t(x) - kReach));
    const int32_t high = toFrame(view.frameAt(int64_t(x) + kReach));
    return scene.getLayer(layer).findNearestObject(low, high);
}

int32_t hitTestMidpoint(const Edit::Object& object, const BarView& view, int32_t x) {
    const int32_t count = object.sectionPointCount();
    if (count == 0)
        return -1;
    const int64_t frame = view.frameAt(x);
    const int32_t index = object.getSectionIndex(toFrame(frame));
    // Before the first point only point 1 is a candidate, after the last only the last; between
    // two points the nearer wins, a tie going to the earlier.
    int32_t k = index == 0 ? 1 : index;
    if (index > 0 && index < count &&
        std::llabs(boundary(object, index + 1) - frame) < std::llabs(frame - boundary(object, index)))
        k = index + 1;
    const int64_t point = boundary(object, k);
    if (view.frameAt(int64_t(x) - kReach) > point || point > view.frameAt(int64_t(x) + kReach))
        return -1;
    return k;
}

BarHit hitTestPart(const Edit::Scene& scene, const Edit::Object& object, const BarView& view, int32_t x) {
    if (scene.getLayer(object.layer).layer->lock)
        return {};
    const int32_t k = hitTestMidpoint(object, view, x);
    const int64_t left = x - view.xOf(object.start);
    const int64_t right = view.xOf(int64_t(object.end) + 1) - x;
    if (left > kReach && right > kReach)
        return k > 0 ? BarHit{BarPart::Section, k} : BarHit{};
    // In a bar too narrow for both zones the nearer edge wins: 6 pixels from the left and 4 from
    // the right gives the end edge, as does a tie.
    const bool endEdge = left >= right;
    const BarHit edge{endEdge ? BarPart::EndEdge : BarPart::StartEdge, -1};
    if (k < 0)
        return edge;
    const int64_t sectionDistance = std::llabs(view.xOf(boundary(object, k)) - x);
    const int64_t edgeDistance = std::llabs(endEdge ? right : left);
    return edgeDistance < sectionDistance ? edge : BarHit{BarPart::Section, k};
}

} // namespace Component
