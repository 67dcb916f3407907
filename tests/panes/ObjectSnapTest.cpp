/*
 * Checks the arithmetic behind dragging bars on a timeline, one table of cases per function,
 * without a window. The snapping tests feed a proposed frame delta to the snapping functions and
 * expect back a corrected delta, not a position. The clamp and range tests take the limits from
 * the bar's own section points and from its neighbours on the layer. The fixture gives its tests a
 * fresh scene with a dragged bar, an obstacle and a cursor, and tests that need neighbours add
 * them on higher layers. The scrolling test works on plain numbers and needs no scene.
 */
#include "panes/ObjectSnap.h"

#include "timeline/LayerObjectManager.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using Component::BarView;
using Component::SnapProbe;
using Component::SnapSources;

// Layer 0 holds the dragged bar [10, 29] (selected); layer 1 an obstacle [100, 199] with a point at 150;
// the cursor stands at 300. 30 frames per second at 120 beats per minute: a beat is 15 frames, a bar 60.
class ObjectSnapTest : public testing::Test {
protected:
    void SetUp() override {
        hovered = Edit::LayerObjectManager::addObject(scene, 0, 10, 29);
        hovered->selected = true;
        Edit::ObjectHandle obstacle = Edit::LayerObjectManager::addObject(scene, 1, 100, 199);
        // Section points are stored as offsets from the bar's start, so 50 on a bar starting at
        // 100 means frame 150.
        obstacle->sections = {50};
        scene.cursorFrame = 300;
    }

    Edit::Scene scene{0, 0};
    Edit::ObjectHandle hovered;
};

TEST_F(ObjectSnapTest, RadiusIsEightPixelsInFrames) {
    // Zoom 10000 is one pixel per frame, so the radius is 80000 / zoom, rounded down: 3000 gives
    // 26.67, hence 26, and 100000 gives 0.8, hence 0.
    const struct {
        int32_t zoom;
        int64_t radius;
    } cases[] = {{100000, 0}, {20, 4000}, {10000, 8}, {3000, 26}};
    for (const auto& c : cases)
        EXPECT_EQ(Component::snapRadius(c.zoom), c.radius) << c.zoom;
}

// An end is compared as end + 1, the first frame after the bar. With delta 75 the dragged bar
// would end at 104, so 105 snaps to the obstacle's start at 100 and the delta becomes 70, leaving
// the bars touching without overlap. In the beat case, delta 40 puts the start at 50 and the end +
// 1 at 70, each five frames from a beat (45 and 75). The start is probed first and wins the tie,
// giving 35.
TEST_F(ObjectSnapTest, DeltaSnapsToNearestTarget) {
    const struct {
        const char* what;
        SnapProbe probe;
        int32_t zoom;
        bool snap;
        bool grid;
        int64_t d;
        int64_t expected;
    } cases[] = {
        {"start onto obstacle start", SnapProbe::Move, 10000, true, false, 93, 90},
        {"end onto obstacle start", SnapProbe::Move, 10000, true, false, 75, 70},
        {"onto obstacle section point", SnapProbe::StartEdge, 10000, true, false, 144, 140},
        {"onto obstacle end + 1", SnapProbe::StartEdge, 10000, true, false, 195, 190},
        {"end edge onto obstacle start", SnapProbe::EndEdge, 10000, true, false, 66, 70},
        {"onto the cursor", SnapProbe::Move, 10000, true, false, 288, 290},
        {"nothing within 8 pixels", SnapProbe::Move, 10000, true, false, 50, 50},
        {"own selected bar is no target", SnapProbe::StartEdge, 10000, true, false, 3, 3},
        {"radius 0 at 10 pixels per frame", SnapProbe::Move, 100000, true, false, 89, 89},
        {"radius 4000 at zoom 20", SnapProbe::StartEdge, 20, true, false, 2000, 290},
        {"off: not even the cursor", SnapProbe::Move, 10000, false, true, 288, 288},
        {"beat grid; the later probe only when strictly nearer", SnapProbe::Move, 10000, true, true, 40, 35},
        {"bar grid when a beat is under 6 pixels", SnapProbe::StartEdge, 2000, true, true, 490, 470},
        {"grid off at the same place", SnapProbe::StartEdge, 2000, true, false, 490, 490},
    };
    // In the bar grid case zoom 2000 makes a beat of 15 frames 3 pixels wide and a bar of 60
    // frames 12. The start at 500 therefore goes to 480, delta 470, and not to the nearer beat at
    // 495. The radius there is 40 frames.
    for (const auto& c : cases) {
        const SnapSources sources{scene, BarView{0, c.zoom, 0, 20}, c.snap, c.grid};
        EXPECT_EQ(Component::snapDelta(sources, *hovered, c.probe, 0, c.d), c.expected) << c.what;
    }
}

// 30 frames per second, one pixel per frame: at 120 beats per minute the beats fall on multiples of 15.
TEST_F(ObjectSnapTest, ATempoWithoutBeatsGivesNoGridFrame) {
    // Comparisons with NaN are false, so a plain test for a tempo of zero or less would let it
    // through; NaN and infinity need rows of their own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        float bpm;
        float offset;
        // -1 stands for no grid frame. The offset 1e12f is a whole number of seconds and so a
        // whole number of half-second beats, which leaves frame 30 nearest to 32.
        int64_t expected;
    } cases[] = {
        {"beats", 120, 0, 30},
        {"an offset far beyond the frames still marks the same beats", 120, 1e12f, 30},
        {"no tempo", 0, 0, -1},
        {"a negative tempo", -120, 0, -1},
        {"a tempo that is no number", nan, 0, -1},
        {"a beat longer than all frames", 1e-30f, 0, -1},
        {"an endless offset", 120, inf, -1},
        {"an offset that is no number", 120, nan, -1},
    };
    for (const auto& c : cases) {
        scene.tempoBeatPerMinute = c.bpm;
        scene.tempoOffsetTime = c.offset;
        EXPECT_EQ(Component::nearestTempoFrame(scene, BarView{0, 10000, 0, 20}, 32), c.expected) << c.what;
    }
}

TEST_F(ObjectSnapTest, SectionPointProbe) {
    Edit::ObjectHandle bar = Edit::LayerObjectManager::addObject(scene, 2, 400, 499);
    bar->sections = {20, 60};
    // Selected, the bar is left out of the targets, so its own edges and points cannot attract the
    // point being moved.
    bar->selected = true;
    const SnapSources sources{scene, BarView{0, 10000, 0, 20}, true, false};
    // Point 2 stands at 460; moved by -157 it comes to 303, three frames from the cursor.
    EXPECT_EQ(Component::snapDelta(sources, *bar, SnapProbe::Section, 2, -157), -160);
}

// Layer 3: [0, 49], the clamped bar [60, 99] with a point at 70, [120, 150]; layer 4: a lone bar [5, 9].
TEST_F(ObjectSnapTest, EdgeClamps) {
    Edit::LayerObjectManager::addObject(scene, 3, 0, 49);
    Edit::ObjectHandle middle = Edit::LayerObjectManager::addObject(scene, 3, 60, 99);
    middle->sections = {10};
    Edit::LayerObjectManager::addObject(scene, 3, 120, 150);
    Edit::ObjectHandle lone = Edit::LayerObjectManager::addObject(scene, 4, 5, 9);
    // Expected values are the largest moves allowed. The middle bar's start may reach 69, one
    // frame before its point at 70 (+9), while its end may come back to 71, so that the last
    // section keeps frames 70 and 71 (-28).
    const struct {
        const char* what;
        bool start;
        const Edit::Object& object;
        int64_t d;
        int64_t expected;
    } cases[] = {
        {"start stops past the previous end", true, *middle, -100, -10},
        {"start leaves the first section one frame", true, *middle, 100, 9},
        {"start stops at frame 0", true, *lone, -100, -5},
        {"start keeps one frame", true, *lone, 100, 4},
        {"start moves freely within limits", true, *middle, -4, -4},
        {"end stops before the next start", false, *middle, 100, 20},
        {"end leaves the last section two frames", false, *middle, -100, -28},
        {"end without a next bar is free", false, *lone, 100, 100},
        {"end keeps one frame", false, *lone, -100, -4},
    };
    for (const auto& c : cases) {
        const int64_t got = c.start ? Component::clampStartEdge(scene, c.object, c.d)
                                    : Component::clampEndEdge(scene, c.object, c.d);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

} // namespace

namespace {

using Component::PointSide;

// Layer 5: [0, 49]; the dragged bar [100, 199] with points at 120 and 160; [300, 400]. Layer 6: a lone bar
// [1000, 1099] with a point at 1050.
TEST_F(ObjectSnapTest, SectionPointRanges) {
    Edit::LayerObjectManager::addObject(scene, 5, 0, 49);
    Edit::ObjectHandle bar = Edit::LayerObjectManager::addObject(scene, 5, 100, 199);
    bar->sections = {20, 60};
    Edit::LayerObjectManager::addObject(scene, 5, 300, 400);
    Edit::ObjectHandle lone = Edit::LayerObjectManager::addObject(scene, 6, 1000, 1099);
    lone->sections = {50};
    // Both bounds are deltas and both are inclusive. Point 1 at 120 may go from 101 to 159, hence
    // -19 and 39. Point 2 at 160 stops at 198, not 199, because the last section keeps two frames.
    // When an edge moves along, the neighbouring bar replaces that edge as the limit: the start
    // may drop to 50, just past the end at 49.
    const struct {
        const char* what;
        const Edit::Object& object;
        int32_t k;
        PointSide side;
        int64_t low;
        int64_t high;
    } cases[] = {
        {"first point between start and next point", *bar, 1, PointSide::Plain, -19, 39},
        {"last point between previous point and end", *bar, 2, PointSide::Plain, -39, 38},
        {"with the start down to the previous end", *bar, 1, PointSide::WithStart, -50, 39},
        {"with the end up to the next start", *bar, 2, PointSide::WithEnd, -39, 100},
        {"with the start down to frame 0", *lone, 1, PointSide::WithStart, -1000, 48},
        {"with the end up to the last frame", *lone, 1, PointSide::WithEnd, -49, 2147483647LL - 1099},
    };
    for (const auto& c : cases) {
        const Component::DeltaRange range = Component::sectionPointRange(scene, c.object, c.k, c.side);
        EXPECT_EQ(range.low, c.low) << c.what;
        EXPECT_EQ(range.high, c.high) << c.what;
    }
    // A far drag to the right stops where the end still fits the frame range.
    const Component::DeltaRange range = Component::sectionPointRange(scene, *lone, 1, PointSide::WithEnd);
    // The sum is 64-bit, since a delta of 4000000000 does not fit in 32 bits; the clamp has to
    // bring the end back to the largest 32-bit frame.
    EXPECT_EQ(lone->end + range.clamp(4000000000LL), 2147483647LL);
}

// A 300 x 100 area of 20-pixel rows at 1 pixel per frame; 50 layers, 5 visible; 10000 frames, 300 visible.
TEST(ObjectAutoScroll, PointerOutsideTheArea) {
    const Component::ScrollLimits limits{300, 100, 20, 50, 5, 10000, 300};
    const Component::ScrollPosition start{1000, 10};
    // Upward, whole rows count: -1 is less than a row and scrolls nothing, -20 scrolls one.
    // Downward, the last visible row already counts, so y 80 gives one row and y 100 two. The last
    // page starts at layer 50 - 5 = 45 and at frame 10000 - 300 = 9700.
    const struct {
        const char* what;
        int32_t x;
        int32_t y;
        Component::ScrollPosition expected;
    } cases[] = {
        {"inside: no scroll", 150, 50, {1000, 10}},
        {"above the top row", 10, -1, {1000, 10}},
        {"a row above the top", 10, -20, {1000, 9}},
        {"far above stops at layer 0", 10, -1000, {1000, 0}},
        {"on the last row scrolls one down", 10, 80, {1000, 11}},
        {"a row below the last row", 10, 100, {1000, 12}},
        {"far below stops at the last page", 10, 5000, {1000, 45}},
        {"left of the area", -30, 50, {970, 10}},
        {"far left stops at frame 0", -5000, 50, {0, 10}},
        {"right edge", 300, 50, {1001, 10}},
        {"far right stops at the last page", 90000, 50, {9700, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Component::autoScroll(start, limits, 10000, c.x, c.y), c.expected) << c.what;
}

} // namespace
