#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Object;
}

namespace Window {
class PopupMenu;
}

namespace Component {

class SettingComponent;

// The section gauge's track: the shown object's frames spread over `width` pixels that start `marginX`
// pixels into the gauge. All arithmetic runs in 64 bits: a long object on a wide gauge overflows 32.
struct GaugeTrack {
    int32_t start = 0;
    int32_t length = 1; // end - start + 1
    int32_t width = 0;  // W, the track width
    int32_t marginX = 0;

    // The track pixel of a frame, -1 outside the object; 0 when there is nothing to spread.
    int32_t frameToPixel(int32_t frame) const;
    // The frame under a gauge pixel (margin included), not clamped to the object.
    int32_t pixelToFrame(int32_t x) const;
    // The frame under a gauge pixel, held inside the object.
    int32_t clampedFrame(int32_t x) const;
};

// Point 0 is the object's start, point k (1..n) its k-th section point, point n + 1 the frame after its
// end; section k runs from point k to point k + 1.
int32_t gaugePointFrame(int32_t start, int32_t end, const std::vector<int32_t>& offsets, int32_t point);
// The section holding a frame, frames outside the object falling into the first or last section.
int32_t gaugeSectionAt(int32_t start, const std::vector<int32_t>& offsets, int32_t frame);
// The point under gauge pixel x: the nearer end of the section under it (the start on a tie), when that
// lies within 8 pixels either way; else -1.
int32_t gaugeHitPoint(const GaugeTrack& track, int32_t end, const std::vector<int32_t>& offsets, int32_t x);

// The offsets that space `points` section points evenly over an object of `length` frames.
std::vector<int32_t> evenSectionOffsets(int64_t length, int32_t points);

// "h:mm:ss.cc" of the scene time and "mm:ss.cc" from the object's start, each signed, as the gauge's
// tooltip shows them: "%s ( %s )".
std::u16string gaugePointToolTip(int32_t frame, int32_t start, int32_t rate, int32_t scale);
// "mm:ss.cc" of a frame count, as the gauge's texts show it.
std::u16string gaugeDuration(int64_t frames, int32_t rate, int32_t scale);

// The state the section menu greys its items by.
struct SectionMenuState {
    bool canCreate = false;
    bool canDelete = false;
    bool canSpaceEvenly = false;
    int32_t selectedSection = -1; // the section whose length may change, -1 for none
};
SectionMenuState sectionMenuState(const Edit::Object& object, int32_t cursor, int32_t currentPoint,
                                  int32_t sectionCount, int32_t hoveredSection, int32_t sectionViewMode);

// The section menu of the pane's shown object (nothing without one), the pane's own items behind it.
void appendSectionMenu(Window::PopupMenu& menu, SettingComponent& pane, int32_t cursor,
                       int32_t hoveredSection);

// Spreads the object's section points evenly over its frames as one undo step.
void changeSectionSpaceEvenly(const std::shared_ptr<Edit::Object>& object);

} // namespace Component
