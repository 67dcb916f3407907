/*
 * Drives a track bar with setter calls and mouse gestures, then checks its range, marks, thumb,
 * requests and pixels. The bar asks for a new value through onChange and leaves the storing to its
 * owner; the fixture plays that owner and logs what was asked. The expected numbers follow one
 * mapping: a value v sits at pixel 194 * (v - minimum) / (maximum - minimum + 1) + 3.
 */
#include "controls/TrackBar.h"

#include "PaneFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace TestSupport;
using Control::TrackBarControl;
using Window::Rect;

// A bar 200 wide and 16 high: thumb half width 3, thumb 6 wide, track 194.
class TrackBarTest : public PaneFixture {
protected:
    TrackBarTest() {
        // The request is logged before the applies check, so refused ones are recorded too. An
        // accepted value is stored directly, and updateGeometry then brings the thumb to it.
        bar.onChange = [this](TrackBarControl& b, int32_t value) {
            requests.push_back(value);
            if (!applies)
                return;
            b.value = value;
            b.updateGeometry();
        };
    }

    TrackBarControl bar{pane->controls, 0, 0, 0, 16};
    std::vector<int32_t> requests;
    bool applies = true; // the owner stores what the bar asks for
};

TEST_F(TrackBarTest, SetRangeSpansZeroAndHoldsTheValueAndMarks) {
    struct Case {
        int32_t n, minimum, maximum;
        int32_t value;        // the value held to the new range
        Rect thumb;           // at the held value
        int32_t aStart, aEnd; // the marks asked for before: 20..40
    };
    // For -10 the span holds 11 values, so the held value 0 puts the thumb at 194 * 10 / 11 =
    // 176.4, cut to 176, and both marks end at 0.
    for (Case c : {Case{99, 0, 99, 0, {0, 0, 6, 16}, 20, 40}, Case{-10, -10, 0, 0, {176, 0, 6, 16}, 0, 0},
                   Case{30, 0, 30, 0, {0, 0, 6, 16}, 20, 30}}) {
        // Going back to 0..99 with marks 20..40 keeps a case from depending on the one before it.
        bar.setRange(99);
        bar.value = 0;
        bar.setMarkRangeA(20, 40);
        bar.setRange(c.n);
        EXPECT_EQ(bar.minimum(), c.minimum) << c.n;
        EXPECT_EQ(bar.maximum(), c.maximum) << c.n;
        EXPECT_EQ(bar.value, c.value) << c.n;
        EXPECT_EQ(bar.thumb().rect(), c.thumb) << c.n;
        EXPECT_EQ(bar.rangeA().start, c.aStart) << c.n;
        EXPECT_EQ(bar.rangeA().end, c.aEnd) << c.n;
    }
    // Holding the value to a new range is not a request, so onChange stays silent.
    EXPECT_TRUE(requests.empty());
}

TEST_F(TrackBarTest, MarkRangesAreHeldInTheRangeAndPlacedOnTheTrack) {
    bar.setRange(99);
    bar.setMarkRangeA(-5, 200);
    EXPECT_EQ(bar.rangeA().start, 0);
    EXPECT_EQ(bar.rangeA().end, 99);
    EXPECT_FLOAT_EQ(bar.rangeA().startPixel, 3.0f);
    EXPECT_NEAR(bar.rangeA().endPixel, 194 * 0.99f + 3, 1e-3);
    // An end before the start is raised to the start: 50..10 becomes the empty range 50..50 at
    // pixel 100.
    bar.setMarkRangeB(50, 10);
    EXPECT_EQ(bar.rangeB().start, 50);
    EXPECT_EQ(bar.rangeB().end, 50);
    EXPECT_NEAR(bar.rangeB().startPixel, 194 * 0.5f + 3, 1e-3);
}

struct PressCase {
    const char* name;
    int32_t range; // setRange's n
    int32_t value; // stored before the gesture
    bool applies;
    int32_t pressX, releaseX;
    std::vector<int32_t> requests;
};

// Googletest finds this by argument-dependent lookup and prints the name instead of the raw bytes.
void PrintTo(const PressCase& c, std::ostream* out) {
    *out << c.name;
}

class TrackBarPress : public TrackBarTest, public testing::WithParamInterface<PressCase> {};

TEST_P(TrackBarPress, AsksForTheValueUnderThePointerThenDrags) {
    const PressCase& c = GetParam();
    bar.setRange(c.range);
    bar.value = c.value;
    bar.updateGeometry();
    applies = c.applies;
    press(c.pressX, 8);
    if (c.releaseX != c.pressX)
        move(c.releaseX, 8);
    release(c.releaseX, 8);
    EXPECT_EQ(requests, c.requests);
}

// Pixel 100 is 97 into the track: 97 / 194 * 195 = 97.5, cut to 97; with -194 that gives -194 + 97
// = -97. A drag of 50 pixels then asks for 147, or for 50 if the owner kept the stored 0.
const PressCase kPresses[] = {
    {"PressJumps", 194, 0, true, 100, 100, {97}},
    {"NegativeRangeCountsFromTheMinimum", -194, 0, true, 100, 100, {-97}},
    {"LargeRangeKeepsItsBits", 2000000000, 0, true, 100, 100, {1000000000}},
    {"PressOnTheValueAsksNothing", 194, 97, true, 100, 100, {}},
    {"PressLeftOfTheTrackHoldsToTheMinimum", 194, 50, true, 1, 1, {0}},
    {"PressJumpsAndDragsOn", 194, 0, true, 100, 150, {97, 147}},
    {"DragOnCountsFromTheAppliedValue", 194, 0, false, 100, 150, {97, 50}},
    {"ThumbDragInANegativeRange", -194, 0, true, 195, 145, {-50}},
};

INSTANTIATE_TEST_SUITE_P(Table, TrackBarPress, testing::ValuesIn(kPresses),
                         [](const testing::TestParamInfo<PressCase>& info) { return info.param.name; });

TEST_F(TrackBarTest, PaintsMarksBarAndThumb) {
    bar.setRange(99);
    bar.setMarkRangeA(20, 40); // 41.8 .. 80.6
    bar.setMarkRangeB(60, 80); // 119.4 .. 158.2
    bar.procPaint();
    const Canvas::Color black{0, 0, 0, 1}, grey{0.5f, 0.5f, 0.5f, 1}, yellow{1, 1, 0, 1}, cyan{0, 1, 1, 1},
        blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    expectColour(pixel(60, 2), yellow, "range A");
    expectColour(pixel(42, 12), grey, "range A's edge line");
    expectColour(pixel(60, 8), grey, "the bar over range A");
    expectColour(pixel(140, 8), cyan, "range B on the bar");
    expectColour(pixel(140, 2), black, "range B stays on the bar");
    expectColour(pixel(190, 12), black, "background");
    expectColour(pixel(3, 3), blue, "thumb");
    // The test makes no paint call between the move and the check, so the hover colour has to
    // appear without one.
    move(3, 3);
    expectColour(pixel(3, 3), green, "hovered thumb");
    bar.setMarkRangeA(30, 30);
    bar.procPaint();
    expectColour(pixel(60, 2), black, "an empty range is not drawn");
}

} // namespace
