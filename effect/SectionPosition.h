#pragma once

#include <cstdint>
#include <span>

namespace Effect {

// Where a frame lies among an object's sections; made per frame and handed to the movements.
struct SectionPosition {
    int32_t index = 0;
    int32_t count = 1;
    double localTime = 0.0;
    int32_t length = 1;
    double progress = 0.0;
};

// The frame range and section points of an object as the effect framework reads them. The timeline
// model owns the object; the points are ascending offsets from the start.
struct ObjectFrames {
    int32_t start = 0;
    int32_t end = 0;
    std::span<const int32_t> sectionPoints;

    int32_t sectionCount() const { return static_cast<int32_t>(sectionPoints.size()) + 1; }
    // Length in frames of section i (clamped into the valid sections).
    int32_t sectionLength(int32_t i) const;
    // Offset from the start of the first frame of section i.
    int32_t sectionBegin(int32_t i) const;
};

// Fills the record for a frame (and a time in frames) of the object; returns the section length.
int32_t getSectionPosition(SectionPosition& out, const ObjectFrames& object, int32_t frame, double time);

// The whole object as one section, as the "ignore section points" flag asks.
SectionPosition wholeObjectPosition(const ObjectFrames& object, double time);

} // namespace Effect
