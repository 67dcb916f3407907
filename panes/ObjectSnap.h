#pragma once

#include "panes/ObjectBarHitTest.h"
#include "timeline/Scene.h"

#include <cstdint>

namespace Component {

// Snapping of dragged frames to other bars, the tempo grid and the cursor. UI thread only.

// Eight pixels in frames at the zoom; 0 from 10 pixels per frame on, so only exact hits snap there.
int64_t snapRadius(int32_t zoom);

// The grid frame nearest f: beats when a beat spans at least 6 pixels, else bars of the scene's beats per
// bar when a bar does, else -1 (no grid at this zoom).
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

} // namespace Component
