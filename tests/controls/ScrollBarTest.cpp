/*
 * Checks a scroll bar's geometry, input and drawing on a 200 x 100 pane. The bar is a proposer: a
 * press, wheel turn or drag calls onChange with the start it would like, and the owner decides
 * whether to call setPosition. Most tests only record those requests, which proves the bar does
 * not move itself; the repeat test applies them. Tables hold the geometry, input and arrow cases,
 * and the remaining tests cover clamping, layout, key repeat and thumb colours.
 */
#include "controls/ScrollBar.h"

#include "PaneFixture.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace TestSupport;
using Control::ScrollBarControl;
using Window::Rect;

class ScrollBarTest : public PaneFixture {
protected:
    // The bar asks; the test notes what it asked and applies nothing.
    ScrollBarControl& bar(Rect layout, int32_t minimum, int32_t maximum, int32_t start, int32_t end) {
        // A width or height of zero or less is measured from the pane: {0, 0, 16, 0} becomes 16 x
        // 100 and a width of -195 leaves 5.
        made = std::make_unique<ScrollBarControl>(pane->controls, layout.x, layout.y, layout.width,
                                                  layout.height);
        made->minimum = minimum;
        made->maximum = maximum;
        // Set after the range, because setPosition holds the visible part inside minimum and
        // maximum.
        made->setPosition(start, end);
        made->onChange = [this](ScrollBarControl&, int32_t start) { requests.push_back(start); };
        return *made;
    }

    // Destroyed before the pane in the base class, whose control list the bar was given.
    std::unique_ptr<ScrollBarControl> made;
    std::vector<int32_t> requests;
};

struct ThumbCase {
    const char* name;
    Rect layout;
    // Both ends are inclusive: 0 to 9 within 0 to 99 is ten values out of a hundred.
    int32_t minimum, maximum, start, end;
    bool vertical;
    int32_t arrowSize, trackLength;
    // Measured along the track from the end of the back arrow, so a negative start reaches into
    // that arrow.
    float thumbStart, thumbEnd;
    Rect thumb; // its mouse rectangle, kept inside the bar
};

void PrintTo(const ThumbCase& c, std::ostream* out) {
    *out << c.name;
}

class ScrollBarThumb : public ScrollBarTest, public testing::WithParamInterface<ThumbCase> {};

// The thumb extends 3 beyond its share of the track at both ends. Ten of a hundred on a track of
// 68 covers 0 to 6.8, hence -3 to 9.8; with the 16 of the arrow added, its mouse rectangle begins
// at 13.
TEST_P(ScrollBarThumb, FollowsTheVisiblePartOfTheRange) {
    const ThumbCase& c = GetParam();
    ScrollBarControl& b = bar(c.layout, c.minimum, c.maximum, c.start, c.end);
    EXPECT_EQ(b.vertical(), c.vertical);
    EXPECT_EQ(b.arrowSize(), c.arrowSize);
    EXPECT_EQ(b.trackLength(), c.trackLength);
    EXPECT_NEAR(b.thumbStart(), c.thumbStart, 1e-3);
    EXPECT_NEAR(b.thumbEnd(), c.thumbEnd, 1e-3);
    EXPECT_EQ(b.thumb().rect(), c.thumb);
}

// The short bar shows the clipping: -3 would lie outside, so the rectangle starts at 0. The full
// int range has 2^32 values, more than 32 bits can count: 0 lies halfway, 34 - 3 = 31, and 1 << 30
// three quarters along, 51 + 3 = 54.
const ThumbCase kThumbs[] = {
    {"TenOfAHundredAtTheTop", {0, 0, 16, 0}, 0, 99, 0, 9, true, 16, 68, -3.0f, 9.8f, {0, 13, 16, 14}},
    {"WholeRangeFillsTheTrack", {0, 0, 16, 0}, 0, 99, 0, 99, true, 16, 68, -3.0f, 71.0f, {0, 13, 16, 75}},
    {"ShortBarHasNoArrows", {0, 0, -195, 16}, 0, 99, 0, 9, false, 0, 5, -3.0f, 3.5f, {0, 0, 5, 16}},
    {"NegativeRangeAlongX",
     {0, 84, 0, 16},
     -1000,
     -1,
     -500,
     -401,
     false,
     16,
     168,
     81.0f,
     103.8f,
     {97, 84, 24, 16}},
    {"FullIntRange",
     {0, 0, 16, 0},
     INT32_MIN,
     INT32_MAX,
     0,
     1 << 30,
     true,
     16,
     68,
     31.0f,
     54.0f,
     {0, 47, 16, 24}},
};

INSTANTIATE_TEST_SUITE_P(Table, ScrollBarThumb, testing::ValuesIn(kThumbs),
                         [](const testing::TestParamInfo<ThumbCase>& info) { return info.param.name; });

enum class Gesture { Press, Wheel, Drag };

struct InputCase {
    const char* name;
    int32_t minimum, maximum, start, end, lineStep;
    Gesture gesture;
    int32_t y;     // where the press or wheel happens on the vertical bar {0, 0, 16, 100}
    int32_t value; // wheel delta, or how far a drag goes down
    // Empty when the gesture must not ask for anything, which differs from asking for the current
    // start.
    std::vector<int32_t> requests;
};

void PrintTo(const InputCase& c, std::ostream* out) {
    *out << c.name;
}

class ScrollBarInput : public ScrollBarTest, public testing::WithParamInterface<InputCase> {};

// A page is end minus start, so 10..19 moves by 9, to 19 or 1, and one value stays in view. Steps
// are held to the range: from 85 a step of 10 would give 95, but the last start that keeps
// 85..94's length is 90. Dragging 34 of the 68 track pixels moves the start by 49, from 10 to 59.
TEST_P(ScrollBarInput, AsksTheOwnerForAStart) {
    const InputCase& c = GetParam();
    ScrollBarControl& b = bar({0, 0, 16, 0}, c.minimum, c.maximum, c.start, c.end);
    b.lineStep = c.lineStep;
    switch (c.gesture) {
    case Gesture::Press:
        press(8, c.y);
        release(8, c.y);
        break;
    case Gesture::Wheel:
        wheel(8, c.y, c.value);
        break;
    // In the large-range case 17 pixels are a quarter of the track. Multiplied out, 17 x
    // 2000000000 is 34000000000, which needs more than 32 bits before the division brings it to
    // 500000000.
    case Gesture::Drag:
        press(8, c.y);
        move(8, c.y + c.value);
        release(8, c.y + c.value);
        break;
    }
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(b.start(), c.start); // the bar never moves itself
}

// Range 0..99 showing 10..19: arrows at 0..15 and 84..99, thumb at 20..33, its middle 10 into the track.
const InputCase kInputs[] = {
    {"TrackBelowThumbPagesForwardToTheOldEnd", 0, 99, 10, 19, 1, Gesture::Press, 60, 0, {19}},
    {"TrackAboveThumbPagesBack", 0, 99, 10, 19, 1, Gesture::Press, 17, 0, {1}},
    {"TenOfAHundredPagesToNine", 0, 99, 0, 9, 1, Gesture::Press, 60, 0, {9}},
    {"BackArrowStepsBack", 0, 99, 10, 19, 3, Gesture::Press, 5, 0, {7}},
    {"ForwardArrowStepsForward", 0, 99, 10, 19, 3, Gesture::Press, 95, 0, {13}},
    {"BackArrowAtTheMinimumAsksNothing", 0, 99, 0, 9, 3, Gesture::Press, 5, 0, {}},
    {"ForwardStepStopsAtTheLastStart", 0, 99, 85, 94, 10, Gesture::Press, 95, 0, {90}},
    {"WheelForwardScrollsBack", 0, 99, 10, 19, 3, Gesture::Wheel, 60, 120, {7}},
    {"WheelBackwardScrollsForward", 0, 99, 10, 19, 3, Gesture::Wheel, 60, -120, {13}},
    {"WholeRangeVisibleIgnoresTheWheel", 0, 99, 0, 99, 3, Gesture::Wheel, 60, -120, {}},
    {"WholeRangeVisibleIgnoresAPage", 0, 99, 0, 99, 3, Gesture::Press, 50, 0, {}},
    {"NegativeRangePagesForward", -100, -1, -90, -81, 1, Gesture::Press, 60, 0, {-81}},
    {"NegativeRangeStepsBack", -100, -1, -90, -81, 5, Gesture::Press, 5, 0, {-95}},
    {"ThumbDragMovesByRangeOverTrack", 0, 99, 10, 19, 1, Gesture::Drag, 25, 34, {59}},
    {"ThumbDragUpStopsAtTheMinimum", 0, 99, 10, 19, 1, Gesture::Drag, 25, -20, {0}},
    {"LargeRangeDragKeepsItsSixtyFourBits",
     0,
     2000000000,
     0,
     999999999,
     1,
     Gesture::Drag,
     20,
     17,
     {500000000}},
};

INSTANTIATE_TEST_SUITE_P(Table, ScrollBarInput, testing::ValuesIn(kInputs),
                         [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

TEST_F(ScrollBarTest, SetPositionHoldsTheVisiblePartInTheRange) {
    ScrollBarControl& b = bar({0, 0, 16, 0}, 0, 99, -5, 200);
    EXPECT_EQ(b.start(), 0);
    EXPECT_EQ(b.end(), 99);
    // An end before the start is raised to it, giving a visible part of one value and not swapping
    // the two.
    b.setPosition(50, 40);
    EXPECT_EQ(b.start(), 50);
    EXPECT_EQ(b.end(), 50);
    EXPECT_TRUE(requests.empty());
}

TEST_F(ScrollBarTest, ScrollToRatioCentresWithoutAskingTheOwner) {
    struct Case {
        float ratio;
        int32_t start, end;
    };
    ScrollBarControl& b = bar({0, 0, 16, 0}, 0, 99, 0, 9);
    // Ratio 0.5 places the ten visible values around 50, as 46..55. Ratios 0 and 1 would centre
    // them past an end, so they are held at 0..9 and 90..99.
    for (Case c : {Case{0.5f, 46, 55}, Case{1.0f, 90, 99}, Case{0.0f, 0, 9}, Case{0.3f, 26, 35}}) {
        b.scrollToRatio(c.ratio);
        EXPECT_EQ(b.start(), c.start) << c.ratio;
        EXPECT_EQ(b.end(), c.end) << c.ratio;
    }
    // With the whole range visible there is nowhere to scroll, so the start stays at 0.
    b.setPosition(0, 99);
    b.scrollToRatio(0.5f);
    EXPECT_EQ(b.start(), 0);
    EXPECT_TRUE(requests.empty());
}

TEST_F(ScrollBarTest, LayoutPassMovesTheArrowsAndTheThumbWithThePane) {
    // The negative x counts from the pane's right edge: 184 on the first layout, 84 once the pane
    // is 100 wide.
    ScrollBarControl& b = bar({-16, 0, 16, 0}, 0, 99, 0, 99);
    service.laidOut = {0, 0, 100, 50};
    pane->updateRect(false);
    // Resizing the pane is not enough; this pass places its controls anew. The height of 50 less
    // two arrows of 16 leaves a track of 18.
    Window::WindowClient::layoutControls(pane->controls);
    EXPECT_EQ(b.fullRect(), (Rect{84, 0, 16, 50}));
    EXPECT_EQ(b.arrowSize(), 16);
    EXPECT_EQ(b.trackLength(), 18);
    EXPECT_EQ(b.thumb().rect(), (Rect{84, 13, 16, 25}));
    // Asks for nothing, since the whole range is visible. The press after setPosition(0, 9) is the
    // one that yields the single request, 1.
    press(92, 45); // the forward arrow, moved with the bar
    release(92, 45);
    b.setPosition(0, 9);
    press(92, 45);
    release(92, 45);
    EXPECT_EQ(requests, (std::vector<int32_t>{1}));
}

TEST_F(ScrollBarTest, HeldArrowRepeatsAfterTheKeyDelayAtTheKeyInterval) {
    ScrollBarControl& b = bar({0, 0, 16, 0}, 0, 99, 10, 19);
    // This owner applies each request. Steps are taken from the bar's own start, so without
    // setPosition every repeat would ask for 11 again.
    b.onChange = [this](ScrollBarControl& asked, int32_t start) {
        requests.push_back(start);
        asked.setPosition(start, start + 9);
    };
    settings->system.keyRepeatDelay = 400;
    settings->system.keyRepeatInterval = 30;
    press(8, 95);
    EXPECT_EQ(requests, (std::vector<int32_t>{11}));
    ASSERT_EQ(timers.running.size(), 1u);
    const unsigned id = timers.running.begin()->first;
    // The press itself steps at once and arms the longer delay; the first tick then rearms the
    // same timer id with the repeat interval.
    EXPECT_EQ(timers.running[id], 400);
    timers.fire(id);
    EXPECT_EQ(timers.running[id], 30);
    timers.fire(id);
    EXPECT_EQ(requests, (std::vector<int32_t>{11, 12, 13}));
    // Letting go has to stop the timer, or the bar would go on stepping after the button is up.
    release(8, 95);
    EXPECT_TRUE(timers.running.empty());
    EXPECT_EQ(b.start(), 13);
}

const Canvas::Color kBlack{0, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGreen{0, 1, 0, 1}, kRed{1, 0, 0, 1};

TEST_F(ScrollBarTest, ThumbIsDrawnInsetByItsStateAndInsideTheTrack) {
    ScrollBarControl& b = bar({0, 0, 16, 0}, 0, 99, 10, 19);
    // Paints once by hand. The hover and press colours below are read without another procPaint,
    // so the bar must redraw itself when its state changes.
    b.procPaint();
    expectColour(pixel(8, 25), kBlue, "thumb");
    expectColour(pixel(1, 25), kBlack, "inset beside the thumb");
    expectColour(pixel(8, 50), kBlack, "track below the thumb");
    expectColour(pixel(8, 9), kBlue, "back arrow's triangle");
    expectColour(pixel(8, 90), kBlue, "forward arrow's triangle");
    move(8, 25);
    expectColour(pixel(8, 25), kGreen, "hovered thumb");
    press(8, 25);
    expectColour(pixel(8, 25), kRed, "pressed thumb");
    release(8, 25);
    move(150, 50);
    expectColour(pixel(8, 25), kBlue, "left thumb");

    // Unclipped, this thumb would run from 13 to 87 and cover pixels 14 and 85, which belong to
    // the arrows' squares at 0..15 and 84..99.
    b.setPosition(0, 99);
    b.procPaint();
    expectColour(pixel(8, 17), kBlue, "whole-range thumb");
    expectColour(pixel(8, 82), kBlue, "whole-range thumb");
    expectColour(pixel(8, 14), kBlack, "the thumb's overhang stays off the back arrow");
    expectColour(pixel(8, 85), kBlack, "the thumb's overhang stays off the forward arrow");
}

struct ArrowCase {
    const char* name;
    Rect layout;
    int32_t x, y;             // a point of the arrow's triangle
    // Lets the test tell a recoloured triangle from a recoloured square: the corner must stay
    // black while the pointer is over the arrow.
    int32_t cornerX, cornerY; // a corner of the arrow, off its triangle
};

void PrintTo(const ArrowCase& c, std::ostream* out) {
    *out << c.name;
}

class ScrollBarArrows : public ScrollBarTest, public testing::WithParamInterface<ArrowCase> {};

// Flat arrows: the triangle takes the body colours of the pointer's state, the background stays the bar's.
TEST_P(ScrollBarArrows, PointAwayFromTheTrackInTheBodyColours) {
    const ArrowCase& c = GetParam();
    bar(c.layout, 0, 99, 10, 19).procPaint();
    expectColour(pixel(c.x, c.y), kBlue, "idle");
    move(c.x, c.y);
    expectColour(pixel(c.x, c.y), kGreen, "hovered");
    expectColour(pixel(c.cornerX, c.cornerY), kBlack, "hovered corner");
    press(c.x, c.y);
    expectColour(pixel(c.x, c.y), kRed, "pressed");
    release(c.x, c.y);
    // A point off all four bars, so the hover ends and the idle colour has to return.
    move(150, 50);
    expectColour(pixel(c.x, c.y), kBlue, "left");
}

// The bars are 16 thick; their arrows are 16 squares at each end.
INSTANTIATE_TEST_SUITE_P(Table, ScrollBarArrows,
                         testing::Values(ArrowCase{"Up", {0, 0, 16, 0}, 8, 6, 1, 1},
                                         ArrowCase{"Down", {0, 0, 16, 0}, 8, 93, 1, 98},
                                         ArrowCase{"Left", {0, 0, 0, 16}, 6, 8, 1, 1},
                                         ArrowCase{"Right", {0, 0, 0, 16}, 193, 8, 198, 1}),
                         [](const testing::TestParamInfo<ArrowCase>& info) { return info.param.name; });

} // namespace
