/*
 * Places a frame among the sections that an object's section points cut it into.
 * getSectionPosition finds the section index and fills in the rest through sectionBegin and
 * sectionLength, while wholeObjectPosition treats the object as one section.
 */
#include "effect/SectionPosition.h"

#include <algorithm>

namespace Effect {

int32_t ObjectFrames::sectionBegin(int32_t i) const {
    if (i <= 0 || sectionPoints.empty())
        return 0;
    const auto last = static_cast<int32_t>(sectionPoints.size());
    // Section i begins at point i - 1: with points 10 and 25, section 2 begins at 25, and so does
    // any higher index.
    return sectionPoints[std::min(i, last) - 1];
}

int32_t ObjectFrames::sectionLength(int32_t i) const {
    const int32_t last = sectionCount() - 1;
    i = std::clamp(i, 0, last);
    const int32_t endOffset = i == last ? end - start : sectionPoints[i];
    return endOffset - sectionBegin(i);
}

int32_t getSectionPosition(SectionPosition& out, const ObjectFrames& object, int32_t frame, double time) {
    const int64_t offset = int64_t(frame) - object.start;
    // A frame on a section point starts the next section.
    const auto after = std::upper_bound(object.sectionPoints.begin(), object.sectionPoints.end(), offset);
    out.index = static_cast<int32_t>(after - object.sectionPoints.begin());
    out.count = object.sectionCount();
    out.localTime = time - (object.start + object.sectionBegin(out.index));
    const int32_t length = object.sectionLength(out.index);
    out.length = length < 2 ? 1 : length;
    // Progress runs over the whole object, not the section, and the divisor is kept at 1 or more.
    out.progress = (time - object.start) / std::max(1, object.end - object.start);
    return out.length;
}

SectionPosition wholeObjectPosition(const ObjectFrames& object, double time) {
    SectionPosition position;
    position.index = 0;
    position.count = 1;
    position.localTime = time - object.start;
    position.length = std::max(object.end - object.start, 1);
    position.progress = position.localTime / position.length;
    return position;
}

} // namespace Effect
