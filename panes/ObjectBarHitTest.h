#pragma once

#include "timeline/Scene.h"

#include <cstdint>

namespace Component {

// The view the object area shows: first frame, zoom, top layer and row height.
struct BarView {
    int64_t firstFrame;
    int32_t zoom;
    int32_t topLayer;
    int32_t layerHeight;

    int64_t frameAt(int64_t x) const { return firstFrame + x * 10000 / zoom; }
    int64_t xOf(int64_t frame) const { return ((frame - firstFrame) * zoom + 5000) / 10000; }
    // The layer of the row under y; rows below the top layer count up from it.
    int32_t layerAt(int32_t y) const;
};

// What part of a bar lies under the pointer.
enum class BarPart : int32_t { Body = 0, StartEdge = 1, EndEdge = 2, Section = 3 };

struct BarHit {
    BarPart part = BarPart::Body;
    int32_t section = -1; // 1-based section point, -1 for none
    bool operator==(const BarHit&) const = default;
};

// The object of the row under (x, y) whose start or end lies nearest the pointer, within 8 pixels either
// side; the empty handle when none.
const Edit::ObjectHandle& hitTestObject(const Edit::Scene& scene, const BarView& view, int32_t x, int32_t y);
// The section point within 8 pixels of x that the pointer lies nearest to, or -1.
int32_t hitTestMidpoint(const Edit::Object& object, const BarView& view, int32_t x);
// Edge zones reach 8 pixels into either end of the bar; a section point wins over an edge that is not
// strictly nearer. Objects of a locked layer only show their body.
BarHit hitTestPart(const Edit::Scene& scene, const Edit::Object& object, const BarView& view, int32_t x);

} // namespace Component
