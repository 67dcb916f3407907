/*
 * Checks the integer arithmetic that ties timeline frames to pixels, and the text placement, ruler
 * steps, ticks and labels built around it. The zoom counts ten-thousandths of a pixel per frame,
 * so 10000 is one pixel per frame and 100000 is ten. Tests with a table walk rows of inputs and
 * expected results and print inputs when a row fails. The tick tests chain two functions, since
 * the step from rulerStep is what rulerTicks spaces its ticks by.
 */
#include "panes/TimelineCoordinates.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Component;

TEST(TimelineCoordinates, FrameUnderAPixel) {
    struct Case {
        int64_t f0, x;
        int32_t zoom;
        int64_t frame;
    };
    // The frame is f0 + x · 10000 / zoom cut toward zero: 7 pixels at 15000 are 4.67 frames, so f0
    // = 100 gives 104, and -7 pixels give 96, not 95.
    for (Case c :
         {Case{0, 0, 10000, 0}, Case{0, 99, 10000, 99}, Case{0, 5, 20, 2500}, Case{100, 7, 15000, 104},
          Case{0, 9, 100000, 0}, Case{0, 10, 100000, 1}, Case{100, -7, 15000, 96},
          // Far frames: x · 10000 alone passes 32 bits.
          Case{2000000000, 1920, 20, 2000960000}, Case{0, 400000, 20, 200000000}}) {
        EXPECT_EQ(frameAtX(c.f0, c.x, c.zoom), c.frame) << c.f0 << " " << c.x << " " << c.zoom;
    }
}

TEST(TimelineCoordinates, PixelOfAFrame) {
    struct Case {
        int64_t f0, frame;
        int32_t zoom;
        int64_t x;
    };
    // The values fit (f − f0) · zoom + 5000, divided by 10000 and cut toward zero: 1.5 gives 2,
    // 0.002 gives 0. One frame left of f0 at zoom 10000 is -5000 / 10000, hence 0 and not -1.
    for (Case c :
         {Case{0, 1, 15000, 2}, Case{0, 3, 15000, 5}, Case{10, 11, 7500, 1}, Case{0, 1, 20, 0},
          Case{0, 250, 20, 1}, Case{0, 10, 100000, 100}, Case{100, 99, 10000, 0}, Case{100, 98, 10000, -1},
          // (f − f0) · z passes 32 bits long before the frame does.
          Case{0, 2000000000, 100000, 20000000000}, Case{2147483000, 2147483647, 100000, 6470}}) {
        EXPECT_EQ(xOfFrame(c.f0, c.frame, c.zoom), c.x) << c.f0 << " " << c.frame << " " << c.zoom;
    }
}

TEST(TimelineCoordinates, AFrameCoversThePixelsUpToTheNextOne) {
    for (int32_t zoom : {20, 75, 10000, 15000, 100000}) {
        for (int64_t frame : {0, 1, 7, 123456, 2000000000}) {
            // At zoom 15000 frame 0 covers pixels 0 and 1, as frame 1 starts at 2. Zoomed out,
            // several frames share a pixel; left may then equal right and the inner loop has
            // nothing to check.
            const int64_t left = xOfFrame(0, frame, zoom), right = xOfFrame(0, frame + 1, zoom);
            for (int64_t x = left; x < right; ++x)
                EXPECT_EQ(frameAtX(0, x, zoom), frame) << zoom << " " << frame << " " << x;
        }
    }
}

TEST(TimelineCoordinates, PixelsHeldNearTheExtent) {
    EXPECT_EQ(clampPixel(25, 100), 25);
    EXPECT_EQ(clampPixel(-5, 100), -5);
    // A far pixel must stay well outside the extent, so that it still counts as off the pane, yet
    // within 30 bits, which leaves room for further 32-bit sums.
    EXPECT_LT(clampPixel(-20000000000, 100), -100);
    EXPECT_GT(clampPixel(20000000000, 100), 200);
    EXPECT_GT(clampPixel(-20000000000, 100), -(1 << 30));
    EXPECT_LT(clampPixel(20000000000, 100), 1 << 30);
}

TEST(RowTextOffset, CentredBelowTheBandTruncatedTowardZero) {
    struct Case {
        int32_t rowHeight;
        float lineHeight;
        int32_t band, offset;
    };
    // The rule is band + (rowHeight − band − lineHeight) / 2, with the half cut before the band is
    // added: 24, 12.5 and 6 give 2.75, cut to 2, plus 6 is 8.
    for (Case c : {Case{20, 14.0f, 0, 3}, Case{20, 15.0f, 0, 2}, Case{20, 14.0f, 6, 6}, Case{24, 12.5f, 6, 8},
                   // A line taller than the row: -1.5 gives -1 and -4.5 gives -4, not -2 and -5.
                   Case{10, 13.0f, 0, -1}, Case{10, 13.0f, 6, 2}}) {
        EXPECT_EQ(rowTextOffset(c.rowHeight, c.lineHeight, c.band), c.offset)
            << c.rowHeight << " " << c.lineHeight << " " << c.band;
    }
}

TEST(RulerStep, TenPixelsPerTickAndAtLeastOneFrame) {
    struct Case {
        float scale;
        int32_t zoom, frames, majorFrames;
    };
    // Ten pixels are 10 · 10000 / zoom frames, times the scale: 1.5 at zoom 10000 gives 15, and a
    // major tick comes every ten of these.
    for (Case c : {Case{1.0f, 10000, 10, 100}, Case{1.0f, 100000, 1, 10}, Case{1.5f, 10000, 15, 150},
                   Case{1.0f, 20, 5000, 50000}, Case{2.0f, 100000, 2, 20},
                   // Below 0.95 the largest zoom would give 0 frames per tick, and the ruler no end.
                   Case{0.9f, 100000, 1, 10}, Case{0.5f, 100000, 1, 10}}) {
        const RulerStep step = rulerStep(c.scale, c.zoom);
        EXPECT_EQ(step.frames, c.frames) << c.scale << " " << c.zoom;
        EXPECT_EQ(step.majorFrames, c.majorFrames) << c.scale << " " << c.zoom;
    }
}

TEST(RulerTicks, StartAtTheMajorTickBeforeTheFirstFrame) {
    struct Case {
        int64_t f0;
        int32_t zoom, width;
        size_t count;
        RulerTick first, last;
    };
    // Left of the edge the rule truncates toward zero: frame 0 at f0 = 95 sits at -94.
    for (Case c : {Case{0, 10000, 50, 5, {0, 0, true}, {40, 40, false}},
                   Case{95, 10000, 30, 13, {0, -94, true}, {120, 25, false}},
                   Case{0, 100000, 30, 3, {0, 0, true}, {2, 20, false}},
                   Case{2000000005, 100000, 20, 7, {2000000000, -49, true}, {2000000006, 10, false}}}) {
        // With f0 = 95 the major ticks are 100 frames apart, so the ticks start at 0. They go on
        // in tens while x is below the width: 120 sits at 25, 130 would sit at 35, past 30, which
        // makes 13.
        const std::vector<RulerTick> ticks = rulerTicks(c.f0, c.zoom, rulerStep(1.0f, c.zoom), c.width);
        // An assertion that stops the test, because front() and back() below are undefined on an
        // empty vector.
        ASSERT_EQ(ticks.size(), c.count) << c.f0;
        EXPECT_EQ(ticks.front().frame, c.first.frame) << c.f0;
        EXPECT_EQ(ticks.front().x, c.first.x) << c.f0;
        EXPECT_TRUE(ticks.front().major) << c.f0;
        EXPECT_EQ(ticks.back().frame, c.last.frame) << c.f0;
        EXPECT_EQ(ticks.back().x, c.last.x) << c.f0;
        EXPECT_FALSE(ticks.back().major) << c.f0;
    }
}

TEST(RulerTicks, ALabelOnEveryTenthTick) {
    const std::vector<RulerTick> ticks = rulerTicks(0, 100000, rulerStep(1.0f, 100000), 400);
    ASSERT_EQ(ticks.size(), 40u);
    for (const RulerTick& tick : ticks) {
        EXPECT_EQ(tick.x, tick.frame * 10);
        EXPECT_EQ(tick.major, tick.frame % 10 == 0) << tick.frame;
    }
}

TEST(RulerLabel, HoursMinutesSecondsAndHundredths) {
    struct Case {
        int64_t frame;
        int32_t rate, scale;
        const char16_t* text;
    };
    // Hundredths are cut, not rounded: 100 frames at 24 per second are 4.1666 s, shown as 04.16.
    // Hours do not wrap at 24 or stop at two digits.
    for (Case c : {Case{0, 30, 1, u"00:00:00.00"}, Case{45, 30, 1, u"00:00:01.50"},
                   Case{30 * 3661, 30, 1, u"01:01:01.00"}, Case{1, 30000, 1001, u"00:00:00.03"},
                   Case{100, 24, 1, u"00:00:04.16"}, Case{2000000000, 30, 1, u"18518:31:06.66"}}) {
        EXPECT_EQ(rulerLabel(c.frame, c.rate, c.scale), c.text) << c.frame;
    }
}

} // namespace
