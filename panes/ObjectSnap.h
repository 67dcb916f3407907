#pragma once

#include "panes/ObjectBarHitTest.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cstdint>

namespace Component {

// Snapping of dragged frames to other bars, the tempo grid and the cursor. UI thread only.

// Eight pixels in frames at the zoom; 0 from 10 pixels per frame on, so only exact hits snap there.
int64_t snapRadius(int32_t zoom);

// The grid frame nearest f: beats when a beat spans at least 6 pixels, else bars of the scene's beats per
// bar when a bar does, else -1 (no grid at this zoom, or no positive tempo).
int64_t nearestTempoFrame(const Edit::Scene& scene, const BarView& view, int64_t f);

struct SnapSources {
    const Edit::Scene& scene;
    BarView view;
    bool snap = true; // off: nothing snaps, not even to the cursor
    bool tempoGrid = false;
};

// Narrows best (an offset from f) to the nearest boundary of an unselected bar, then the tempo grid, then
// the cursor, each only when strictly nearer than what was found before it.
void findSnapFrame(const SnapSources& sources, int64_t f, int64_t& best);

// What is being dragged decides which of the hovered bar's frames are probed.
enum class SnapProbe : int32_t { Move, StartEdge, EndEdge, Section };

// d adjusted so that the probed frame of `hovered` plus d lands on the nearest snap target within the
// radius; d unchanged when none is or snapping is off. section is the 1-based point for SnapProbe::Section.
int64_t snapDelta(const SnapSources& sources, const Edit::Object& hovered, SnapProbe probe, int32_t section,
                  int64_t d);

// The change of an edge drag that the object allows: the start stays at or after frame 0 and past the
// previous bar's end, and leaves the first section at least one frame; the end stays before the next bar
// and leaves the last section at least two frames when there are points, one frame without.
int64_t clampStartEdge(const Edit::Scene& scene, const Edit::Object& object, int64_t d);
int64_t clampEndEdge(const Edit::Scene& scene, const Edit::Object& object, int64_t d);

// How a section point drag moves: the point alone, or with Shift the start and the points up to it, or
// the points from it on and the end.
enum class PointSide : int32_t { Plain, WithStart, WithEnd };

struct DeltaRange {
    int64_t low;
    int64_t high;
    int64_t clamp(int64_t d) const { return std::clamp(d, low, high); }
};

// The changes a drag of point k (1-based) allows: a plain point stays between its neighbouring points
// (or the start + 1 and the end - 1); moving the start it stays past the previous bar's end, moving the
// end before the next bar's start, and without a next bar at the last frame the model holds.
DeltaRange sectionPointRange(const Edit::Scene& scene, const Edit::Object& object, int32_t k, PointSide side);

// The view an object drag scrolls to when the pointer leaves the area: a row or more past the top or
// bottom edge, frames past the left or right edge.
struct ScrollLimits {
    int32_t areaWidth;
    int32_t areaHeight;
    int32_t layerHeight;
    int32_t layerMaximum;
    int32_t visibleLayers;
    int64_t frameMaximum;
    int64_t visibleFrames;
};
struct ScrollPosition {
    int64_t firstFrame;
    int32_t topLayer;
    bool operator==(const ScrollPosition&) const = default;
};
ScrollPosition autoScroll(ScrollPosition at, const ScrollLimits& limits, int32_t zoom, int32_t x, int32_t y);

} // namespace Component
