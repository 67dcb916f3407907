#pragma once

#include <cstdint>
#include <vector>

namespace Component {

// The section points the object setting pane treats as current and as nearest the cursor frame.
struct SectionPoints {
    int32_t sectionCount = 0; // section points + 1
    int32_t current = 0;
    int32_t nearest = 0;
};

// For an object from `start` to `end` cut at `offsets` (sorted, from the start): the section holding
// `frame`, moved to its end point when the frame lies in the second half. The current point moves too
// unless the sections are shown whole (mode 2).
SectionPoints findSectionPoints(int32_t start, int32_t end, const std::vector<int32_t>& offsets,
                                int32_t frame, int32_t sectionViewMode);

// One block of the pane: the effect at `first`, and with an input effect the output effect after it.
struct BlockPlan {
    int32_t first = 0;
    int32_t count = 1;
};

// Effect kinds in list order (1 input, 2 output, 3 filter, 4 control) to blocks: an input shares its
// block with the output behind it, an output has none of its own, the others get one each.
std::vector<BlockPlan> planBlocks(const std::vector<uint8_t>& effectKinds);

// How far past the content the pane may scroll: a pane height's eighth, kept within one to four rows.
int32_t scrollMargin(int32_t rowHeight, int32_t paneHeight);

// The largest scroll position; never below 0.
int32_t maximumScroll(int32_t contentHeight, int32_t paneHeight, int32_t headerHeight, int32_t rowHeight);

// A row of a block: its pixel height and where its horizontal span ends (a fraction of the width).
struct RowExtent {
    int32_t height = 0;
    double endFraction = 1.0;
};

// Tops of the rows below a title area of `titleHeight`: a row whose span ends before the right edge
// shares its line with the next row. The last element is the block's height.
std::vector<int32_t> stackRows(int32_t titleHeight, const std::vector<RowExtent>& rows);

// A row's horizontal pixel span inside [left, right), cut by its start and end fractions (toward zero).
struct RowSpan {
    int32_t left = 0;
    int32_t right = 0;
};
RowSpan cutRowSpan(int32_t left, int32_t right, double startFraction, double endFraction);

} // namespace Component
