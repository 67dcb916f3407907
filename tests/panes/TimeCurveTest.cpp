/*
 * Pins down the rules of the time curve: how a flat list of numbers becomes control points and
 * back, how far a drag may move a point or handle, where added points land, and what value the
 * curve has at a time. A point is x, y, dx, dy, and the points run left to right by x. Most tests
 * walk a table and pass the row's text to the expectations, so a failure names its row. Dragging,
 * adding and deleting change the points handed in, so those loops begin each row with a fresh
 * copy.
 */
#include "panes/TimeCurve.h"

#include "core/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using Component::ControlAnchor;
using Component::ControlPoints;
using Component::CurveDrag;
using Component::CurvePart;
using TestSupport::LogCapture;

// What an empty or rejected list loads as: the two corners, with handles along the straight line.
const ControlPoints kDiagonal = {{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}};

// Saving may shorten the list. A curve between the corners needs just its two handles, and when dx
// equals dy on both points nothing is stored, since the line is straight anyway. Handle lengths
// are lost that way: 0.5, 0.5, 0.1, 0.1 saves as empty, which loads as 0.25 throughout.
TEST(TimeCurveTest, StoredFormsLoadAndSaveBothWays) {
    struct Case {
        const char* what;
        std::vector<double> stored;
        ControlPoints points;
        std::vector<double> saved;
    };
    const Case cases[] = {
        {"empty is the diagonal", {}, kDiagonal, {}},
        {"four values are the end handles",
         {0.1, 0.2, 0.3, 0.4},
         {{0, 0, 0.1, 0.2}, {1, 1, 0.3, 0.4}},
         {0.1, 0.2, 0.3, 0.4}},
        {"equal handle parts save as empty", {0.5, 0.5, 0.1, 0.1}, {{0, 0, 0.5, 0.5}, {1, 1, 0.1, 0.1}}, {}},
        {"two full points from corner to corner save as four",
         {0, 0, 0.1, 0.2, 1, 1, 0.3, 0.4},
         {{0, 0, 0.1, 0.2}, {1, 1, 0.3, 0.4}},
         {0.1, 0.2, 0.3, 0.4}},
        {"two points off the corners stay full",
         {0, 0.2, 0.1, 0.1, 1, 0.8, 0.1, 0.1},
         {{0, 0.2, 0.1, 0.1}, {1, 0.8, 0.1, 0.1}},
         {0, 0.2, 0.1, 0.1, 1, 0.8, 0.1, 0.1}},
        {"three points are twelve values",
         {0, 0, 0.1, 0, 0.5, 0.8, 0.1, -0.2, 1, 1, 0.1, 0},
         {{0, 0, 0.1, 0}, {0.5, 0.8, 0.1, -0.2}, {1, 1, 0.1, 0}},
         {0, 0, 0.1, 0, 0.5, 0.8, 0.1, -0.2, 1, 1, 0.1, 0}},
    };
    for (const Case& c : cases) {
        // One capture per row, so a warning counts against the list that caused it.
        LogCapture log;
        const ControlPoints points = Component::loadCurve(c.stored);
        EXPECT_EQ(points, c.points) << c.what;
        EXPECT_EQ(Component::saveCurve(points), c.saved) << c.what;
        EXPECT_TRUE(log.of(System::Log::Type::Warn).empty()) << c.what;
    }
    EXPECT_TRUE(Component::saveCurve({{0, 0, 0, 0}}).empty()) << "fewer than two points";
}

// Each row breaks one rule: a count of none, four or four per point, finite numbers, x in order, x
// and y within 0..1, dx not negative. One bad value gives up the whole list and logs a single
// warning. dy may be negative: the three-point row above loads -0.2 without a warning.
TEST(TimeCurveTest, BadStoredFormsLoadAsTheDiagonalWithAWarning) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<double> stored;
    };
    const Case cases[] = {
        {"three values", {0.1, 0.2, 0.3}},
        {"seven values", {0, 0, 0.1, 0, 1, 1, 0.1}},
        {"not a number", {0.1, nan, 0.3, 0.4}},
        {"infinite", {0, 0, 0.1, 0, inf, 1, 0.1, 0}},
        {"out of order", {0, 0, 0.1, 0, 0.8, 0.5, 0.1, 0, 0.5, 0.6, 0.1, 0, 1, 1, 0.1, 0}},
        {"y above 1", {0, 0, 0.1, 0, 0.5, 1.5, 0.1, 0, 1, 1, 0.1, 0}},
        {"x below 0", {-0.1, 0, 0.1, 0, 1, 1, 0.1, 0}},
        {"negative handle width", {-0.1, 0.2, 0.3, 0.4}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(Component::loadCurve(c.stored), kDiagonal) << c.what;
        EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 1u) << c.what;
    }
}

// Screen y grows downwards and curve y upwards, so a dy of -20 pixels raises y from 0.5 to 0.7.
// Snapping is measured in pixels after the move: 5 pixels bring x to 0.55, where 0.6 is 5 away and
// 0.4 is 15, so 0.6 wins.
TEST(TimeCurveTest, DragStepsKeepToTheirLimits) {
    // Three points on a graph of 100 x 100 pixels; pixel moves of 10 are 0.1.
    const ControlPoints three = {{0, 0.5, 0.2, 0.1}, {0.5, 0.5, 0.1, 0.1}, {1, 0.5, 0.2, 0.1}};
    struct Case {
        const char* what;
        size_t k;
        CurvePart mode;
        double dx, dy;
        bool shift;
        std::vector<double> xSnaps, ySnaps;
        ControlAnchor expected;
    };
    // The tie row uses 0.53125 and 0.46875 because both are exact in binary and lie 1/32 from 0.5.
    // Handles stop where their end would leave the square: the first point's dy would reach 1.0,
    // but above y 0.5 there is room for 0.5. The last point's handle runs backwards to y - dy, so
    // -0.8 would end at 1.3 and becomes -0.5. The inner handle 0.7, 0.6 leaves on both sides, at
    // (1.2, 1.1) and (-0.2, -0.1), and is cut to 0.5, 0.5.
    const Case cases[] = {
        {"an end point moves only up and down",
         0,
         CurvePart::EndPoint,
         30,
         -20,
         false,
         {},
         {},
         {0, 0.7, 0.2, 0.1}},
        {"the last point too, within 0..1",
         2,
         CurvePart::EndPoint,
         -30,
         -90,
         false,
         {},
         {},
         {1, 1, 0.2, 0.1}},
        {"an inner point moves both ways",
         1,
         CurvePart::InnerPoint,
         10,
         20,
         false,
         {},
         {},
         {0.6, 0.3, 0.1, 0.1}},
        {"it stops short of the next point",
         1,
         CurvePart::InnerPoint,
         900,
         0,
         false,
         {},
         {},
         {1 - 1e-7, 0.5, 0.1, 0.1}},
        {"and of the previous one", 1, CurvePart::InnerPoint, -900, 0, false, {}, {}, {1e-7, 0.5, 0.1, 0.1}},
        {"Shift keeps the larger move",
         1,
         CurvePart::InnerPoint,
         20,
         -10,
         true,
         {},
         {},
         {0.7, 0.5, 0.1, 0.1}},
        {"Shift keeps the larger move, upright",
         1,
         CurvePart::InnerPoint,
         5,
         -20,
         true,
         {},
         {},
         {0.5, 0.7, 0.1, 0.1}},
        {"x snaps within 8 pixels",
         1,
         CurvePart::InnerPoint,
         5,
         0,
         false,
         {0.4, 0.6},
         {},
         {0.6, 0.5, 0.1, 0.1}},
        {"a tie keeps the earlier candidate",
         1,
         CurvePart::InnerPoint,
         0,
         0,
         false,
         {0.53125, 0.46875},
         {},
         {0.53125, 0.5, 0.1, 0.1}},
        {"a later candidate wins when closer",
         1,
         CurvePart::InnerPoint,
         0,
         0,
         false,
         {0.53125, 0.5078125},
         {},
         {0.5078125, 0.5, 0.1, 0.1}},
        {"not from 9 pixels away", 1, CurvePart::InnerPoint, 0, 0, false, {0.59}, {}, {0.5, 0.5, 0.1, 0.1}},
        {"y snaps to the nearer edge and the positions",
         1,
         CurvePart::InnerPoint,
         0,
         45,
         false,
         {},
         {0.3},
         {0.5, 0, 0.1, 0.1}},
        {"y snaps to a position", 1, CurvePart::InnerPoint, 0, 17, false, {}, {0.3}, {0.5, 0.3, 0.1, 0.1}},
        {"an out handle follows the pointer",
         1,
         CurvePart::OutHandle,
         10,
         -10,
         false,
         {},
         {},
         {0.5, 0.5, 0.2, 0.2}},
        {"an in handle mirrors it, never negative",
         1,
         CurvePart::InHandle,
         30,
         -10,
         false,
         {},
         {},
         {0.5, 0.5, 0, 0}},
        {"Shift makes a handle upright", 1, CurvePart::OutHandle, 0, -30, true, {}, {}, {0.5, 0.5, 0, 0.4}},
        {"or level", 1, CurvePart::OutHandle, 30, -20, true, {}, {}, {0.5, 0.5, 0.4, 0}},
        {"the first handle stays in the square",
         0,
         CurvePart::OutHandle,
         200,
         -90,
         false,
         {},
         {},
         {0, 0.5, 1, 0.5}},
        {"the last handle stays in the square",
         2,
         CurvePart::OutHandle,
         0,
         90,
         false,
         {},
         {},
         {1, 0.5, 0.2, -0.5}},
        {"an inner handle is cut only when both ends leave",
         1,
         CurvePart::OutHandle,
         60,
         -50,
         false,
         {},
         {},
         {0.5, 0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        ControlPoints points = three;
        CurveDrag drag;
        drag.mode = c.mode;
        drag.start = points[c.k];
        drag.dx = c.dx;
        drag.dy = c.dy;
        drag.shift = c.shift;
        drag.width = 100;
        drag.height = 100;
        drag.xSnaps = c.xSnaps;
        drag.ySnaps = c.ySnaps;
        Component::dragCurvePoint(points, c.k, drag);
        const ControlAnchor& p = points[c.k];
        // The tolerance absorbs rounding but is far below the 1e-7 gap between neighbours, so a
        // point touching its neighbour would still fail.
        EXPECT_NEAR(p.x, c.expected.x, 1e-12) << c.what;
        EXPECT_NEAR(p.y, c.expected.y, 1e-12) << c.what;
        EXPECT_NEAR(p.dx, c.expected.dx, 1e-12) << c.what;
        EXPECT_NEAR(p.dy, c.expected.dy, 1e-12) << c.what;
    }
}

TEST(TimeCurveTest, AnInnerPointBetweenNeighboursTooCloseSitsMidway) {
    // Neighbours 1e-7 apart leave no room 1e-7 from each.
    ControlPoints points = {
        {0, 0, 0, 0}, {0.5, 0.5, 0, 0}, {0.4, 0.5, 0, 0}, {0.5 + 1e-7, 0.6, 0, 0}, {1, 1, 0, 0}};
    // The limits cross here: 1e-7 right of the left neighbour is 0.5 + 1e-7, but 1e-7 left of the
    // right one is 0.5. The point also starts at 0.4, on the wrong side of its left neighbour, and
    // has to be brought back between the two.
    Component::limitCurvePoint(points, 2);
    EXPECT_DOUBLE_EQ(points[2].x, 0.5 + 5e-8);
}

// An added point is held inside the ends and moved off a taken x by 1e-7. In the last row x 1 is
// first held to 1 - 1e-7, which is taken; a step up would be the end itself, so it goes down to 1
// - 2e-7 and gets index 1. The new handle is level, 0.2 wide when the curve then has three points
// and 1/6 when it has four.
TEST(TimeCurveTest, AddedPointsAvoidTakenPlacesAndDeletingKeepsTheEnds) {
    struct Case {
        const char* what;
        ControlPoints before;
        double x, y;
        size_t index;
        ControlAnchor added;
    };
    const Case cases[] = {
        {"between the ends", kDiagonal, 0.5, 0.7, 1, {0.5, 0.7, 0.2, 0}},
        {"clamped inside", kDiagonal, -3, 2, 1, {1e-7, 1, 0.2, 0}},
        {"a taken x moves up",
         {{0, 0, 0, 0}, {0.5, 0.5, 0, 0}, {1, 1, 0, 0}},
         0.5,
         0.1,
         2,
         {0.5 + 1e-7, 0.1, 1.0 / 6, 0}},
        {"and down when up is taken to the end",
         {{0, 0, 0, 0}, {1 - 1e-7, 0.5, 0, 0}, {1, 1, 0, 0}},
         1,
         0.1,
         1,
         {1 - 2e-7, 0.1, 1.0 / 6, 0}},
    };
    for (const Case& c : cases) {
        ControlPoints points = c.before;
        const size_t index = Component::addCurvePoint(points, c.x, c.y);
        ASSERT_EQ(index, c.index) << c.what;
        ASSERT_EQ(points.size(), c.before.size() + 1) << c.what;
        EXPECT_NEAR(points[index].x, c.added.x, 1e-15) << c.what;
        EXPECT_EQ(points[index].y, c.added.y) << c.what;
        EXPECT_DOUBLE_EQ(points[index].dx, c.added.dx) << c.what;
        EXPECT_EQ(points[index].dy, 0) << c.what;
        for (size_t k = 1; k < points.size(); ++k)
            EXPECT_LT(points[k - 1].x, points[k].x) << c.what;
    }
    ControlPoints points = {{0, 0, 0, 0}, {0.5, 0.5, 0, 0}, {1, 1, 0, 0}};
    // Neither end may go, nor an index past the last. A refusal leaves the points alone, so index
    // 1 is still the middle one afterwards.
    EXPECT_FALSE(Component::deleteCurvePoint(points, 0));
    EXPECT_FALSE(Component::deleteCurvePoint(points, 2));
    EXPECT_FALSE(Component::deleteCurvePoint(points, 7));
    EXPECT_TRUE(Component::deleteCurvePoint(points, 1));
    EXPECT_EQ(points, (ControlPoints{{0, 0, 0, 0}, {1, 1, 0, 0}}));
}

// With both handles on the diagonal the value equals the time. Zero handles make a segment a
// straight line: at 0.25, halfway through the rise from (0, 0) to (0.5, 1), the value is 0.5, and
// from 0.5 on it stays 1.
TEST(TimeCurveTest, CurveValuesFollowTheSegments) {
    const ControlPoints straight = {{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}};
    for (double t : {0.0, 0.3, 1.0})
        EXPECT_NEAR(Component::curveValueAt(straight, t), t, 1e-5);
    const ControlPoints step = {{0, 0, 0, 0}, {0.5, 1, 0, 0}, {1, 1, 0, 0}};
    EXPECT_NEAR(Component::curveValueAt(step, 0.25), 0.5, 1e-5);
    EXPECT_NEAR(Component::curveValueAt(step, 0.75), 1, 1e-5);
}

} // namespace
