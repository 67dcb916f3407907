/*
 * Computes where a drag in the timeline may land: the offset that snaps a dragged frame to a
 * nearby boundary, the limits of edge and section point drags, and the view to scroll to when the
 * pointer leaves the area. snapDelta turns a pixel radius into frames and lets findSnapFrame
 * narrow one signed offset over bars, tempo grid and cursor. The clamp functions are separate from
 * snapping and look at the neighbouring bars of the object's own layer. Nothing here changes the
 * scene; the callers get numbers back. An object's end is its last frame, so the boundary after it
 * is end + 1.
 */
#include "panes/ObjectSnap.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Component {

namespace {

// The grid frame nearest f for a step of `step` frames from the origin, or -1 when a step spans fewer
// than 6 pixels or more frames than there are.
int64_t nearestGridFrame(const BarView& view, double step, double origin, int64_t f) {
    // Written as !(step > 0) so that NaN is refused too. The upper bound keeps the conversions to
    // integers below in range.
    if (!(step > 0) || step > std::numeric_limits<int32_t>::max() || !std::isfinite(origin))
        return -1;
    // The same lines from an origin within one step of frame 0, so that every frame below fits its type.
    origin = std::fmod(origin, step);
    // Measures one grid step on screen, from the first line to the next, so the answer depends on
    // the zoom.
    const int64_t x0 = view.xOf(int64_t(std::trunc(origin)));
    const int64_t x1 = view.xOf(int64_t(std::trunc(step + origin)));
    if (x1 - x0 < 6)
        return -1;
    // Rounds to a whole number of steps and adds the origin back. With step 15, origin 4 and f 50,
    // 46 / 15 rounds to 3, which gives frame 49.
    return int64_t(std::trunc(std::round((double(f) - origin) / step) * step + origin));
}

// Takes b only when it is strictly nearer than r and then shrinks r to that distance. On a tie the
// earlier candidate therefore stays, which makes the order of the calls a priority.
void offer(int64_t b, int64_t f, int64_t& r, int64_t& candidate, bool& found) {
    if (std::llabs(b - f) >= r)
        return;
    r = std::llabs(b - f);
    candidate = b;
    found = true;
}

// The frame of point k: 0 is the start, 1..n the section points.
int64_t pointFrame(const Edit::Object& object, int32_t k) {
    assert(k >= 1 && k <= object.sectionPointCount());
    // Section points are stored as offsets from the start, so they follow the bar when it moves.
    return int64_t(object.start) + object.sections[size_t(k - 1)];
}

} // namespace

int64_t snapRadius(int32_t zoom) {
    assert(zoom > 0);
    // A zoom of 10000 is one pixel per frame and gives 8 frames. At 80000 the radius is 1, and
    // above that the division gives 0.
    return 80000 / zoom;
}

int64_t nearestTempoFrame(const Edit::Scene& scene, const BarView& view, int64_t f) {
    // No tempo, no beats.
    if (!(scene.tempoBeatPerMinute > 0) || scene.videoScale <= 0)
        return -1;
    const double rate = scene.videoRate;
    const double scale = scene.videoScale;
    // Frames per beat: at 30 frames per second and 120 beats per minute this is 30 * 60 / 120 =
    // 15. The origin is the tempo offset in seconds turned into frames, so an offset of 0.5 s
    // gives 15.
    const double beat = rate * 60.0 / (scale * scene.tempoBeatPerMinute);
    const double origin = rate * scene.tempoOffsetTime / scale;
    const int64_t g = nearestGridFrame(view, beat, origin, f);
    if (g != -1)
        return g;
    // Beats are too dense at this zoom, so whole bars are tried: with 4 beats of 15 frames the
    // step is 60.
    return nearestGridFrame(view, beat * scene.tempoBeatTime, origin, f);
}

void findSnapFrame(const SnapSources& sources, int64_t f, int64_t& best) {
    // The incoming best sets the limit that a candidate must beat. A caller starts with the radius
    // plus one, and a second probe has to beat the first.
    int64_t r = std::llabs(best);
    int64_t candidate = 0;
    bool found = false;
    const Edit::Scene& scene = sources.scene;
    for (int32_t layer = 0; layer < scene.layerCount() && r >= 1; ++layer) {
        for (const Edit::ObjectHandle& object : scene.getLayer(layer).objects) {
            if (r < 1)
                break;
            // A bar wholly outside the window around f has no boundary nearer than r. The window
            // shrinks with every hit, so later bars are dismissed sooner.
            if (object->selected || object->end < f - r || object->start > f + r)
                continue;
            offer(object->start, f, r, candidate, found);
            for (int32_t k = 1; k <= object->sectionPointCount(); ++k)
                offer(pointFrame(*object, k), f, r, candidate, found);
            // The end is inclusive, so a bar ending at 99 offers frame 100, where a following bar
            // would start.
            offer(int64_t(object->end) + 1, f, r, candidate, found);
        }
    }
    if (sources.tempoGrid) {
        const int64_t g = nearestTempoFrame(scene, sources.view, f);
        // A grid line before frame 0 is no target, and -1 means there is no grid.
        if (g >= 0)
            offer(g, f, r, candidate, found);
    }
    if (r >= 1)
        offer(scene.cursorFrame, f, r, candidate, found);
    if (found)
        best = candidate - f;
}

int64_t snapDelta(const SnapSources& sources, const Edit::Object& hovered, SnapProbe probe, int32_t section,
                  int64_t d) {
    if (!sources.snap)
        return d;
    const int64_t radius = snapRadius(sources.view.zoom);
    // One more than the radius stands for "nothing found" and still lets a target at exactly the
    // radius win. With radius 0 this is 1, so only a distance of 0 passes.
    int64_t best = radius + 1;
    switch (probe) {
    case SnapProbe::Move:
        // Both edges are probed into the same best, so the end wins only when it is strictly
        // nearer to its target than the start is to its own.
        findSnapFrame(sources, hovered.start + d, best);
        findSnapFrame(sources, int64_t(hovered.end) + 1 + d, best);
        break;
    case SnapProbe::StartEdge:
        findSnapFrame(sources, hovered.start + d, best);
        break;
    case SnapProbe::EndEdge:
        findSnapFrame(sources, int64_t(hovered.end) + 1 + d, best);
        break;
    case SnapProbe::Section:
        findSnapFrame(sources, pointFrame(hovered, section) + d, best);
        break;
    }
    // With radius 8, a start of 100 and d 17, frame 117 is probed; a boundary at 120 gives best 3,
    // and the result is 20.
    return std::llabs(best) <= radius ? d + best : d;
}

int64_t clampStartEdge(const Edit::Scene& scene, const Edit::Object& object, int64_t d) {
    if (d >= 0) {
        // Without points the start may reach the end, which leaves a bar of one frame. With points
        // it stops one frame before the first.
        const int64_t last = object.sections.empty() ? object.end : pointFrame(object, 1) - 1;
        return std::min(d, last - object.start);
    }
    int64_t low = 0;
    // The whole layer is searched for the nearest earlier bar, so no order of its objects is
    // assumed. If that bar ends at 79, a start of 100 can go back by 20 at most.
    for (const Edit::ObjectHandle& other : scene.getLayer(object.layer).objects)
        if (other.get() != &object && other->end < object.start)
            low = std::max(low, int64_t(other->end) + 1);
    return std::max(d, low - object.start);
}

int64_t clampEndEdge(const Edit::Scene& scene, const Edit::Object& object, int64_t d) {
    if (d <= 0) {
        const int32_t n = object.sectionPointCount();
        const int64_t low = n == 0 ? object.start : pointFrame(object, n) + 1;
        return std::max(d, low - object.end);
    }
    int64_t high = std::numeric_limits<int64_t>::max();
    for (const Edit::ObjectHandle& other : scene.getLayer(object.layer).objects)
        if (other.get() != &object && other->start > object.end)
            high = std::min(high, int64_t(other->start) - 1);
    // The maximum still standing means that no bar follows, and d is returned as it is.
    return high == std::numeric_limits<int64_t>::max() ? d : std::min(d, high - object.end);
}

DeltaRange sectionPointRange(const Edit::Scene& scene, const Edit::Object& object, int32_t k,
                             PointSide side) {
    const int32_t n = object.sectionPointCount();
    const int64_t at = pointFrame(object, k);
    const int64_t below = k == 1 ? object.start : pointFrame(object, k - 1);
    const int64_t above = k == n ? object.end : pointFrame(object, k + 1);
    // With start 100, points at 120 and 140 and end 159, point 1 gets -19 to 19, which is frames
    // 101 to 139.
    DeltaRange range{below + 1 - at, above - 1 - at};
    if (side == PointSide::WithStart) {
        int64_t low = 0;
        for (const Edit::ObjectHandle& other : scene.getLayer(object.layer).objects)
            if (other.get() != &object && other->end < object.start)
                low = std::max(low, int64_t(other->end) + 1);
        // The start moves along, so the lower limit is now the room before the bar. The upper
        // limit stays that of the point itself.
        range.low = low - object.start;
    }
    if (side == PointSide::WithEnd) {
        // The end moves with the point: without a next bar it stops at the last frame a bar can hold.
        int64_t high = std::numeric_limits<int32_t>::max();
        for (const Edit::ObjectHandle& other : scene.getLayer(object.layer).objects)
            if (other.get() != &object && other->start > object.end)
                high = std::min(high, int64_t(other->start) - 1);
        range.high = high - object.end;
    }
    return range;
}

// The division truncates, so above the area nothing scrolls until the pointer is a whole row out:
// with rows of 20, y -19 gives 0 and -20 gives one layer. At the bottom with height 200, y 180
// already scrolls one and 200 scrolls two.
ScrollPosition autoScroll(ScrollPosition at, const ScrollLimits& limits, int32_t zoom, int32_t x, int32_t y) {
    const int32_t row = limits.layerHeight;
    if (y < 0)
        at.topLayer = std::max(0, at.topLayer + y / row);
    else if (y >= limits.areaHeight - row)
        // Counted from the last row's top, so the pointer on that row already scrolls one down.
        at.topLayer = std::min(limits.layerMaximum - limits.visibleLayers,
                               at.topLayer + 1 + (y - (limits.areaHeight - row)) / row);
    // Pixels become frames by 10000 / zoom. At zoom 50000, 5 pixels past the edge are one frame
    // and 4 are none. The right side adds 1 because x equal to the width is already the first
    // pixel outside.
    if (x < 0)
        at.firstFrame = std::max<int64_t>(0, at.firstFrame - int64_t(-x) * 10000 / zoom);
    else if (x >= limits.areaWidth)
        at.firstFrame = std::min(limits.frameMaximum - limits.visibleFrames,
                                 at.firstFrame + int64_t(x - limits.areaWidth + 1) * 10000 / zoom);
    return at;
}

} // namespace Component
