/*
 * Converts between frames and pixels at a given zoom and lays out the ruler from that: rulerStep()
 * picks the spacing, rulerTicks() places the ticks and rulerLabel() writes a frame's time. The
 * functions keep no state.
 */
#include "panes/TimelineCoordinates.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace Component {

namespace {

constexpr int64_t kZoomUnit = 10000;
constexpr int32_t kTickPixels = 10;
constexpr int32_t kTicksPerMajor = 10;
// Far enough past an edge that strokes and fills ending there are cut by the clip, not by the value.
constexpr int64_t kPixelMargin = 1 << 20;

} // namespace

int64_t frameAtX(int64_t f0, int64_t x, int32_t zoom) {
    assert(zoom > 0);
    return f0 + x * kZoomUnit / zoom;
}

int64_t xOfFrame(int64_t f0, int64_t frame, int32_t zoom) {
    // Half a unit is added to round to the nearest pixel: 1 frame at zoom 15000 is 1.5 pixels and
    // gives 2.
    return ((frame - f0) * zoom + kZoomUnit / 2) / kZoomUnit;
}

int32_t clampPixel(int64_t x, int32_t extent) {
    return int32_t(std::clamp<int64_t>(x, -kPixelMargin, int64_t(extent) + kPixelMargin));
}

int32_t rowTextOffset(int32_t rowHeight, float lineHeight, int32_t band) {
    return band + int32_t((float(rowHeight - band) - lineHeight) / 2);
}

RulerStep rulerStep(float displayScale, int32_t zoom) {
    assert(zoom > 0);
    // At scale 1 and zoom 20000, 10 pixels become 5 frames per tick and 50 per labelled one.
    const int64_t pixels = std::lround(double(displayScale) * kTickPixels);
    // Below a scale of 0.95 at the largest zoom a tick would span no frame at all.
    const int32_t frames = int32_t(std::max<int64_t>(pixels * kZoomUnit / zoom, 1));
    return {frames, frames * kTicksPerMajor};
}

std::vector<RulerTick> rulerTicks(int64_t f0, int32_t zoom, RulerStep step, int32_t width) {
    std::vector<RulerTick> ticks;
    // Starting before f0 keeps a label that reaches in from the left: with f0 123 and a major step
    // of 50 the ticks begin at 100, at a negative x.
    const int64_t first = f0 - f0 % step.majorFrames;
    for (int64_t k = first;; k += step.frames) {
        const int64_t x = xOfFrame(f0, k, zoom);
        if (x >= width)
            break;
        ticks.push_back({k, x, k % step.majorFrames == 0});
    }
    return ticks;
}

std::u16string rulerLabel(int64_t frame, int32_t rate, int32_t scale) {
    assert(rate > 0);
    // Frame 100 at 30 / 1 is 3.33 seconds and gives 00:00:03.33.
    const double t = double(frame) * scale / rate;
    const int64_t s = int64_t(t);
    const int64_t hundredths = int64_t(t * 100) % 100;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s % 3600 / 60), static_cast<long long>(s % 60),
                  static_cast<long long>(hundredths));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

} // namespace Component
