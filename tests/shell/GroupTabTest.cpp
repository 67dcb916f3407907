/*
 * Exercises the tab strip of grouped dock panes, first by direct calls on a GroupTabStrip and at
 * the end through a GroupTabControl fed with window messages. The strip works on the same pane
 * objects as the DockLayout, so a new tab order or a newly shown pane can be read back from the
 * panes themselves. Calls build on each other: rebuildMembers takes over the group numbers,
 * pointerMove sets the place that leftPress acts on, a press on the shown tab has to come before
 * drag, and captureLost ends the drag.
 */
#include "shell/GroupTab.h"

#include "InputDoubles.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Window;

namespace {

// Holds the layout that DockPane's constructor takes. It is a base placed before DockPane because
// bases are constructed in declaration order; as a member of Pane it would not exist yet when
// DockPane receives it.
struct StoredLayout {
    WindowClient::Layout stored{0, 0, 1, 1, AreaCentre, 0};
};

struct Pane : StoredLayout, DockPane {
    Pane() : DockPane(stored) {}
};

constexpr int32_t Width = 300;

// Three panes grouped in the left area in docked order, a fourth docked on the right; the strip above the
// group is 300 pixels wide.
class GroupTabTest : public ::testing::Test {
protected:
    // Docking and layout come before grouping. The group numbers are then overwritten with 1, 2,
    // 3, so the tests do not depend on the numbers setGroup hands out.
    GroupTabTest() {
        layout.metrics.clientWidth = 1000;
        layout.metrics.clientHeight = 700;
        for (int i = 0; i < 4; ++i) {
            panes.push_back(std::make_unique<Pane>());
            Pane& pane = *panes.back();
            // The left share is 0.3 of the client width of 1000, which is the 300 of Width. The
            // fourth pane starts at the same fraction, so the two areas meet.
            pane.setFractions(i < 3 ? Fractions{0, 0, 0.3f, 1} : Fractions{0.3f, 0, 1, 1});
            pane.layout.area = i < 3 ? AreaLeft : AreaRight;
            layout.addDocked(pane);
        }
        layout.layoutClients();
        for (int i = 0; i < 3; ++i)
            layout.setGroup(*panes[i], true);
        // Tab order first, second, third; the first is the one shown.
        for (int i = 0; i < 3; ++i)
            panes[i]->layout.group = i + 1;
        layout.showPane(*panes[0]);
        // The strip is created from one pane of the group and finds the others itself in
        // rebuildMembers, so any of the three would lead to the same area.
        strip = std::make_unique<GroupTabStrip>(layout, *panes[0]);
        strip->rebuildMembers();
    }

    DockPane* pane(int i) const { return panes[i].get(); }

    DockLayout layout;
    // Each pane has its own allocation, so the addresses given to the layout stay valid while the
    // vector grows.
    std::vector<std::unique_ptr<Pane>> panes;
    // Declared last and so destroyed first, while the layout and the panes it refers to still
    // exist.
    std::unique_ptr<GroupTabStrip> strip;
};

// Order goes by group number and not by docking: 7, 30, 10010 gives the third, first and second
// pane. Gaps are closed by writing 1, 2, 3 back into the panes.
TEST_F(GroupTabTest, MembersAreTheAreasGroupedPanesInGroupOrderRenumbered) {
    pane(0)->layout.group = 30;
    pane(1)->layout.group = 10010;
    pane(2)->layout.group = 7;
    strip->rebuildMembers();
    EXPECT_EQ(strip->members(), (std::vector<DockPane*>{pane(2), pane(0), pane(1)}));
    EXPECT_EQ(pane(2)->layout.group, 1);
    EXPECT_EQ(pane(0)->layout.group, 2);
    EXPECT_EQ(pane(1)->layout.group, 3);
    // The pane in the right area was never grouped; its 0 shows that renumbering leaves other
    // areas alone.
    EXPECT_EQ(pane(3)->layout.group, 0);
}

// Tab i runs from i * width / 3 to (i + 1) * width / 3, so neighbours share an edge and the last
// tab takes the remainder. Width 100 gives edges 0, 33, 66, 100; width 2 gives 0, 0, 1, 2, which
// leaves the first tab empty.
TEST_F(GroupTabTest, TabsShareTheWidthByIntegerDivision) {
    struct Case {
        int32_t width;
        std::vector<std::pair<int32_t, int32_t>> spans;
    };
    for (const Case& c : {Case{300, {{0, 100}, {100, 200}, {200, 300}}},
                          Case{100, {{0, 33}, {33, 66}, {66, 100}}}, Case{2, {{0, 0}, {0, 1}, {1, 2}}}}) {
        const std::vector<GroupTabSpan> tabs = strip->tabs(c.width);
        // The loop below indexes the three expected spans by tab, so a wrong count has to stop the
        // test here.
        ASSERT_EQ(tabs.size(), 3u);
        for (size_t i = 0; i < tabs.size(); ++i) {
            EXPECT_EQ(tabs[i].pane, pane(static_cast<int>(i)));
            EXPECT_EQ(std::make_pair(tabs[i].left, tabs[i].right), c.spans[i]) << c.width << " tab " << i;
        }
    }
}

// The index is x * count / width, held between 0 and count - 1; no members or no width gives -1.
// In the last case 2000000000 * 7 does not fit 32 bits, so the product needs a wider type to
// arrive at 6.
TEST(GroupTab, IndexUnderThePointerIsClampedToTheMembers) {
    struct Case {
        int32_t x, width, count, index;
    };
    for (const Case& c :
         {Case{0, 300, 3, 0}, Case{99, 300, 3, 0}, Case{100, 300, 3, 1}, Case{150, 300, 3, 1},
          Case{299, 300, 3, 2}, Case{300, 300, 3, 2}, Case{5000, 300, 3, 2}, Case{-40, 300, 3, 0},
          Case{10, 300, 0, -1}, Case{10, 0, 3, -1}, Case{2000000000, 2100000000, 7, 6}}) {
        EXPECT_EQ(GroupTabStrip::indexAt(c.x, c.width, c.count), c.index)
            << c.x << " " << c.width << " " << c.count;
    }
}

// The steps run on one strip, so each expected repaint depends on the step before: 90 is still on
// the first tab after 10, while 250 after leaving counts as a change from none.
TEST_F(GroupTabTest, HoverChangesOnlyWhenTheTabChanges) {
    struct Step {
        int32_t x; // -1: the pointer leaves
        bool repaint;
        int hovered; // -1: none
    };
    for (const Step& s : {Step{10, true, 0}, Step{90, false, 0}, Step{120, true, 1}, Step{299, true, 2},
                          Step{-1, true, -1}, Step{250, true, 2}}) {
        const bool repaint = s.x < 0 ? strip->pointerLeave() : strip->pointerMove(s.x, Width);
        EXPECT_EQ(repaint, s.repaint) << s.x;
        EXPECT_EQ(strip->hovered(), s.hovered < 0 ? nullptr : pane(s.hovered)) << s.x;
    }
}

TEST_F(GroupTabTest, PressOnAHiddenTabShowsItInPlaceOfTheShownOne) {
    // 250 * 3 / 300 is 2, the third tab, which is hidden at this point.
    strip->pointerMove(250, Width);
    EXPECT_EQ(strip->leftPress(Width), GroupTabStrip::Press::Shown);
    EXPECT_TRUE(pane(2)->shown());
    EXPECT_FALSE(pane(0)->shown());
    EXPECT_FALSE(pane(1)->shown());
    EXPECT_FALSE(strip->dragging());
}

// Leaving clears the hovered tab but keeps the last x, so the press at 150 still finds the middle
// tab.
TEST_F(GroupTabTest, PressAfterTheHoverLeftUsesTheLastPointerPlace) {
    EXPECT_EQ(strip->leftPress(Width), GroupTabStrip::Press::Nothing); // the pointer was never over it
    strip->pointerMove(150, Width);
    strip->pointerLeave();
    EXPECT_EQ(strip->leftPress(Width), GroupTabStrip::Press::Shown);
    EXPECT_TRUE(pane(1)->shown());
}

// The drag compares the tab under the pointer with the dragged pane's current place. At 80 both
// are 0 and nothing moves; at 150 the pointer is over index 1 and the two tabs change places,
// after which the same x is its own tab again.
TEST_F(GroupTabTest, DraggingTheShownTabExchangesTheTabOrder) {
    strip->pointerMove(20, Width);
    EXPECT_EQ(strip->leftPress(Width), GroupTabStrip::Press::DragStarted);
    EXPECT_TRUE(strip->dragging());
    EXPECT_FALSE(strip->drag(80, Width)); // still over its own tab
    EXPECT_TRUE(strip->drag(150, Width));
    EXPECT_EQ(strip->members(), (std::vector<DockPane*>{pane(1), pane(0), pane(2)}));
    EXPECT_EQ(pane(0)->layout.group, 2);
    EXPECT_EQ(pane(1)->layout.group, 1);
    EXPECT_FALSE(strip->drag(150, Width)); // the dragged tab is the middle one now
    EXPECT_TRUE(strip->drag(290, Width));
    EXPECT_EQ(strip->members(), (std::vector<DockPane*>{pane(1), pane(2), pane(0)}));
    EXPECT_TRUE(pane(0)->shown());

    strip->captureLost();
    EXPECT_FALSE(strip->dragging());
    // Without a drag the call reports no change, and the order reached before the capture was lost
    // stays.
    EXPECT_FALSE(strip->drag(0, Width));
    EXPECT_EQ(strip->members().back(), pane(0));
}

TEST_F(GroupTabTest, LooksFollowShownHoveredAndDraggedMembers) {
    struct Look {
        std::optional<BrushSlot> fill;
        BrushSlot text;
        BrushSlot outline;
        int32_t width;
    };
    const Look shown{BrushSlot::GroupingSelect, BrushSlot::Text, BrushSlot::WindowBorder, 1};
    const Look plain{std::nullopt, BrushSlot::TextDisable, BrushSlot::WindowBorder, 1};
    const Look lit{BrushSlot::GroupingHover, BrushSlot::TextDisable, BrushSlot::WindowBorder, 1};
    // Differs from the shown look only in its outline, which is focus coloured and two pixels
    // wide.
    const Look dragged{BrushSlot::GroupingSelect, BrushSlot::Text, BrushSlot::BorderFocus, 2};
    // The caller passes its own line, because a failure inside the lambda would otherwise name the
    // same line for each call. The ASSERT leaves only the lambda, not the test.
    auto expectLooks = [this](const std::vector<Look>& expected, int line) {
        const std::vector<GroupTabLook> looks = strip->looks(Width);
        ASSERT_EQ(looks.size(), expected.size());
        for (size_t i = 0; i < looks.size(); ++i) {
            EXPECT_EQ(looks[i].fill, expected[i].fill) << "line " << line << " tab " << i;
            EXPECT_EQ(looks[i].text, expected[i].text) << "line " << line << " tab " << i;
            EXPECT_EQ(looks[i].outline, expected[i].outline) << "line " << line << " tab " << i;
            EXPECT_EQ(looks[i].outlineWidth, expected[i].width) << "line " << line << " tab " << i;
        }
    };
    expectLooks({shown, plain, plain}, __LINE__);
    strip->pointerMove(150, Width);
    expectLooks({shown, lit, plain}, __LINE__);
    strip->pointerMove(50, Width); // hovering the shown tab lights nothing more
    expectLooks({shown, plain, plain}, __LINE__);
    strip->leftPress(Width);
    expectLooks({dragged, plain, plain}, __LINE__);
    // One drag may cross several tabs: the pane goes from the first place straight to the last,
    // and its dragged look goes with it.
    strip->drag(250, Width);
    expectLooks({plain, plain, dragged}, __LINE__);
    strip->captureLost();
    expectLooks({plain, plain, shown}, __LINE__);
}

// The strip over the group's pane, routed by the main window's router: the edge case of a 300 pixel strip
// whose shown first tab is dragged to 150 pixels.
TEST_F(GroupTabTest, RoutedPressAndDragReorderTheTabs) {
    using Platform::Ui::MessageKind;
    ShellTest::Devices devices;
    WindowMouseService router{devices};
    ShellTest::HostWindow window{router};
    int repaints = 0;
    GroupTabControl control{&window, layout, *panes[0], [&repaints] { ++repaints; }};
    // The control has a strip of its own, separate from the fixture's, so its members must be
    // collected as well.
    control.strip.rebuildMembers();
    // The rectangle is the pane's and 20 the strip's height: the strip lies directly above, at y
    // 120 - 20 = 100.
    control.place({50, 120, Width, 400}, 20);
    EXPECT_EQ(control.rect(), (Rect{50, 100, 300, 20}));

    // Window x 60 less the strip's left edge of 50 is 10, on the first tab.
    window.send(MessageKind::MouseMove, 60, 110);
    EXPECT_EQ(control.strip.hovered(), pane(0));
    window.send(MessageKind::LButtonDown, 60, 110);
    EXPECT_TRUE(control.strip.dragging());
    EXPECT_EQ(router.cursor.asked, Cursor::ScrollWE);
    window.send(MessageKind::MouseMove, 50 + 150, 112);
    EXPECT_EQ(control.strip.members(), (std::vector<DockPane*>{pane(1), pane(0), pane(2)}));
    window.send(MessageKind::LButtonUp, 50 + 150, 112);
    EXPECT_FALSE(control.strip.dragging());
    EXPECT_EQ(router.cursor.asked, router.cursor.defaultCursor);
    // Only a lower bound, so additional repaints do not fail the test.
    EXPECT_GT(repaints, 2);

    // A press on a hidden member's tab shows it; no drag starts.
    window.send(MessageKind::MouseMove, 50 + 10, 110);
    // After the reordering the first place belongs to the second pane, which is hidden, so this x
    // now hits another pane than the first press did.
    window.send(MessageKind::LButtonDown, 50 + 10, 110);
    EXPECT_TRUE(pane(1)->shown());
    EXPECT_FALSE(pane(0)->shown());
    EXPECT_FALSE(control.strip.dragging());
    window.send(MessageKind::LButtonUp, 50 + 10, 110);
}

} // namespace
