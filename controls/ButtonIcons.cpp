/*
 * Holds the vector icons as constant shapes in fractions of the button's size, with x growing to
 * the right and y downward. Two helpers build them: one makes a filled triangle with an optional
 * bar, the other a list of strokes with an optional arrowhead. IconButtonControl points to a shape
 * and draws it with iconStroke. The shapes are built during static initialization, so another
 * file's static initializer may take their address but must not rely on their contents.
 */
#include "controls/ButtonIcons.h"

#include <optional>

namespace Control {

namespace {

using Media::IconShape;
using Triangle = std::array<Canvas::Point, 3>;

IconShape triangle(Triangle points, std::optional<Canvas::Rect> bar = std::nullopt) {
    return {points, bar, {}};
}

// Each line is x and y of its start, x and y of its end, then its stroke width.
IconShape lines(std::vector<IconShape::Line> list, std::optional<Triangle> head = std::nullopt) {
    return {head, std::nullopt, std::move(list)};
}

} // namespace

// On a 20-pixel square the corners are (6,4), (6,16) and the tip (15,10).
const IconShape IconTriangleRight = triangle({{{0.3f, 0.2f}, {0.3f, 0.8f}, {0.75f, 0.5f}}});
// The bar is given by its edges, left, top, right and bottom: it spans x 0.2 to 0.3 and leaves a
// gap of 0.1 before the triangle.
const IconShape IconBarTriangleRight =
    triangle({{{0.4f, 0.2f}, {0.4f, 0.8f}, {0.8f, 0.5f}}}, Canvas::Rect{0.2f, 0.2f, 0.3f, 0.8f});
const IconShape IconTriangleLeftBar =
    triangle({{{0.6f, 0.2f}, {0.6f, 0.8f}, {0.2f, 0.5f}}}, Canvas::Rect{0.7f, 0.2f, 0.8f, 0.8f});
// Two strokes meet at each tip, and the second chevron is the first moved right by 0.25.
const IconShape IconChevronsRight = lines({{0.25f, 0.25f, 0.5f, 0.5f, 0.1f},
                                           {0.5f, 0.5f, 0.25f, 0.75f, 0.1f},
                                           {0.5f, 0.25f, 0.75f, 0.5f, 0.1f},
                                           {0.75f, 0.5f, 0.5f, 0.75f, 0.1f}});
// The mirror of IconChevronsRight, each x replaced by 1 - x; change both together.
const IconShape IconChevronsLeft = lines({{0.5f, 0.25f, 0.25f, 0.5f, 0.1f},
                                          {0.25f, 0.5f, 0.5f, 0.75f, 0.1f},
                                          {0.75f, 0.25f, 0.5f, 0.5f, 0.1f},
                                          {0.5f, 0.5f, 0.75f, 0.75f, 0.1f}});
// The shaft stops at 0.5, inside the head that begins at 0.45, so no gap shows between them. The
// end bar, 0.1 wide around 0.78, starts at 0.73 and so meets the tip at 0.75.
const IconShape IconArrowToEnd = lines({{0.18f, 0.5f, 0.5f, 0.5f, 0.1f}, {0.78f, 0.22f, 0.78f, 0.78f, 0.1f}},
                                       Triangle{{{0.75f, 0.5f}, {0.45f, 0.2f}, {0.45f, 0.8f}}});
const IconShape IconArrowToStart =
    lines({{0.5f, 0.5f, 0.82f, 0.5f, 0.1f}, {0.22f, 0.22f, 0.22f, 0.78f, 0.1f}},
          Triangle{{{0.25f, 0.5f}, {0.55f, 0.2f}, {0.55f, 0.8f}}});
// The first line ends a little lower than it starts: the folder's tab.
const IconShape IconFolder = lines({{0.18f, 0.28f, 0.4f, 0.3f, 0.1f},
                                    {0.4f, 0.28f, 0.5f, 0.38f, 0.1f},
                                    {0.5f, 0.38f, 0.82f, 0.38f, 0.1f},
                                    {0.82f, 0.38f, 0.82f, 0.72f, 0.1f},
                                    {0.18f, 0.72f, 0.82f, 0.72f, 0.1f},
                                    {0.18f, 0.28f, 0.18f, 0.72f, 0.1f}});
const IconShape IconArrowUp = lines(
    {{0.5f, 0.25f, 0.5f, 0.75f, 0.1f}, {0.5f, 0.25f, 0.3f, 0.45f, 0.1f}, {0.5f, 0.25f, 0.7f, 0.45f, 0.1f}});
const IconShape IconArrowRight = lines(
    {{0.25f, 0.5f, 0.75f, 0.5f, 0.1f}, {0.75f, 0.5f, 0.55f, 0.3f, 0.1f}, {0.75f, 0.5f, 0.55f, 0.7f, 0.1f}});
const IconShape IconArrowLeft = lines(
    {{0.25f, 0.5f, 0.75f, 0.5f, 0.1f}, {0.25f, 0.5f, 0.45f, 0.3f, 0.1f}, {0.25f, 0.5f, 0.45f, 0.7f, 0.1f}});
// Zero-length lines draw the round dots of the list.
const IconShape IconList = lines({{0.4f, 0.2f, 0.8f, 0.2f, 0.1f},
                                  {0.4f, 0.5f, 0.8f, 0.5f, 0.1f},
                                  {0.4f, 0.8f, 0.8f, 0.8f, 0.1f},
                                  {0.2f, 0.2f, 0.2f, 0.2f, 0.175f},
                                  {0.2f, 0.5f, 0.2f, 0.5f, 0.175f},
                                  {0.2f, 0.8f, 0.2f, 0.8f, 0.175f}});
const IconShape IconDash = lines({{0.15f, 0.5f, 0.7f, 0.5f, 0.15f}});
// Centred on x 0.6, not 0.5. Its right cap reaches 0.92 + 0.075 = 0.995, so a shift to the right
// would run out of the button.
const IconShape IconPlusWide = lines({{0.6f, 0.32f, 0.6f, 0.68f, 0.15f}, {0.28f, 0.5f, 0.92f, 0.5f, 0.15f}});
const IconShape IconPause = lines({{0.35f, 0.28f, 0.35f, 0.72f, 0.1f}, {0.65f, 0.28f, 0.65f, 0.72f, 0.1f}});
const IconShape IconPlus = lines({{0.5f, 0.28f, 0.5f, 0.72f, 0.1f}, {0.28f, 0.5f, 0.72f, 0.5f, 0.1f}});
// The tip has the smaller y because y grows downward; IconTriangleDown is the same shape with y
// replaced by 1 - y.
const IconShape IconTriangleUp = triangle({{{0.2f, 0.7f}, {0.8f, 0.7f}, {0.5f, 0.25f}}});
const IconShape IconTriangleLeft = triangle({{{0.7f, 0.2f}, {0.7f, 0.8f}, {0.25f, 0.5f}}});
const IconShape IconCross = lines({{0.3f, 0.3f, 0.7f, 0.7f, 0.15f}, {0.3f, 0.7f, 0.7f, 0.3f, 0.15f}});
const IconShape IconTriangleDown = triangle({{{0.2f, 0.3f}, {0.8f, 0.3f}, {0.5f, 0.75f}}});

// The round caps matter to the shapes: they add half the stroke width at each end and turn
// IconList's zero-length lines into dots, which flat caps would not draw. The style is built on
// the first call and then shared.
const Media::StrokeStyle& iconStroke() {
    static const Media::StrokeStyle style{{Canvas::Cap::Round, Canvas::Join::Round, 1.0f, {}}};
    return style;
}

} // namespace Control
