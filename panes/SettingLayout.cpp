/*
 * Computes positions for the object setting pane from its arguments alone, keeping no state. It
 * finds the section point a frame belongs to, groups effects into blocks, and works out the scroll
 * range and the row positions. Only maximumScroll builds on another function here, scrollMargin.
 */
#include "panes/SettingLayout.h"

#include "panes/SettingOptions.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace Component {

SectionPoints findSectionPoints(int32_t start, int32_t end, const std::vector<int32_t>& offsets,
                                int32_t frame, int32_t sectionViewMode) {
    assert(std::is_sorted(offsets.begin(), offsets.end()));
    SectionPoints points;
    points.sectionCount = int32_t(offsets.size()) + 1;
    // A frame exactly on an offset belongs to the section starting there: with start 100 and
    // offsets {10, 30}, frame 110 gives index 1.
    const int32_t index =
        int32_t(std::upper_bound(offsets.begin(), offsets.end(), frame - start) - offsets.begin());
    points.current = points.nearest = index;
    // In 64 bits: a section may span nearly the whole frame range.
    const int64_t sectionStart = int64_t(start) + (index == 0 ? 0 : offsets[size_t(index) - 1]);
    const int64_t sectionEnd =
        size_t(index) < offsets.size() ? int64_t(start) + offsets[size_t(index)] : int64_t(end);
    const int64_t length = sectionEnd - sectionStart;
    // With start 0, end 100 and offsets {40}, frame 80 lies past the middle of section 1, which is
    // 70, so nearest becomes 2; frame 70 itself stays at 1.
    if (sectionStart + length / 2 < frame) {
        points.nearest = index + 1;
        if (sectionViewMode != kSectionShown)
            points.current = index + 1;
    }
    return points;
}

std::vector<BlockPlan> planBlocks(const std::vector<uint8_t>& effectKinds) {
    constexpr uint8_t kInput = 1;
    constexpr uint8_t kOutput = 2;
    std::vector<BlockPlan> blocks;
    for (size_t i = 0; i < effectKinds.size(); ++i) {
        if (effectKinds[i] == kOutput)
            continue;
        // Kinds {1, 2, 3} give blocks {0, 2} and {2, 1}; the output at index 1 is passed over on
        // the next turn.
        const bool pairsWithOutput =
            effectKinds[i] == kInput && i + 1 < effectKinds.size() && effectKinds[i + 1] == kOutput;
        blocks.push_back({int32_t(i), pairsWithOutput ? 2 : 1});
    }
    return blocks;
}

int32_t scrollMargin(int32_t rowHeight, int32_t paneHeight) {
    const int32_t eighth = paneHeight / 8;
    // With rows of 20, a pane of 800 gives 80 rather than 100, and a pane of 80 gives 20 rather
    // than 10.
    if (4 * rowHeight < eighth)
        return 4 * rowHeight;
    return std::max(eighth, rowHeight);
}

int32_t maximumScroll(int32_t contentHeight, int32_t paneHeight, int32_t headerHeight, int32_t rowHeight) {
    const int64_t top =
        int64_t(contentHeight) - paneHeight + headerHeight + scrollMargin(rowHeight, paneHeight);
    return int32_t(std::clamp<int64_t>(top, 0, std::numeric_limits<int32_t>::max()));
}

std::vector<int32_t> stackRows(int32_t titleHeight, const std::vector<RowExtent>& rows) {
    std::vector<int32_t> tops;
    tops.reserve(rows.size() + 1);
    int32_t y = titleHeight;
    for (const RowExtent& row : rows) {
        tops.push_back(y);
        // Title 30 and two rows of 20 ending at 0.5 and 1.0 give the tops 30 and 30, then the
        // height 50.
        if (row.endFraction >= 1.0)
            y += row.height;
    }
    tops.push_back(y);
    return tops;
}

RowSpan cutRowSpan(int32_t left, int32_t right, double startFraction, double endFraction) {
    const int64_t width = std::max<int64_t>(int64_t(right) - left, 0);
    return {int32_t(left + int64_t(std::trunc(double(width) * startFraction))),
            int32_t(left + int64_t(std::trunc(double(width) * endFraction)))};
}

} // namespace Component
