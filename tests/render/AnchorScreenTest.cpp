/*
 * Table-driven tests for how anchors get from normalised points to screen pixels, which
 * adjustments the different kinds receive on the way, and which pixels then count as hits. The
 * mapping and hit cases go through mapped(), which fills an item and projects it onto a frame, so
 * hitTest works on points that are already mapped and adjusted. The builder tests use AnchorList
 * directly and stop at the normalised points, before any screen mapping.
 */
#include "render/AnchorList.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Anchor;

// Normalised (0, 0) lies at pixel (500, 350); one normalised unit is 400 pixels across and 300 down.
const FrameRect kFrame{100, 50, 900, 650};

// A point `dx`, `dy` pixels from the frame's centre, in normalised units.
Point2 px(float dx, float dy) {
    // Negated because normalised y grows upwards while pixel y grows downwards: px(200, -150) is
    // (0.5, 0.5) and lands on pixel (700, 200). The divisors are the half extents of kFrame, so
    // the offsets are true pixels only for items mapped with that frame.
    return {dx / 400.0f, -dy / 300.0f};
}

AnchorItem mapped(int32_t kind, std::vector<Point2> points, const FrameRect& frame = kFrame) {
    AnchorItem item;
    item.kind = kind;
    item.points = std::move(points);
    const ScreenMapping m = screenMapping(frame);
    // Fills the screen points, centre, radius and auxiliary values that the tests read, so it has
    // to run after kind and points are set. For kFrame the arguments are 500, 350, 400 and 300.
    item.updateScreenPoints(m.cx, m.cy, m.hx, m.hy);
    return item;
}

void expectPoints(const AnchorItem& item, const std::vector<Point2>& expected, const char* name) {
    // The size is asserted first because the loop indexes screenPoints by the expected count. A
    // failed ASSERT leaves only this helper; the caller goes on with its next case.
    ASSERT_EQ(item.screenPoints.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(item.screenPoints[i][0], expected[i][0], 1e-3) << name << " point " << i;
        EXPECT_NEAR(item.screenPoints[i][1], expected[i][1], 1e-3) << name << " point " << i;
    }
}

TEST(AnchorScreenMapping, PointsCentreAndEmptyFrames) {
    struct Case {
        const char* name;
        FrameRect frame;
        std::vector<Point2> points;
        std::vector<Point2> screen;
        Point2 centre;
    };
    // A frame without area still gets half extents of 0.5 pixel, so (1, 1) lands on (10.5, 19.5)
    // instead of collapsing onto (10, 20). An item without points reports (0, 0) as its centre,
    // not the centre of the frame.
    const Case cases[] = {
        {"corners", kFrame, {{-1, 1}, {1, -1}}, {{100, 50}, {900, 650}}, {500, 350}},
        {"y up", kFrame, {{0.5f, 0.5f}}, {{700, 200}}, {700, 200}},
        {"empty frame keeps half a pixel",
         {10, 20, 10, 20},
         {{1, 1}, {-1, -1}},
         {{10.5f, 19.5f}, {9.5f, 20.5f}},
         {10, 20}},
        {"no points", kFrame, {}, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        // A point kind, because its points are not moved after the projection and the plain
        // mapping can be compared.
        const AnchorItem item = mapped(kKindPointLarge, c.points, c.frame);
        expectPoints(item, c.screen, c.name);
        EXPECT_NEAR(item.centre[0], c.centre[0], 1e-3) << c.name;
        EXPECT_NEAR(item.centre[1], c.centre[1], 1e-3) << c.name;
    }
}

// The number of screen points can differ from the input: the polygon in one point goes in with
// three points and comes out as a four-cornered box, 8 pixels to each side of (505, 355). The
// slanted polygon runs along (0.6, 0.8), so its long sides sit 8 pixels off along (0.8, -0.6),
// which is (6.4, -4.8).
TEST(AnchorScreenMapping, KindAdjustments) {
    struct Case {
        const char* name;
        int32_t kind;
        std::vector<Point2> points;
        std::vector<Point2> screen;
    };
    // The lever's tip is 200 pixels out and its reference 4, so the tip lands 200 / 4 = 50 pixels
    // from the origin. A reference on the origin leaves nothing to divide by, and the tip falls
    // back onto the origin. In the cramped corner both neighbours are 12 pixels short of 16, a
    // push of 6 on each axis. A neighbour on the same pixel gives no direction and pushes nothing.
    const Case cases[] = {
        // Tip = origin + (tip - origin) / |reference - origin|.
        {"lever", kKindAxisEnd, {px(0, 0), px(200, 0), px(4, 0)}, {{500, 350}, {550, 350}, {504, 350}}},
        {"lever without length",
         kKindAxisEnd,
         {px(0, 0), px(200, 0), px(0, 0)},
         {{500, 350}, {500, 350}, {500, 350}}},
        {"lever as built without reference", kKindAxisEnd, {px(0, 0), px(200, 0)}, {{500, 350}, {700, 350}}},
        // Each near neighbour pushes the corner away by half its shortfall to 16 pixels.
        {"cramped corner", kKindCorner, {px(0, 0), px(4, 0), px(0, 4)}, {{494, 344}, {504, 350}, {500, 354}}},
        {"one near neighbour",
         kKindCorner,
         {px(0, 0), px(-10, 0), px(0, 40)},
         {{503, 350}, {490, 350}, {500, 390}}},
        {"corner on its neighbour",
         kKindCorner,
         {px(0, 0), px(0, 0), px(0, 20)},
         {{500, 350}, {500, 350}, {500, 370}}},
        {"roomy corner", kKindCorner, {px(0, 0), px(20, 0), px(0, 20)}, {{500, 350}, {520, 350}, {500, 370}}},
        {"wide polygon",
         kKindPolygon,
         {px(-100, -50), px(100, -50), px(100, 50), px(-100, 50)},
         {{400, 300}, {600, 300}, {600, 400}, {400, 400}}},
        // Collapsed to a line: 16 pixels wide along it.
        {"flat polygon",
         kKindPolygon,
         {px(-100, 0), px(100, 0), px(100, 0), px(-100, 0)},
         {{400, 342}, {600, 342}, {600, 358}, {400, 358}}},
        {"slanted flat polygon",
         kKindPolygon,
         {px(0, 0), px(30, 40), px(30, 40), px(0, 0)},
         {{506.4f, 345.2f}, {536.4f, 385.2f}, {523.6f, 394.8f}, {493.6f, 354.8f}}},
        {"polygon in one point",
         kKindPolygon,
         {px(5, 5), px(5, 5), px(5, 5)},
         {{497, 347}, {513, 347}, {513, 363}, {497, 363}}},
        {"points are not adjusted", kKindPointSmall, {px(1, 1)}, {{501, 351}}},
    };
    for (const Case& c : cases)
        expectPoints(mapped(c.kind, c.points), c.screen, c.name);
}

TEST(AnchorScreenMapping, LeverScaleAndPolygonRadius) {
    const AnchorItem lever = mapped(kKindAxisEnd, {px(0, 0), px(200, 0), px(4, 0)});
    // The 50 is the lever's length on screen after scaling, 200 / 4, not the 200 pixels passed in.
    EXPECT_FLOAT_EQ(lever.auxiliary[0], 40.0f / 50.0f);
    EXPECT_FLOAT_EQ(lever.radius, 0.0f);
    const AnchorItem polygon = mapped(kKindPolygon, {px(-30, -40), px(30, -40), px(30, 40), px(-30, 40)});
    // Distance from the centre to a corner: the square root of 30 * 30 + 40 * 40. Without points
    // the radius must come out as 0.
    EXPECT_NEAR(polygon.radius, 50.0f, 1e-3);
    EXPECT_FLOAT_EQ(mapped(kKindPolygon, {}).radius, 0.0f);
}

TEST(AnchorScreenHitTest, AreasOnTheScreenPoints) {
    struct Case {
        const char* name;
        int32_t kind;
        std::vector<Point2> points;
        float x, y;
        bool hit;
    };
    const std::vector<Point2> square = {px(-50, -50), px(50, -50), px(50, 50), px(-50, 50)};
    // Clockwise and counter-clockwise windings count alike.
    const std::vector<Point2> backwards = {px(-50, 50), px(50, 50), px(50, -50), px(-50, -50)};
    // Encloses no area as given; the mapping widens it to y from 342 to 358, so y = 356 hits and y
    // = 360 misses.
    const std::vector<Point2> line = {px(-100, 0), px(100, 0), px(100, 0), px(-100, 0)};
    // The small point's miss is 7.1 pixels off on both axes, about 10.04 in a straight line. A
    // corner takes a square, not a circle: (506, 344) hits at about 8.5 pixels' distance, while
    // 6.5 pixels straight to the side misses. The kinds from the cross to the grid line are asked
    // at the very pixel of their first point and must still refuse.
    const Case cases[] = {
        {"large point edge", kKindPointLarge, {px(0, 0)}, 536, 350, true},
        {"large point outside", kKindPointLarge, {px(0, 0)}, 536.1f, 350, false},
        {"medium point edge", kKindPointMedium, {px(0, 0)}, 500, 370, true},
        {"small point outside", kKindPointSmall, {px(0, 0)}, 507.1f, 357.1f, false},
        {"lever tip", kKindAxisEnd, {px(0, 0), px(200, 0), px(4, 0)}, 555, 350, true},
        {"lever far end is not the tip", kKindAxisEnd, {px(0, 0), px(200, 0), px(4, 0)}, 700, 350, false},
        {"corner square edge", kKindCorner, {px(0, 0), px(50, 0), px(0, 50)}, 506, 344, true},
        {"corner square outside", kKindCorner, {px(0, 0), px(50, 0), px(0, 50)}, 506.5f, 350, false},
        {"rectangle", kKindRectangle, {px(0, 0), px(32, 32)}, 532, 382, true},
        {"rectangle outside", kKindRectangle, {px(0, 0), px(32, 32)}, 533, 360, false},
        {"polygon inside", kKindPolygon, square, 540, 340, true},
        {"polygon top edge", kKindPolygon, square, 500, 300, true},
        {"polygon outside", kKindPolygon, square, 551, 350, false},
        {"reversed polygon inside", kKindPolygon, backwards, 460, 390, true},
        {"flat polygon stays clickable", kKindPolygon, line, 590, 356, true},
        {"flat polygon beside the box", kKindPolygon, line, 590, 360, false},
        {"polygon without points", kKindPolygon, {}, 500, 350, false},
        {"cross", kKindMarker, {px(0, 0)}, 500, 350, false},
        {"dot", kKindColorMarker, {px(0, 0)}, 500, 350, false},
        {"path", kKindPath, {px(0, 0), px(10, 0)}, 500, 350, false},
        {"trajectory", kKindTrajectory, {px(0, 0), px(10, 0)}, 500, 350, false},
        {"marker", kKindDot, {px(0, 0)}, 500, 350, false},
        {"grid line", kKindGridLine, {px(0, 0), px(10, 0)}, 500, 350, false},
        {"frame", kKindFrame, {}, 500, 350, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapped(c.kind, c.points).hitTest(c.x, c.y), c.hit) << c.name;
}

TEST(AnchorBuilders, ShapesSplitAtPointsBehindTheCamera) {
    // Points count as in front only while w / z - 1 is above 0; the plane gives exactly 0 and
    // `behind` gives -0.5.
    const Point4 front{0, 0, 1, 2}; // w / z - 1 = 1
    const Point4 onPlane{0, 0, 1, 1};
    const Point4 behind{0, 0, 1, 0.5f};
    struct Case {
        const char* name;
        std::vector<Point4> points;
        std::vector<size_t> runs;
    };
    // Each unbroken run of front points becomes an item of its own, and a run needs at least two
    // points to be kept.
    const Case cases[] = {
        {"all in front", {front, front, front}, {3}},
        {"a lone point before the gap is dropped", {front, behind, front, front}, {2}},
        {"the plane itself splits", {front, front, onPlane, front, front}, {2, 2}},
        {"nothing in front", {behind, onPlane}, {}},
        {"one point", {front}, {}},
    };
    for (const Case& c : cases) {
        AnchorList list;
        list.addShape(nullptr, c.points);
        std::vector<size_t> runs;
        for (const auto& item : list.items()) {
            EXPECT_EQ(item->kind, kKindTrajectory) << c.name;
            runs.push_back(item->points.size());
        }
        EXPECT_EQ(runs, c.runs) << c.name;
    }
}

TEST(AnchorBuilders, LeverCarriesItsUnitReference) {
    AnchorList list;
    const Effect::Matrix identity = Effect::Matrix::identity();
    // w = 1 and z = 0.5: in front.
    AnchorItem* lever = list.addLine(nullptr, nullptr, 0, kFlagAxisX, Effect::Matrix::scaling(1, 1, 0.5f),
                                     {0.1f, 0.2f, 1}, {0.5f, 0.2f, 1});
    ASSERT_NE(lever, nullptr);
    ASSERT_EQ(lever->points.size(), 3u);
    // The origin moved one unit along x: 0.1 + 1. The screen mapping later divides the tip's
    // distance by the length of this reference.
    EXPECT_FLOAT_EQ(lever->points[2][0], 1.1f);
    EXPECT_FLOAT_EQ(lever->points[2][1], 0.2f);
    // The identity leaves z = w = 1, so w / z - 1 is 0 for both ends and no item is made; the
    // result has to be checked for null.
    EXPECT_EQ(list.addLine(nullptr, nullptr, 0, 0, identity, {0, 0, 1}, {1, 0, 1}), nullptr)
        << "on the plane w / z = 1";
}

} // namespace
