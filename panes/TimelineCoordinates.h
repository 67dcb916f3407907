#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Component {

// The rules that map frames to pixels for every control of the timeline. A zoom z shows z / 10000 pixels
// per frame. Worked in 64 bits: a far frame at a large zoom passes the 32-bit range on the way.
// Divisions truncate toward zero.

// The frame under x pixels from the left edge of the object area, the first visible frame being f0.
int64_t frameAtX(int64_t f0, int64_t x, int32_t zoom);
// The x of frame f's left edge; the frame covers the pixels from xOfFrame(f) to xOfFrame(f + 1).
int64_t xOfFrame(int64_t f0, int64_t frame, int32_t zoom);
// A pixel coordinate held to a margin around [0, extent], so that drawing calls get 32-bit values that
// still reach past the edge they clip at.
int32_t clampPixel(int64_t x, int32_t extent);

// Where a row's text starts below the row's top: centred in what is left under a band at the top, the
// half truncated toward zero, so a line taller than the row starts less than half its excess above.
int32_t rowTextOffset(int32_t rowHeight, float lineHeight, int32_t band);

// The ruler's tick spacing: one tick every `frames`, a labelled one every `majorFrames`.
struct RulerStep {
    int32_t frames;
    int32_t majorFrames;
};
// Ten pixels per tick at the display scale; never less than one frame per tick.
RulerStep rulerStep(float displayScale, int32_t zoom);

struct RulerTick {
    int64_t frame;
    int64_t x;
    bool major;
};
// The ticks of a ruler `width` wide from the first multiple of the major step at or before f0.
std::vector<RulerTick> rulerTicks(int64_t f0, int32_t zoom, RulerStep step, int32_t width);

// "hh:mm:ss.cc" of a frame at the rate rate / scale frames per second.
std::u16string rulerLabel(int64_t frame, int32_t rate, int32_t scale);

} // namespace Component
