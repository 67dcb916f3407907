/*
 * Tests a colour picker made of a hue ring around a saturation and value square, in three layers:
 * the geometry, the picture drawn from it, and the control that sits in a pane. The plain tests
 * pass in sizes and angles directly, while the fixture tests send mouse messages and then read the
 * pane's hue, saturation and value. The base angle ties the layers together: it is added to a
 * point's clockwise angle to give the hue there. A 102 x 102 control holds a 100-pixel circle that
 * starts 1 pixel in, so a window position is kCircleX or kCircleY, plus 1, plus the circle
 * coordinate.
 */
#include "panes/ColorCircle.h"

#include "ColorPaneFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace TestSupport;
using Component::CircleGeometry;
using Component::CirclePart;
using Component::CirclePicture;

TEST(ColorCircleGeometryTest, SizesFollowTheSmallerSideAndTooSmallCirclesCollapse) {
    struct Case {
        int32_t width, height;
        // In order: diameter, ring width, square side, square offset. For 102 x 102 the circle is
        // 102 - 2 = 100 wide and the square is centred in it: (100 - 49) / 2 rounds down to 25.
        CircleGeometry expected;
    };
    const std::vector<Case> cases = {
        {102, 102, {100, 12, 49, 25}},
        {140, 102, {100, 12, 49, 25}}, // the smaller side decides
        {20, 20, {18, 2, 5, 6}},
        {12, 12, {0, 1, 0, 0}}, // a one-pixel square counts as none: no span to divide by
        {2, 2, {0, 0, 0, 0}},
        {0, 50, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const CircleGeometry g = CircleGeometry::forSize(c.width, c.height);
        EXPECT_EQ(std::vector<int32_t>({g.diameter, g.ringWidth, g.squareSide, g.squareOffset}),
                  std::vector<int32_t>({c.expected.diameter, c.expected.ringWidth, c.expected.squareSide,
                                        c.expected.squareOffset}))
            << c.width << " x " << c.height;
    }
}

// Positions are circle coordinates, so the centre is (50, 50). The ring covers distances 38 to 50
// from it and the square runs from 25 to 74. At x = 81 the ring is 38 - 31 = 7 away and the square
// 81 - 74 = 7, a tie; at x = 82 the distances are 6 and 8, so the ring wins.
TEST(ColorCircleGeometryTest, HoverTakesTheNearerPartWithinEightPixelsAndTheSquareOnATie) {
    const CircleGeometry g = CircleGeometry::forSize(102, 102);
    struct Case {
        int32_t x, y;
        CirclePart part;
        const char* what;
    };
    const std::vector<Case> cases = {
        {94, 50, CirclePart::Ring, "on the ring"},
        {50, 50, CirclePart::Square, "in the square"},
        {81, 50, CirclePart::Square, "ring and square both 7 away"},
        {82, 50, CirclePart::Ring, "one nearer the ring"},
        {108, 50, CirclePart::Ring, "8 outside the ring"},
        {109, 50, CirclePart::None, "9 outside the ring"},
        {50, -9, CirclePart::None, "9 above the ring"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.partAt(c.x, c.y), c.part) << c.what;
    EXPECT_EQ(CircleGeometry::forSize(12, 12).partAt(5, 5), CirclePart::None) << "no circle, no part";
}

// The offsets are from the centre with y pointing down, and only their direction counts. The sum
// with the base angle wraps at a full turn: (-10, 0) with base 180 gives 270 + 180 = 450, which is
// 90 degrees.
TEST(ColorCircleGeometryTest, RingAnglesCountClockwiseFromTheTopPlusTheBaseAngle) {
    struct Case {
        int32_t dx, dy, base;
        float degrees;
    };
    const std::vector<Case> cases = {
        {0, -10, 0, 0.0f},   {10, 0, 0, 90.0f},    {0, 10, 0, 180.0f},  {-10, 0, 0, 270.0f},
        {44, 0, 60, 150.0f}, {-10, 0, 60, 330.0f}, {0, -10, 360, 0.0f}, {-10, 0, 180, 90.0f},
    };
    for (const Case& c : cases) {
        const std::optional<float> hue = CircleGeometry::hueAt(c.dx, c.dy, c.base);
        ASSERT_TRUE(hue);
        EXPECT_NEAR(*hue * 360.0f, c.degrees, 0.01f) << c.dx << ", " << c.dy << " base " << c.base;
        // A base of 360 at the top must wrap to 0, because the hue range excludes 1.
        EXPECT_LT(*hue, 1.0f);
    }
    EXPECT_FALSE(CircleGeometry::hueAt(0, 0, 60)) << "the centre has no angle";
}

TEST(ColorCirclePictureTest, TheRingShowsPureHuesFromTheBaseAngleAndTheSquareValueAndSaturation) {
    const CircleGeometry g = CircleGeometry::forSize(102, 102);
    CirclePicture picture;
    ASSERT_TRUE(picture.update(g, 60, 0.0f));
    ASSERT_EQ(picture.size(), 100);
    using Pixel = std::array<uint8_t, 4>;
    // Row 1 is used because row 0 lies on the rim and is only partly covered.
    EXPECT_EQ(picture.pixel(50, 1), (Pixel{255, 255, 0, 255})) << "60 degrees at the top: yellow";
    EXPECT_EQ(picture.pixel(50, 98), (Pixel{0, 0, 255, 255})) << "240 degrees at the bottom: blue";
    EXPECT_EQ(picture.pixel(0, 0), (Pixel{0, 0, 0, 0})) << "outside the ring";
    // This point is 30 from the centre, inside the ring's inner radius of 38, and row 20 is above
    // the square's first row, 25.
    EXPECT_EQ(picture.pixel(50, 20), (Pixel{0, 0, 0, 0})) << "between ring and square";
    // An edge pixel is premultiplied by its coverage.
    const Pixel edge = picture.pixel(50, 0);
    EXPECT_LT(edge[3], 255);
    EXPECT_LE(edge[0], edge[3]);
    // Square of hue 0: white at the top left, red at the top right, black along the bottom.
    EXPECT_EQ(picture.pixel(25, 25), (Pixel{255, 255, 255, 255}));
    // The square is 49 pixels wide, so its last column is 48 steps from the first, and saturation
    // reaches exactly 1 there.
    EXPECT_EQ(picture.pixel(25 + 48, 25), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(picture.pixel(25 + 24, 25 + 48), (Pixel{0, 0, 0, 255}));

    // The base angle turns the ring: 0 puts red at the top.
    ASSERT_TRUE(picture.update(g, 0, 0.0f));
    EXPECT_EQ(picture.pixel(50, 1), (Pixel{255, 0, 0, 255}));
}

TEST(ColorCirclePictureTest, AHueChangeRedrawsOnlyTheSquare) {
    const CircleGeometry g = CircleGeometry::forSize(102, 102);
    CirclePicture picture;
    picture.update(g, 60, 0.0f);
    EXPECT_EQ(picture.ringBuilds(), 1u);
    EXPECT_FALSE(picture.update(g, 60, 0.0f)) << "nothing changed";
    // A hue of one third is 120 degrees, pure green.
    ASSERT_TRUE(picture.update(g, 60, 1.0f / 3.0f));
    EXPECT_EQ(picture.ringBuilds(), 1u) << "the ring is kept";
    EXPECT_EQ(picture.pixel(25 + 48, 25), (std::array<uint8_t, 4>{0, 255, 0, 255})) << "the square is green";
    EXPECT_EQ(picture.pixel(50, 1), (std::array<uint8_t, 4>{255, 255, 0, 255})) << "the ring is unchanged";
    picture.update(CircleGeometry::forSize(60, 60), 60, 1.0f / 3.0f);
    EXPECT_EQ(picture.ringBuilds(), 2u) << "a new size draws the ring again";
    // Size, angle and hue stay the same below, so only the invalidation can cause the third ring
    // build.
    picture.invalidate();
    picture.update(CircleGeometry::forSize(60, 60), 60, 1.0f / 3.0f);
    EXPECT_EQ(picture.ringBuilds(), 3u);
}

// ---- the control in the pane ----

class ColorCircleControlTest : public ColorPaneFixture {};

TEST_F(ColorCircleControlTest, APressOnTheRingSetsTheHueAndADragIsOneUndoStep) {
    Component::EffectColorCircleControl& circle = placeCircle(102, 102);
    ASSERT_EQ(circle.originX(), 1);
    pane->setTarget(focus, &colourEffect(*focus).color, false);
    pane->setHsv(0.0f, 1.0f, 1.0f);
    circle.procPaint();
    // Counted after a first paint, so that building the ring initially is not mistaken for a
    // redraw during the drag.
    const uint32_t ringsBefore = circle.picture().ringBuilds();
    // The ring's right: 90 degrees past the base angle of 60.
    expectOneStep(
        [&] {
            // Less the 1-pixel origin this is circle point (94, 50), which is on the ring at 90
            // degrees, so the hue is 90 + 60 = 150.
            press(kCircleX + 95, kCircleY + 51);
            EXPECT_EQ(circle.dragPart(), CirclePart::Ring);
            EXPECT_NEAR(pane->hue() * 360.0f, 150.0f, 0.01f);
            send(MessageKind::MouseMove, kCircleX + 51, kCircleY + 95); // down to the bottom: 240 degrees
            // The centre has no angle, so the hue stays at 240. The point is also over the square,
            // yet the drag still belongs to the ring.
            send(MessageKind::MouseMove, kCircleX + 51, kCircleY + 51); // the centre changes nothing
            EXPECT_NEAR(pane->hue() * 360.0f, 240.0f, 0.01f);
            release(kCircleX + 51, kCircleY + 51);
        },
        "ring drag");
    EXPECT_EQ(circle.dragPart(), CirclePart::None);
    // The ring sets only the hue; with saturation and value left at 1, 240 degrees is pure blue.
    EXPECT_EQ(bytes(colourEffect(*focus).color), (std::array<uint8_t, 3>{0, 0, 255}));
    circle.procPaint();
    EXPECT_EQ(circle.picture().ringBuilds(), ringsBefore) << "the hues of the drag drew only the square";
    EXPECT_EQ(circle.picture().pixel(25 + 48, 25), (std::array<uint8_t, 4>{0, 0, 255, 255}))
        << "the square's top right is the new hue";
}

TEST_F(ColorCircleControlTest, TheSquareSetsSaturationAndValueHeldToTheSquare) {
    Component::EffectColorCircleControl& circle = placeCircle(102, 102);
    pane->setTarget(focus, &colourEffect(*focus).color, false);
    pane->setHsv(0.5f, 0.0f, 1.0f);
    const int32_t left = kCircleX + circle.originX() + 25; // the square's top left in the window
    const int32_t top = kCircleY + circle.originY() + 25;
    // Column 24 of the 48 steps gives a saturation of 24 / 48 = 0.5, and the top row is full
    // value.
    press(left + 24, top);
    EXPECT_EQ(circle.dragPart(), CirclePart::Square);
    EXPECT_NEAR(pane->saturation(), 0.5f, 0.001f);
    EXPECT_NEAR(pane->value(), 1.0f, 0.001f);
    send(MessageKind::MouseMove, left + 200, top + 200); // far outside, still the square
    // Exact comparisons, as positions past the edge are held to the last column and row.
    EXPECT_EQ(pane->saturation(), 1.0f);
    EXPECT_EQ(pane->value(), 0.0f);
    // The colour is black by now, and black carries no hue, so the pane has to keep the hue
    // itself.
    EXPECT_FLOAT_EQ(pane->hue(), 0.5f) << "the hue stays while the square is dragged";
    release(left + 200, top + 200);
    EXPECT_EQ(circle.hoverPart(), CirclePart::None) << "the hover is tested again where the drag ended";
}

TEST_F(ColorCircleControlTest, ACircleTooSmallForASquareDrawsNothingAndIgnoresThePointer) {
    Component::EffectColorCircleControl& circle = placeCircle(12, 12);
    EXPECT_EQ(circle.geometry().diameter, 0);
    moveTo(kCircleX + 6, kCircleY + 6);
    EXPECT_EQ(circle.hoverPart(), CirclePart::None);
    send(MessageKind::LButtonDown, kCircleX + 6, kCircleY + 6);
    EXPECT_EQ(circle.dragPart(), CirclePart::None);
    release(kCircleX + 6, kCircleY + 6);
    circle.procPaint();
    // Only the background: every pixel of the control is the Grouping grey.
    const Canvas::Color middle = picture.surface().pixel(kCircleX + 6, kCircleY + 6);
    EXPECT_NEAR(middle.r, 128.0f / 255.0f, 0.01f);
    EXPECT_NEAR(middle.g, 128.0f / 255.0f, 0.01f);
}

TEST_F(ColorCircleControlTest, TheBaseAngleIsHeldToATurn) {
    struct Case {
        const char* stored;
        int32_t angle;
    };
    for (const Case& c : std::vector<Case>{{"-30", 0}, {"400", 360}, {"90", 90}}) {
        pane.reset(); // a pane stores its options when it goes
        // Set only after the old pane is gone, since its closing save could otherwise replace the
        // string under test.
        setOption("ColorCircleAngle", c.stored);
        makePane();
        // The limits are inclusive: 400 is held to 360, not wrapped round to 40 or 0.
        EXPECT_EQ(pane->circleAngle, c.angle) << c.stored;
        Component::EffectColorCircleControl& circle = placeCircle(102, 102);
        EXPECT_EQ(circle.picture().size(), 100) << c.stored;
    }
    // The dialog's answer is held too, and the ring turns while the hue stays.
    Component::EffectColorCircleControl& circle = placeCircle(102, 102);
    pane->setHsv(0.25f, 1.0f, 1.0f);
    // The last pane of the loop has angle 90, so this is the colour for 90 degrees; with angle 0
    // the same pixel must turn red.
    const auto top = circle.picture().pixel(50, 1);
    // Stands in for the dialog: the answer goes back through the reference, and true accepts it.
    pane->dialogs.askBaseAngle = [](int32_t& angle) {
        angle = 0;
        return true;
    };
    pane->askBaseAngle();
    EXPECT_EQ(pane->circleAngle, 0);
    // Turning the ring changes which hue lies at which position, not the hue that is selected.
    EXPECT_FLOAT_EQ(pane->hue(), 0.25f);
    EXPECT_NE(circle.picture().pixel(50, 1), top);
    EXPECT_EQ(circle.picture().pixel(50, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

} // namespace
