/*
 * Draws small shapes onto surfaces of a few pixels and compares them with coverage worked out by
 * hand. A test makes a surface, draws in an inner block so that the painter is finished before
 * pixels are read, and then looks at rows or single pixels. Paths are checked both by their bounds
 * and by how they fill. The coverage tests use the painter's own fill, or a curve cut into
 * straight pieces, as the measure instead of fixed numbers.
 */
#include "platform/canvas/Canvas.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Canvas::Color;
using Canvas::Painter;
using Canvas::PixelFormat;
using Canvas::Point;
using Canvas::Rect;
using Canvas::Surface;

constexpr float pi = std::numbers::pi_v<float>;
constexpr Color red{1, 0, 0, 1};
// Antialiased edges land within this of the covered fraction.
constexpr float edge = 0.03f;

// The default style has no dashes, and its caps end with the line, as the bounds in PathOutline
// show.
const Canvas::StrokeStyle solid{};

// The first seven values after the name are the input in the SVG end point form, the rest the
// expected centre form. The rotation is in degrees, the angles are in radians, and a positive
// sweep is clockwise with y pointing down.
struct ArcCase {
    const char* name;
    Point from, to;
    float radiusX, radiusY, rotation;
    bool clockwise, largeArc;
    Point center;
    float radiusXOut, radiusYOut, startAngle, sweepAngle;
};

class ArcCenterTest : public testing::TestWithParam<ArcCase> {};

TEST_P(ArcCenterTest, GivesTheSvgCentreForm) {
    const ArcCase& c = GetParam();
    const auto arc =
        Canvas::arcCenter(c.from, c.to, c.radiusX, c.radiusY, c.rotation, c.clockwise, c.largeArc);
    // Stops here when there is no arc, since the lines below dereference the result.
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->center.x, c.center.x, 1e-4);
    EXPECT_NEAR(arc->center.y, c.center.y, 1e-4);
    EXPECT_NEAR(arc->radiusX, c.radiusXOut, 1e-4);
    EXPECT_NEAR(arc->radiusY, c.radiusYOut, 1e-4);
    // Start angles a full turn apart are the same point, so -π passes for π. The sweep is compared
    // as it is, because its sign and size tell the four possible arcs apart.
    EXPECT_NEAR(std::remainder(arc->startAngle - c.startAngle, 2 * pi), 0, 1e-4);
    EXPECT_NEAR(arc->sweepAngle, c.sweepAngle, 1e-4);
}

// The quarter cases take both flags through their four combinations: equal flags put the centre at
// (1, 1) and unequal ones at (0, 0). Radii too small to reach are scaled up together: ends 4 apart
// need a radius of 2, so 1 grows to 2. Turned by 90 degrees, the ellipse has its radius of 1 along
// the chord, so 1 and 2 become 2 and 4.
INSTANTIATE_TEST_SUITE_P(
    Arcs, ArcCenterTest,
    testing::Values(
        ArcCase{"QuarterClockwiseSmall", {1, 0}, {0, 1}, 1, 1, 0, true, false, {0, 0}, 1, 1, 0, pi / 2},
        ArcCase{"QuarterCounterSmall", {1, 0}, {0, 1}, 1, 1, 0, false, false, {1, 1}, 1, 1, -pi / 2, -pi / 2},
        ArcCase{
            "QuarterClockwiseLarge", {1, 0}, {0, 1}, 1, 1, 0, true, true, {1, 1}, 1, 1, -pi / 2, 3 * pi / 2},
        ArcCase{"QuarterCounterLarge", {1, 0}, {0, 1}, 1, 1, 0, false, true, {0, 0}, 1, 1, 0, -3 * pi / 2},
        ArcCase{"TooSmallGrows", {0, 0}, {4, 0}, 1, 1, 0, true, false, {2, 0}, 2, 2, pi, pi},
        ArcCase{
            "NegativeRadiiCountAsPositive", {0, 0}, {4, 0}, -2, -2, 0, false, false, {2, 0}, 2, 2, pi, -pi},
        ArcCase{"RotatedEllipseGrows", {0, 0}, {0, 4}, 1, 2, 90, true, false, {0, 2}, 2, 4, pi, pi}),
    [](const testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

// With equal ends there are endless centres, and with a zero radius there is no ellipse, so the
// result is empty and callers must check it.
TEST(ArcCenter, EqualEndsOrAZeroRadiusHaveNoCentre) {
    EXPECT_FALSE(Canvas::arcCenter({3, 3}, {3, 3}, 1, 1, 0, true, false));
    EXPECT_FALSE(Canvas::arcCenter({0, 0}, {3, 3}, 0, 1, 0, true, false));
    EXPECT_FALSE(Canvas::arcCenter({0, 0}, {3, 3}, 1, 0, 0, true, false));
}

// A path's arc passes through the point half way round: a half circle above the chord when clockwise.
TEST(PathArc, FollowsTheEllipse) {
    Canvas::Path path;
    path.beginFigure({0, 8});
    path.arcTo({16, 8}, 8, 8, 0, true, false);
    path.endFigure(true);
    // The end points both lie at y = 8, so a top of 0 shows that the bounds follow the curve and
    // not just its ends.
    const Rect box = path.bounds();
    EXPECT_NEAR(box.top, 0, 0.01);
    EXPECT_NEAR(box.bottom, 8, 0.01);
    EXPECT_NEAR(box.left, 0, 0.01);
    EXPECT_NEAR(box.right, 16, 0.01);
}

float alphaAt(const Surface& surface, uint32_t x, uint32_t y) {
    return surface.pixel(x, y).a;
}

// One row of alpha values, as the test expects them, against the surface's row y.
void expectRow(const Surface& surface, uint32_t y, const std::vector<float>& expected) {
    // Compares as many pixels as the list holds, from the left edge on.
    for (uint32_t x = 0; x < expected.size(); ++x)
        EXPECT_NEAR(alphaAt(surface, x, y), expected[x], edge) << "pixel " << x << ", " << y;
}

TEST(Painter, FillsRectanglesOnPixelEdgesForEveryFormat) {
    for (PixelFormat format : {PixelFormat::Rgba16FloatPremultiplied, PixelFormat::Alpha8,
                               PixelFormat::Argb32Premultiplied, PixelFormat::Rgba8Premultiplied}) {
        SCOPED_TRACE(int(format));
        // A new surface for each format, because what was drawn for the last one would hide
        // missing pixels.
        Surface surface(8, 8, format);
        {
            Painter painter(surface);
            painter.fillRectangle({2, 2, 6, 6}, red);
            // Covers x from 4 to 4.5 in pixel 4, which gives it an alpha of 0.5.
            painter.fillRectangle({0, 7, 4.5f, 8}, red); // half of pixel 4 of the last row
        }
        expectRow(surface, 1, {0, 0, 0, 0, 0, 0, 0, 0});
        expectRow(surface, 2, {0, 0, 1, 1, 1, 1, 0, 0});
        expectRow(surface, 5, {0, 0, 1, 1, 1, 1, 0, 0});
        expectRow(surface, 6, {0, 0, 0, 0, 0, 0, 0, 0});
        expectRow(surface, 7, {1, 1, 1, 1, 0.5f, 0, 0, 0});
    }
}

TEST(Painter, OnePixelOutlineOnPixelCentresCoversTheEdgePixels) {
    Surface surface(12, 12, PixelFormat::Rgba16FloatPremultiplied);
    {
        Painter painter(surface);
        // The line is 1 wide and centred on 1.5 and 9.5, so it covers 1 to 2 and 9 to 10: pixels 1
        // and 9 are full, with no half-covered neighbours.
        painter.drawRectangle({1.5f, 1.5f, 9.5f, 9.5f}, red, 1, solid);
    }
    expectRow(surface, 0, std::vector<float>(12, 0));
    expectRow(surface, 1, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0});
    expectRow(surface, 5, {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0});
    expectRow(surface, 9, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0});
    EXPECT_NEAR(surface.pixel(1, 1).r, 1, edge);
    EXPECT_NEAR(surface.pixel(1, 1).g, 0, edge);
}

TEST(Painter, GradientRunsBetweenItsPointsAndClampsBeyond) {
    Surface surface(32, 2, PixelFormat::Rgba16FloatPremultiplied);
    {
        Painter painter(surface);
        painter.fillRectangle({0, 0, 32, 2},
                              Canvas::LinearGradient{{8, 1}, {24, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}});
    }
    for (uint32_t x = 0; x < 32; ++x) {
        // The colour is taken at the pixel's centre: pixel 8 gives 0.5 / 16, about 0.03, and pixel
        // 16 gives 8.5 / 16, about 0.53. Left of 8 and right of 24 the end colours go on.
        const float expected = std::clamp((x + 0.5f - 8) / 16, 0.0f, 1.0f);
        EXPECT_NEAR(surface.pixel(x, 0).g, expected, edge) << x;
        EXPECT_NEAR(surface.pixel(x, 1).a, 1, edge) << x;
    }
}

// An empty dash list stands for an unbroken line.
struct DashCase {
    float width;
    std::vector<float> dashes;
    std::vector<float> row; // alpha along the line
};

class DashTest : public testing::TestWithParam<DashCase> {};

// Dash and gap lengths scale with the stroke width.
TEST_P(DashTest, DashesAreInStrokeWidths) {
    const DashCase& c = GetParam();
    Surface surface(16, 8, PixelFormat::Rgba16FloatPremultiplied);
    {
        Painter painter(surface);
        // The line lies on y = 4 and is 2 wide, so it fills rows 3 and 4 completely and row 3
        // shows the dashes without soft edges. Dashes of 3 at this width are 6 pixels on and 6
        // off.
        painter.drawLine({0, 4}, {16, 4}, red, c.width,
                         {Canvas::Cap::Flat, Canvas::Join::Miter, 10, c.dashes});
    }
    expectRow(surface, 3, c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Dashes, DashTest,
    testing::Values(DashCase{2, {3, 3}, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
                    DashCase{2, {2, 2}, {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}},
                    DashCase{2, {1, 3}, {1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
                    DashCase{2, {}, std::vector<float>(16, 1)}));

TEST(Painter, WidthZeroOrLessStrokesNothing) {
    Canvas::Path triangle;
    triangle.beginFigure({1, 1});
    triangle.lineTo({7, 1});
    triangle.lineTo({4, 7});
    triangle.endFigure(true);
    // Comparisons with NaN are false, so a check for width <= 0 alone would let it through to the
    // stroking.
    for (float width : {0.0f, -1.0f, std::nanf("")}) {
        Surface surface(8, 8, PixelFormat::Argb32Premultiplied);
        {
            Painter painter(surface);
            painter.drawLine({0, 4}, {8, 4}, red, width, solid);
            painter.drawRectangle({1, 1, 7, 7}, red, width, solid);
            painter.drawPath(triangle, red, width, solid);
        }
        for (uint32_t y = 0; y < 8; ++y)
            expectRow(surface, y, std::vector<float>(8, 0));
    }
}

TEST(PathOutline, CoversWhatTheStrokeCovers) {
    Canvas::Path line;
    line.beginFigure({0, 4});
    line.lineTo({10, 4});
    line.endFigure(false);
    // Round caps reach half the width past the ends: 4 wide turns 0 to 10 into -2 to 12.
    const Canvas::StrokeStyle round{Canvas::Cap::Round, Canvas::Join::Round, 1, {}};
    const struct {
        float width;
        const Canvas::StrokeStyle& style;
        Rect bounds;
    } cases[] = {{2, solid, {0, 3, 10, 5}}, {4, round, {-2, 2, 12, 6}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const Canvas::Path area = line.outline(c.width, c.style);
        // The pieces of an outline may overlap. With the winding rule an overlap stays filled,
        // while odd-even would open holes there.
        EXPECT_EQ(area.fillRule(), Canvas::FillRule::Winding);
        const Rect box = area.bounds();
        EXPECT_NEAR(box.left, c.bounds.left, 0.01);
        EXPECT_NEAR(box.top, c.bounds.top, 0.01);
        EXPECT_NEAR(box.right, c.bounds.right, 0.01);
        EXPECT_NEAR(box.bottom, c.bounds.bottom, 0.01);
    }
    // Nothing to cover gives an empty path, not one of zero area.
    EXPECT_TRUE(line.outline(0, solid).empty());
}

TEST(Painter, ClipsToWholePixelsAndNests) {
    Surface surface(8, 8, PixelFormat::Alpha8);
    {
        Painter painter(surface);
        painter.pushClip({1, 0, 7, 8});
        // Clips intersect: with the outer one this leaves x from 1 to 5 and y from 2 to 8,
        // although the inner one alone begins at 0.
        painter.pushClip({0, 2, 5, 8});
        painter.fillRectangle({0, 0, 8, 8}, red);
        painter.popClip();
        // After one popClip the outer clip holds again, so row 0 is filled from pixel 1 to 6,
        // where the inner clip would have kept it empty.
        painter.fillRectangle({0, 0, 8, 1}, red);
        painter.popClip();
    }
    expectRow(surface, 0, {0, 1, 1, 1, 1, 1, 1, 0});
    expectRow(surface, 1, {0, 0, 0, 0, 0, 0, 0, 0});
    expectRow(surface, 2, {0, 1, 1, 1, 1, 0, 0, 0});
    expectRow(surface, 7, {0, 1, 1, 1, 1, 0, 0, 0});
}

// Two squares wound the same way: odd-even leaves the inner one open, winding fills it.
TEST(Painter, FillRuleDecidesNestedFigures) {
    for (auto rule : {Canvas::FillRule::OddEven, Canvas::FillRule::Winding}) {
        Canvas::Path path;
        // Both squares run in the same direction, so a point in the inner one is wound round
        // twice: not zero, thus filled by winding, but even, thus open under odd-even.
        for (float inset : {0.0f, 2.0f}) {
            path.beginFigure({inset, inset});
            path.lineTo({8 - inset, inset});
            path.lineTo({8 - inset, 8 - inset});
            path.lineTo({inset, 8 - inset});
            path.endFigure(true);
        }
        path.setFillRule(rule);
        Surface surface(8, 8, PixelFormat::Rgba16FloatPremultiplied);
        {
            Painter painter(surface);
            painter.fillPath(path, red);
        }
        const float inner = rule == Canvas::FillRule::Winding ? 1 : 0;
        expectRow(surface, 4, {1, 1, inner, inner, inner, inner, 1, 1});
    }
}

TEST(Painter, OpenFigureFillsAsClosed) {
    Canvas::Path path;
    path.beginFigure({0, 0});
    path.lineTo({8, 0});
    path.lineTo({8, 8});
    path.lineTo({0, 8});
    // The figure is left open, and filling joins its last point to the first.
    path.endFigure(false);
    Surface surface(8, 8, PixelFormat::Alpha8);
    {
        Painter painter(surface);
        // The moved copy covers x from 2 to 10, and what lies beyond the surface's 8 pixels is cut
        // off.
        painter.fillPath(path.translated(2, 0), red);
    }
    expectRow(surface, 4, {0, 0, 1, 1, 1, 1, 1, 1});
}

TEST(Painter, DrawsASurfaceWithOpacityAndNearestPixels) {
    const uint8_t pixels[] = {0xff, 0, 0, 0xff, 0, 0, 0xff, 0xff};
    Surface source(2, 1, PixelFormat::Rgba8Premultiplied, pixels, sizeof pixels);
    Surface surface(8, 2, PixelFormat::Rgba16FloatPremultiplied);
    {
        Painter painter(surface);
        // Each source pixel becomes 4 wide, so the change falls between pixels 3 and 4. Nearest
        // leaves no mixture there, and the opacity halves colour and alpha together, as the target
        // is premultiplied.
        painter.drawSurface(source, {0, 0, 8, 2}, 0.5f, Canvas::Interpolation::Nearest);
    }
    EXPECT_NEAR(surface.pixel(3, 1).r, 0.5f, edge);
    EXPECT_NEAR(surface.pixel(3, 1).b, 0, edge);
    EXPECT_NEAR(surface.pixel(4, 0).b, 0.5f, edge);
    EXPECT_NEAR(surface.pixel(4, 0).a, 0.5f, edge);
}

// Drawn pixel for pixel on whole pixels a surface is copied as it is; stretched it is still sampled.
TEST(Painter, DrawsASurfaceSampledUnlessPixelForPixel) {
    const uint8_t pixels[] = {0xff, 0, 0, 0xff, 0, 0, 0xff, 0xff}; // red, blue
    const Surface source(2, 1, PixelFormat::Rgba8Premultiplied, pixels, sizeof pixels);
    struct Case {
        const char* name;
        Rect place;
        Canvas::Interpolation interpolation;
        float redAt1, redAt2; // blue is the rest
    };
    // Stretched to twice its width, pixel 1 has its centre at 1.5 / 2 = 0.75 in the source, a
    // quarter of the way from the red centre at 0.5 to the blue one at 1.5. That gives 0.75 red,
    // and pixel 2 mirrors it.
    const Case cases[] = {
        {"whole pixels, linear", {1, 0, 3, 1}, Canvas::Interpolation::Linear, 1, 0},
        {"whole pixels, area", {1, 0, 3, 1}, Canvas::Interpolation::Area, 1, 0},
        {"stretched twice", {0, 0, 4, 1}, Canvas::Interpolation::Linear, 0.75f, 0.25f},
    };
    for (const Case& c : cases) {
        Surface surface(4, 1, PixelFormat::Argb32Premultiplied);
        {
            Painter painter(surface);
            painter.drawSurface(source, c.place, 1.0f, c.interpolation);
        }
        EXPECT_NEAR(surface.pixel(1, 0).r, c.redAt1, edge) << c.name;
        EXPECT_NEAR(surface.pixel(1, 0).b, 1 - c.redAt1, edge) << c.name;
        EXPECT_NEAR(surface.pixel(2, 0).r, c.redAt2, edge) << c.name;
        EXPECT_NEAR(surface.pixel(2, 0).b, 1 - c.redAt2, edge) << c.name;
    }
}

TEST(Surface, FillsPremultipliedAndCopiesRegions) {
    Surface big(4, 4, PixelFormat::Rgba16FloatPremultiplied);
    big.fill({1, 0.5f, 0, 0.5f});
    // The colour goes in with its alpha apart and comes back multiplied by it: 1 and 0.5 at alpha
    // 0.5 give 0.5 and 0.25. These values are exact in 16-bit floats, so they can be compared for
    // equality.
    EXPECT_EQ(big.pixel(3, 3), (Color{0.5f, 0.25f, 0, 0.5f}));
    Surface small(3, 3, PixelFormat::Rgba16FloatPremultiplied);
    // Pixel (1, 2) comes from (3, 3) of the big surface. Pixel (2, 0) would come from column 4,
    // which does not exist, so it keeps the zero of a new surface.
    small.copyFrom(big, 2, 1); // two columns and three rows exist there
    EXPECT_EQ(small.pixel(1, 2).a, 0.5f);
    EXPECT_EQ(small.pixel(2, 0).a, 0.0f);
}

TEST(Surface, OpaqueFormatIgnoresTheFourthByte) {
    const uint8_t pixels[] = {10, 20, 30, 0};
    Surface surface(1, 1, PixelFormat::Rgbx8, pixels, 4);
    // The fourth byte is 0, so an alpha of 1 can only come from the format.
    EXPECT_EQ(surface.pixel(0, 0).a, 1.0f);
}

} // namespace

// Goes round from the top left by way of the top right and ends closed. The corners may lie
// outside the surface.
Canvas::Path rectangle(Rect r) {
    Canvas::Path path;
    path.beginFigure({r.left, r.top});
    path.lineTo({r.right, r.top});
    path.lineTo({r.right, r.bottom});
    path.lineTo({r.left, r.bottom});
    path.endFigure(true);
    return path;
}

// Two nested squares with the same direction, so the rule decides whether the middle from 3.25 to
// 10.75 is filled. The fractional insets also leave partly covered pixels along both outlines.
Canvas::Path squares(Canvas::FillRule rule) {
    Canvas::Path path;
    for (float inset : {0.5f, 3.25f}) {
        path.beginFigure({inset, inset});
        path.lineTo({14 - inset, inset});
        path.lineTo({14 - inset, 14 - inset});
        path.lineTo({inset, 14 - inset});
        path.endFigure(true);
    }
    path.setFillRule(rule);
    return path;
}

// Made of two half arcs, because one arc all the way round would have equal ends and so no centre.
// Both run clockwise and meet at the left and right ends.
Canvas::Path ellipse(Point center, float radiusX, float radiusY) {
    Canvas::Path path;
    path.beginFigure({center.x - radiusX, center.y});
    path.arcTo({center.x + radiusX, center.y}, radiusX, radiusY, 0, true, false);
    path.arcTo({center.x - radiusX, center.y}, radiusX, radiusY, 0, true, false);
    path.endFigure(true);
    return path;
}

// A circle of straight pieces.
Canvas::Path manyCorners(int count) {
    Canvas::Path path;
    // The point at angle 0 on a circle of radius 7 round (8, 8). The loop adds the other count − 1
    // corners, and closing the figure draws the last side.
    path.beginFigure({15, 8});
    for (int k = 1; k < count; ++k) {
        const float angle = 2 * pi * float(k) / float(count);
        path.lineTo({8 + 7 * std::cos(angle), 8 + 7 * std::sin(angle)});
    }
    path.endFigure(true);
    return path;
}

// A zigzag's round-joined stroke overlaps itself where it turns.
Canvas::Path zigzagStroke() {
    Canvas::Path line;
    line.beginFigure({1.3f, 12.7f});
    line.lineTo({5.1f, 2.2f});
    line.lineTo({8.6f, 13.4f});
    // One piece is a curve, so the outline has to deal with straight and curved parts in one
    // stroke.
    line.quadTo({14, 0}, {15.2f, 9.9f});
    line.endFigure(false);
    return line.outline(3.5f, {Canvas::Cap::Round, Canvas::Join::Round, 10, {}});
}

// Drawn through its coverage, a path gives the pixels the painter's own fill gives, over what the
// picture held, in every format, also when the coverage is made elsewhere and moved into place. The
// painter cuts curves into coarser pieces, so they differ a little more.
TEST(Coverage, MatchesThePaintersFill) {
    // The straight tolerance is two and a half steps of an 8-bit channel, about 0.01, which leaves
    // room for rounding in the blend.
    constexpr float straight = 2.5f / 255, curved = 0.07f;
    const struct {
        const char* name;
        Canvas::Path path;
        float tolerance;
    } cases[] = {
        {"fractional rectangle", rectangle({2.3f, 1.6f, 13.45f, 9.8f}), straight},
        {"nested squares odd-even", squares(Canvas::FillRule::OddEven), straight},
        {"nested squares winding", squares(Canvas::FillRule::Winding), straight},
        {"rectangle over the edges", rectangle({-3.5f, 12.25f, 9.5f, 20}), straight},
        {"ellipse", ellipse({8.4f, 7.7f}, 6.3f, 4.1f), curved},
        {"ellipse over the edges", ellipse({1.5f, 14.5f}, 5.2f, 5.9f), curved},
        {"overlapping stroke", zigzagStroke(), curved},
        {"more corners than the rasterizer takes", manyCorners(40000), straight},
    };
    // Both colours are partly transparent, so what was there before must show through: a fully
    // covered pixel ends with an alpha of 0.6 + 0.5 · 0.4 = 0.8. A fill that replaced the ground
    // would be caught.
    const Color color{1, 0.5f, 0, 0.6f};
    const Color ground{0, 0.25f, 1, 0.5f};
    for (PixelFormat format : {PixelFormat::Rgba16FloatPremultiplied, PixelFormat::Argb32Premultiplied,
                               PixelFormat::Rgba8Premultiplied, PixelFormat::Alpha8}) {
        for (const auto& c : cases) {
            // With 5, the coverage is made 5 to the left and 5 down and then placed 5 to the right
            // and 5 up, which brings it back. The opposite signs would show up x and y being
            // swapped.
            for (int32_t shift : {0, 5}) {
                SCOPED_TRACE(std::string(c.name) + " format " + std::to_string(int(format)) + " shift " +
                             std::to_string(shift));
                Surface expected(16, 16, format), drawn(16, 16, format);
                expected.fill(ground);
                drawn.fill(ground);
                {
                    Painter painter(expected);
                    painter.fillPath(c.path, color);
                }
                {
                    Painter painter(drawn);
                    // The offsets are whole pixels, so the coverage itself needs no new sampling
                    // and the tolerance stays the same for both shifts.
                    painter.fillCoverage(Canvas::Coverage(c.path.translated(-shift, shift)), shift, -shift,
                                         color);
                }
                float worst = 0;
                for (uint32_t y = 0; y < 16; ++y) {
                    for (uint32_t x = 0; x < 16; ++x) {
                        const Color a = expected.pixel(x, y), b = drawn.pixel(x, y);
                        // Keeps the largest difference of any channel over the 256 pixels, so a
                        // combination reports once and not per pixel.
                        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g),
                                          std::abs(a.b - b.b), std::abs(a.a - b.a)});
                    }
                }
                EXPECT_LE(worst, c.tolerance);
            }
        }
    }
}

TEST(Coverage, KeepsToTheClipAndEmptyPathsDrawNothing) {
    Surface surface(8, 8, PixelFormat::Alpha8);
    {
        Painter painter(surface);
        painter.pushClip({1, 0, 7, 8});
        painter.pushClip({0, 2, 5, 8});
        Canvas::Path all;
        // Larger than the surface on each side, so the edges seen below come from the clips alone:
        // x from 1 to 5 and y from 2 to 8.
        all.beginFigure({-4, -4});
        all.lineTo({12, -4});
        all.lineTo({12, 12});
        all.lineTo({-4, 12});
        all.endFigure(true);
        painter.fillCoverage(Canvas::Coverage(all), 0, 0, red);
        // Drawn under the same clips as the square, where it must leave the rows unchanged.
        painter.fillCoverage(Canvas::Coverage(Canvas::Path()), 0, 0, red);
        painter.popClip();
        painter.popClip();
    }
    expectRow(surface, 0, {0, 0, 0, 0, 0, 0, 0, 0});
    expectRow(surface, 2, {0, 1, 1, 1, 1, 0, 0, 0});
    expectRow(surface, 7, {0, 1, 1, 1, 1, 0, 0, 0});
}

// 0 outside the covered area.
int valueAt(const Canvas::Coverage& coverage, int32_t x, int32_t y) {
    // Turns surface coordinates into places within the coverage, whose rows begin at left() and
    // top() and not at 0. This lets two coverages with different bounds be compared pixel by
    // pixel.
    x -= coverage.left();
    y -= coverage.top();
    if (x < 0 || y < 0 || uint32_t(x) >= coverage.width() || uint32_t(y) >= coverage.height())
        return 0;
    return coverage.row(uint32_t(y))[x];
}

// Curves keep close to their true shape: a cubic's coverage against that of the curve cut into a
// thousand straight pieces, within 2 %.
TEST(Coverage, FollowsCurvesClosely) {
    // The second point lies far above the others, which bends the curve strongly. The curve stays
    // within the hull of its four points, so the loops at the end, from 0 to 17 across and -8 to
    // 17 down, take in the whole shape and some empty space around it.
    const Point p0{1.2f, 14.6f}, p1{2.5f, -6.0f}, p2{16.8f, 3.1f}, p3{14.4f, 15.3f};
    Canvas::Path curve;
    curve.beginFigure(p0);
    curve.cubicTo(p1, p2, p3);
    curve.endFigure(true);
    Canvas::Path pieces;
    pieces.beginFigure(p0);
    for (int k = 1; k <= 1000; ++k) {
        // The weights u³, 3u²t, 3ut² and t³ add up to 1. Half way they are 1/8, 3/8, 3/8 and 1/8,
        // which gives the point (9.1875, 2.65); at k = 1000 the line ends on p3.
        const float t = float(k) / 1000, u = 1 - t;
        pieces.lineTo({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                       u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    // Closed like the curve, so both shapes share the same straight side from p3 back to p0.
    pieces.endFigure(true);
    const Canvas::Coverage drawn(curve), expected(pieces);
    // The bounds of the two coverages may differ slightly. Pixels outside either one count as 0
    // and are still compared, and the 5 allowed is just under 2 % of 255.
    for (int32_t y = -8; y < 18; ++y)
        for (int32_t x = 0; x < 18; ++x)
            EXPECT_NEAR(valueAt(drawn, x, y), valueAt(expected, x, y), 5) << x << "," << y;
}
