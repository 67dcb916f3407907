/*
 * Checks the docking geometry without a real window. Panes get fractional edges and an area, a
 * layout pass turns these into pixel rectangles, and showing, hiding, dragging, reordering and
 * grouping are judged by the fractions and rectangles that result. The fixture owns the panes
 * while the layout works on them, so a test that starts over with a new DockLayout has to set the
 * metrics and add its panes again. A drag runs from hitSeparator through beginDrag and drag to
 * endDrag.
 */
#include "shell/DockLayout.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Window;

namespace {

// A base of its own, listed before DockPane, because bases are initialised in that order: stored
// has to exist when DockPane's constructor receives it.
struct StoredLayout {
    WindowClient::Layout stored{0, 0, 1, 1, AreaCentre, 0};
};

// A pane record over a layout of its own, counting the moves it is told of.
struct Pane : StoredLayout, DockPane {
    Pane() : DockPane(stored) {}
    void onLayoutMoved() override { ++moves; }
    int moves = 0;
};

// A main window client area of 1000 × 700 with the default separator and footer sizes: the layout area
// is 1003 × 681.
class DockLayoutTest : public ::testing::Test {
protected:
    DockLayoutTest() {
        layout.metrics.clientWidth = 1000;
        layout.metrics.clientHeight = 700;
    }

    Pane& add(std::array<float, 4> fractions, int32_t area) {
        // Each pane is allocated separately so that the reference returned here stays valid when
        // the vector grows.
        panes.push_back(std::make_unique<Pane>());
        Pane& pane = *panes.back();
        pane.setFractions(fractions);
        pane.layout.area = area;
        layout.addDocked(pane);
        return pane;
    }

    // A point in the gap to the right of or below a pane.
    Rect plain(const Pane& pane) const { return layout.plainRect(pane); }
    // x + width is the first pixel past the pane, so adding 2 lands inside the gap and not on its
    // border.
    int32_t gapRight(const Pane& pane) const { return plain(pane).x + plain(pane).width + 2; }
    int32_t gapBelow(const Pane& pane) const { return plain(pane).y + plain(pane).height + 2; }

    DockLayout layout;
    std::vector<std::unique_ptr<Pane>> panes;
};

// Edges are compared in the order left, top, right, bottom. They are fractions of the layout area,
// so a tolerance of 1e-5 is about a hundredth of a pixel on a width of 1003.
void expectFractions(const DockPane& pane, std::array<float, 4> expected) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(pane.edge(i), expected[i], 1e-5) << "edge " << i;
}

TEST_F(DockLayoutTest, SinglePaneLeavesTheSeparatorAndFooter) {
    Pane& pane = add({0, 0, 1, 1}, AreaCentre);
    layout.layoutClients();
    // Of the 681 pixels of layout height, 5 stay free for the separator, which leaves 676.
    EXPECT_EQ(pane.rect, (Rect{1, 0, 998, 676}));
    EXPECT_EQ(pane.moves, 1);
    layout.layoutClients(); // the pass notifies even when nothing moved
    EXPECT_EQ(pane.moves, 2);
}

TEST_F(DockLayoutTest, LeftAreaTakesItsWidthAndTheCentreTheRest) {
    // The three centres differ only in top and bottom. All must end at full height, because a pane
    // alone in its area is stretched over it.
    const std::array<float, 4> centres[] = {{0.2f, 0, 1, 1}, {0.2f, 0.3f, 1, 0.6f}, {0.2f, 0.9f, 1, 0.95f}};
    for (const auto& centreFractions : centres) {
        // The new layout knows none of the previous round's panes, which stay alive in the
        // fixture's vector. The metrics from the fixture's constructor are replaced as well and
        // have to be set again.
        layout = DockLayout();
        layout.metrics = {1000, 700};
        Pane& left = add({0, 0, 0.2f, 1}, AreaLeft);
        Pane& centre = add(centreFractions, AreaCentre);
        layout.layoutClients();
        expectFractions(left, {0, 0, 0.2f, 1});
        EXPECT_NEAR(centre.edge(EdgeLeft), 0.2f, 1e-4);
        EXPECT_EQ(centre.edge(EdgeTop), 0);
        EXPECT_EQ(centre.edge(EdgeRight), 1);
        EXPECT_EQ(centre.edge(EdgeBottom), 1);
        // The same right border as for a lone pane: 1 + 998 = 999.
        EXPECT_EQ(centre.rect.x + centre.rect.width, 999);
    }
}

// The pane with centre 0.75 is added before the one with centre 0.25, so the result shows that
// position and not insertion order decides. Both are 0.3 high and are scaled up equally to fill
// the column, giving 0.5 each.
TEST_F(DockLayoutTest, AreasStackTheirPanesByCentre) {
    Pane& lower = add({0, 0.6f, 0.3f, 0.9f}, AreaLeft);
    Pane& upper = add({0, 0.1f, 0.3f, 0.4f}, AreaLeft);
    add({0.3f, 0, 1, 1}, AreaCentre);
    layout.layoutClients();
    expectFractions(upper, {0, 0, 0.3f, 0.5f});
    expectFractions(lower, {0, 0.5f, 0.3f, 1});
}

TEST_F(DockLayoutTest, BadFractionsAreNormalised) {
    Pane& pane = add({-0.5f, 2, 0.5f, 0.1f}, AreaCentre);
    layout.layoutClients();
    // Left clamped to 0, top to 0.999, bottom raised to top: the one pane still fills the centre.
    expectFractions(pane, {0, 0, 1, 1});
}

TEST_F(DockLayoutTest, ShowingAPaneInAnEmptyAreaCompressesTheOthers) {
    struct Case {
        int32_t area;
        std::array<float, 4> shown;
        std::array<float, 4> other;
    };
    const Case cases[] = {
        {AreaLeft, {0, 0, 0.25f, 1}, {0.25f, 0, 1, 1}},
        {AreaRight, {0.75f, 0, 1, 1}, {0, 0, 0.75f, 1}},
        {AreaTop, {0, 0, 1, 0.2f}, {0, 0.2f, 1, 1}},
        {AreaBottom, {0, 0.8f, 1, 1}, {0, 0, 1, 0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        layout = DockLayout();
        layout.metrics = {1000, 700};
        Pane& other = add({0, 0, 1, 1}, AreaCentre);
        Pane& shown = add(c.shown, c.area);
        // Hidden before the first pass, so the centre pane covers the whole area until showPane
        // makes it give way.
        shown.layout.hide = 1;
        layout.layoutClients();
        layout.showPane(shown);
        expectFractions(other, c.other);
        expectFractions(shown, c.shown);
    }
}

TEST_F(DockLayoutTest, PaneShownAgainReturnsBesideItsArea) {
    Pane& top = add({0, 0, 0.3f, 0.5f}, AreaLeft);
    Pane& bottom = add({0, 0.5f, 0.3f, 1}, AreaLeft);
    Pane& centre = add({0.3f, 0, 1, 1}, AreaCentre);
    layout.layoutClients();
    layout.hidePane(bottom);
    // A hidden pane is parked at 65536, 65536 with no size, far outside the client area.
    EXPECT_EQ(bottom.rect, (Rect{65536, 65536, 0, 0}));
    layout.showPane(bottom);
    EXPECT_EQ(bottom.rect.x, top.rect.x);
    EXPECT_EQ(bottom.rect.width, top.rect.width);
    // Strictly greater, because the separator gap lies between the two stacked panes.
    EXPECT_GT(bottom.rect.y, top.rect.y + top.rect.height);
    EXPECT_LT(top.rect.x + top.rect.width, centre.rect.x);
}

TEST_F(DockLayoutTest, SeparatorStopsBeforeTheNeighboursFarEdge) {
    Pane& left = add({0, 0, 0.5f, 1}, AreaLeft);
    Pane& centre = add({0.5f, 0, 1, 1}, AreaCentre);
    layout.layoutClients();
    const auto separator = layout.hitSeparator(gapRight(left), 300);
    ASSERT_TRUE(separator);
    EXPECT_FALSE(separator->horizontal);
    ASSERT_TRUE(layout.beginDrag(*separator));

    // A pane keeps at least 24 pixels of the 1003, a fraction of about 0.024.
    const float minimum = 24.0f / 1003;
    // The separator starts near 501, so 900 more would carry it past the centre's far edge. The
    // two panes belong to different areas, so it stops at the minimum instead of exchanging them.
    layout.drag(900, 0);
    EXPECT_NEAR(left.edge(EdgeRight), 1 - minimum, 1e-5);
    EXPECT_NEAR(centre.edge(EdgeLeft), 1 - minimum, 1e-5);
    // The 24 pixels include the separator, so the visible rectangle may be narrower by that much.
    EXPECT_GE(centre.rect.width, 24 - layout.metrics.separatorSize);

    // The offset counts from the press, not from the last step: from the stop at about 979 pixels,
    // -900 would leave the edge near 79 and not at the minimum of 24.
    layout.drag(-900, 0);
    EXPECT_NEAR(left.edge(EdgeRight), minimum, 1e-5);
    layout.endDrag();
    EXPECT_TRUE(layout.dragPanes().empty());
}

TEST_F(DockLayoutTest, NoSeparatorInsideAPaneOrFarFromTwo) {
    Pane& left = add({0, 0, 0.5f, 1}, AreaLeft);
    add({0.5f, 0, 1, 1}, AreaCentre);
    layout.layoutClients();
    EXPECT_FALSE(layout.hitSeparator(100, 100));
    EXPECT_TRUE(layout.hitSeparator(gapRight(left), 100));
}

// The upper pane's bottom edge at 0.5 meets two lower panes. With both tops at 0.5 all three move
// together; with the right one at 0.6 the edge has no common line and the drag is refused with no
// panes collected.
TEST_F(DockLayoutTest, SeparatorWithMismatchedEndsIsNotDragged) {
    struct Case {
        float lowerRightTop;
        bool drags;
        size_t panes;
    };
    for (const Case& c : {Case{0.5f, true, 3}, Case{0.6f, false, 0}}) {
        layout = DockLayout();
        layout.metrics = {1000, 700};
        Pane& upper = add({0, 0, 1, 0.5f}, AreaCentre);
        add({0, 0.5f, 0.5f, 1}, AreaCentre);
        add({0.5f, c.lowerRightTop, 1, 1}, AreaCentre);
        // At x = 100 the neighbour below is the lower left pane, whose top matches in both cases,
        // so a separator is found even when it can't be dragged.
        const auto separator = layout.hitSeparator(100, gapBelow(upper));
        ASSERT_TRUE(separator);
        EXPECT_TRUE(separator->horizontal);
        EXPECT_EQ(layout.beginDrag(*separator), c.drags);
        EXPECT_EQ(layout.dragPanes().size(), c.panes);
    }
}

TEST_F(DockLayoutTest, ExchangeZoneHoldsThenSwapsPanesOfOneArea) {
    Pane& a = add({0, 0, 0.5f, 1}, AreaCentre);
    Pane& b = add({0.5f, 0, 1, 1}, AreaCentre);
    layout.layoutClients();
    const auto separator = layout.hitSeparator(gapRight(a), 300);
    ASSERT_TRUE(separator);
    ASSERT_TRUE(layout.beginDrag(*separator));

    // a's right edge is at 0.5 × 1003 = 501.5, so this offset brings it to 11.5. In the zone the
    // cursor announces the exchange while the fractions stay as they were at the press.
    DragStep step = layout.drag(-490, 0); // within 24 pixels of a's left edge
    EXPECT_EQ(step.cursor, DragCursor::SwapWE);
    expectFractions(a, {0, 0, 0.5f, 1});

    step = layout.drag(-200, 0); // outside the zone: an ordinary move
    EXPECT_EQ(step.cursor, DragCursor::SizeWE);
    EXPECT_LT(a.edge(EdgeRight), 0.5f);

    step = layout.drag(-505, 0); // past a's far edge
    // 501.5 - 505 is below a's left edge at 0. The panes change places at their original halves;
    // the move to about 0.3 in the step before leaves no trace.
    expectFractions(a, {0.5f, 0, 1, 1});
    expectFractions(b, {0, 0, 0.5f, 1});
    EXPECT_FALSE(step.ended);
    // The drag goes on after the exchange, with the press point shifted to the separator's new
    // place.
    EXPECT_TRUE(step.pressMoved);
    ASSERT_EQ(layout.dragPanes().size(), 2u);
    // The list now begins with b, the pane that has come to lie on the left.
    EXPECT_EQ(layout.dragPanes()[0], &b);
}

TEST_F(DockLayoutTest, ExchangeForwardWithTheLastPaneDoesNothing) {
    Pane& a = add({0, 0, 0.5f, 1}, AreaCentre);
    Pane& b = add({0.5f, 0, 1, 1}, AreaCentre);
    layout.layoutClients();
    ASSERT_TRUE(layout.beginDrag(*layout.hitSeparator(gapRight(a), 300)));
    // 501.5 + 600 passes b's far edge at 1003, but no pane of the area follows b, so both keep
    // their halves.
    layout.drag(600, 0);
    expectFractions(a, {0, 0, 0.5f, 1});
    expectFractions(b, {0.5f, 0, 1, 1});
}

TEST_F(DockLayoutTest, ReorderingWithinAnArea) {
    Pane& first = add({0, 0, 0.3f, 0.2f}, AreaLeft);
    Pane& second = add({0, 0.2f, 0.3f, 0.6f}, AreaLeft);
    Pane& third = add({0, 0.6f, 0.3f, 1}, AreaLeft);
    add({0.3f, 0, 1, 1}, AreaCentre);
    layout.layoutClients();

    EXPECT_FALSE(layout.canMove(first, DockLayout::Move::Up));
    EXPECT_FALSE(layout.canMove(first, DockLayout::Move::First));
    EXPECT_TRUE(layout.canMove(first, DockLayout::Move::Down));
    EXPECT_FALSE(layout.canMove(third, DockLayout::Move::Last));

    // A single step exchanges places, not heights: second takes the 0.2 slot and first the 0.4
    // slot.
    layout.movePane(second, DockLayout::Move::Up);
    expectFractions(second, {0, 0, 0.3f, 0.2f});
    expectFractions(first, {0, 0.2f, 0.3f, 0.6f});

    // A move to an end keeps the heights instead: third brings its 0.4 along, and second (0.2) and
    // first (0.4) slide down behind it.
    layout.movePane(third, DockLayout::Move::First);
    expectFractions(third, {0, 0, 0.3f, 0.4f});
    expectFractions(second, {0, 0.4f, 0.3f, 0.6f});
    expectFractions(first, {0, 0.6f, 0.3f, 1});

    layout.movePane(third, DockLayout::Move::Last);
    expectFractions(second, {0, 0, 0.3f, 0.2f});
    expectFractions(first, {0, 0.2f, 0.3f, 0.6f});
    expectFractions(third, {0, 0.6f, 0.3f, 1});
}

TEST_F(DockLayoutTest, GroupedPanesShareOnePlaceUnderATabStrip) {
    Pane& a = add({0, 0, 0.3f, 0.5f}, AreaLeft);
    Pane& b = add({0, 0.5f, 0.3f, 1}, AreaLeft);
    Pane& other = add({0, 0, 0.3f, 1}, AreaRight);
    add({0.3f, 0, 1, 1}, AreaCentre);
    layout.layoutClients();

    // Of the two grouped panes the one that joined last stays shown and takes over the whole
    // column, hence its top at 0 plus the strip of 20. A strip height of -1 means that the pane
    // has none.
    layout.setGroup(a, true);
    layout.setGroup(b, true);
    EXPECT_TRUE(b.shown());
    EXPECT_FALSE(a.shown());
    EXPECT_EQ(b.layout.group, GroupFlag);
    EXPECT_EQ(b.tabStripHeight, 20);
    EXPECT_EQ(a.tabStripHeight, -1);
    EXPECT_EQ(b.rect.y, 20);

    // Showing the hidden member gives it the place of the shown one.
    const Fractions place = b.fractions();
    layout.showPane(a);
    EXPECT_FALSE(b.shown());
    expectFractions(a, place);

    // Moving the shown member away leaves the other one visible in the old area.
    layout.setGroup(other, true);
    // The pane carries its group flag along, so it joins the right area's group and hides the
    // member shown there.
    layout.moveToArea(a, AreaRight);
    EXPECT_TRUE(b.shown());
    EXPECT_TRUE(a.shown());
    EXPECT_FALSE(other.shown());
    EXPECT_EQ(a.layout.area, AreaRight);

    layout.setGroup(a, false);
    EXPECT_EQ(a.layout.group, 0);
    EXPECT_EQ(a.tabStripHeight, -1);
    EXPECT_TRUE(other.shown()); // the group of the right area keeps one member shown
}

TEST_F(DockLayoutTest, TabStripIsAtMostHalfThePane) {
    layout.metrics.clientHeight = 60;
    Pane& pane = add({0, 0, 1, 1}, AreaCentre);
    // The flag is written straight into the layout, so a single pane already gets a tab strip in
    // the next pass.
    pane.layout.group = GroupFlag;
    layout.layoutClients();
    // The layout area is 60 + 5 - 24 = 41 high and the pane 41 - 5 = 36. Half of that is 18, less
    // than the usual 20, so the limit applies.
    EXPECT_EQ(pane.tabStripHeight, (60 + 5 - 24 - 5) / 2);
}

} // namespace
