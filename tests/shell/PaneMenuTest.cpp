/*
 * Checks the menu with which a pane is moved, detached, docked, grouped or closed. The tests build
 * the menu for a pane, find an item by its text, run its command and then read the pane's layout.
 * A host double counts the layout requests and does the layout itself, and a test can remove it to
 * see the dock service work alone. The last test builds the tab menu, where the items act on two
 * different panes.
 */
#include "InputDoubles.h"
#include "ShellFolders.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "media/Direct2DService.h"
#include "media/RenderTarget.h"
#include "platform/ui/Menu.h"
#include "shell/DockService.h"
#include "shell/FloatingMenu.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace Window;

namespace {

class Pane : public WindowClient {
public:
    Pane(const char* section, const DefaultLayout& layout, uint32_t flags)
        : WindowClient(u"Pane", section, layout, flags) {}
    void procPaint() override {}
    // Counted because a pane's client is expected to be made anew whenever the pane changes
    // between docked and floating.
    void recreateClient() override { ++recreated; }
    int recreated = 0;
};

struct Host : PaneWindowHost {
    explicit Host(DockLayout& layout) : layout(layout) {}
    // Only counted, whereas the other request really lays the panes out, so tests can read the new
    // rectangles right after a command.
    void postLayoutRefresh() override { ++refreshes; }
    void updateLayout() override {
        ++layouts;
        layout.layoutClients();
    }
    DockLayout& layout;
    int refreshes = 0;
    int layouts = 0;
    // Offers the host to the dock service for as long as this object lives; resetting the
    // fixture's host withdraws it.
    System::Provider<PaneWindowHost> provider{*this};
};

// Tries the 64 ids from the first command id on and returns the first whose text is equal. A
// result of 0 means that the menu has no such item, so an item beyond that range would count as
// missing.
uint32_t idOf(PopupMenu& menu, const std::u16string& text) {
    for (uint32_t id = RootMenu::FirstCommandId; id < RootMenu::FirstCommandId + 64; ++id) {
        const std::optional<std::u16string> found = menu.menu().itemText(id);
        if (found && *found == text)
            return id;
    }
    return 0;
}

// Ordered by area number, since the test uses the area itself as the index.
constexpr const char16_t* AreaTexts[] = {u"左側エリア", u"右側エリア", u"上側エリア", u"下側エリア",
                                         u"中央エリア"};

// A main window of 1000 × 700 with a detachable left pane and a fixed centre pane.
class PaneMenuTest : public ::testing::Test {
protected:
    PaneMenuTest() {
        TestSupport::ensureUiApplication();
        // The size must be set before the layout, which turns the panes' fractions into pixels of
        // it.
        dock.layout.metrics = {1000, 700};
        dock.layout.layoutClients();
    }

    // Runs the item of the pane's window menu; false when the menu has no such item.
    bool run(Pane& pane, const std::u16string& text) {
        // A new menu for each call, so that its items fit the state the pane has now and not the
        // one before the last command.
        PopupMenu menu;
        dock.appendWindowItems(pane, menu);
        const uint32_t id = idOf(menu, text);
        if (id)
            menu.runCommand(id);
        return id != 0;
    }

    ShellTest::DataFolders folders;
    Setting::SettingService settings;
    ShellTest::Devices devices;
    WindowMouseService router{devices};
    Media::Direct2DService direct2d;
    Media::WindowPicture picture{1000, 700};
    Media::RenderTarget target{picture};
    DockService dock{nullptr, target};
    // Declared after the dock service because it refers to that service's layout, and optional so
    // that a test can take it away.
    std::optional<Host> host{std::in_place, dock.layout};
    // Takes the left fifth of the window, 200 of 1000 pixels, and has a flag set, which lets it be
    // detached. The centre pane takes the rest and has none.
    Pane left{"Window.left", {0, 0, 0.2f, 1, AreaLeft, true}, 1};
    Pane centre{"Window.centre", {0.2f, 0, 1, 1, AreaCentre, true}, 0};
};

TEST_F(PaneMenuTest, AreaItemsMarkTheCurrentAreaAndMoveThePane) {
    PopupMenu menu;
    dock.appendWindowItems(left, menu);
    for (int32_t area = 0; area < 5; ++area)
        EXPECT_EQ(menu.menu().isItemChecked(idOf(menu, AreaTexts[area])), area == AreaLeft) << area;
    EXPECT_TRUE(run(left, u"右側エリア"));
    EXPECT_EQ(left.layout.area, AreaRight);
}

TEST_F(PaneMenuTest, OnlyPanesWithFlagsCanBeDetached) {
    EXPECT_FALSE(run(centre, u"ウィンドウを分離"));
    EXPECT_EQ(centre.layout.floating, 0);
    // Taken while the pane is still docked, as the floating window has to begin with this place
    // and size.
    const Rect rect = left.clientRect();
    EXPECT_TRUE(run(left, u"ウィンドウを分離"));
    EXPECT_EQ(left.layout.floating, 1);
    EXPECT_EQ(left.layout.x, rect.x);
    EXPECT_EQ(left.layout.w, rect.width);
    EXPECT_EQ(left.layout.h, rect.height);
    EXPECT_EQ(left.recreated, 1);
    EXPECT_EQ(host->refreshes, 1);
}

TEST_F(PaneMenuTest, WithoutAWindowServiceNoPaneFloats) {
    host.reset();
    EXPECT_FALSE(run(left, u"ウィンドウを分離"));
    EXPECT_EQ(left.layout.floating, 0);
    EXPECT_TRUE(run(left, u"ウィンドウを閉じる")); // the dock service lays out by itself
    EXPECT_TRUE(left.hidden());
    EXPECT_EQ(left.clientRect(), WindowClient::kHiddenRect);
}

TEST_F(PaneMenuTest, FloatingPaneOffersOnlyDockingBackAndClosing) {
    ASSERT_TRUE(run(left, u"ウィンドウを分離"));
    // One text for each group of docked items: the areas, the order, detaching and grouping.
    for (const char16_t* text : {u"左側エリア", u"上に移動", u"ウィンドウを分離", u"ウィンドウのグループ化"})
        EXPECT_FALSE(run(left, text));
    EXPECT_TRUE(run(left, u"ウィンドウを統合"));
    EXPECT_EQ(left.layout.floating, 0);
    // Once for detaching and once for docking back, and the refreshes below count the same two
    // steps.
    EXPECT_EQ(left.recreated, 2);
    EXPECT_EQ(host->refreshes, 2);
    EXPECT_TRUE(dock.layout.isDocked(*dock.paneOf(left)));
}

TEST_F(PaneMenuTest, ClosingHidesAShownPaneAndShowsAHiddenOne) {
    EXPECT_TRUE(run(centre, u"ウィンドウを閉じる"));
    EXPECT_TRUE(centre.hidden());
    EXPECT_EQ(centre.clientRect(), WindowClient::kHiddenRect);
    // The same item is used both ways, so its second run must bring the pane back with a real
    // width. Each run asks the host for one layout.
    EXPECT_TRUE(run(centre, u"ウィンドウを閉じる"));
    EXPECT_FALSE(centre.hidden());
    EXPECT_GT(centre.clientRect().width, 0);
    EXPECT_EQ(host->layouts, 2);
}

TEST_F(PaneMenuTest, TabMenuActsOnTheMemberAndOrdersTheStripPane) {
    // Shares the left area with the other pane, which is cut to the upper half below. With two
    // panes there, the order items have something to move past.
    Pane lower{"Window.lower", {0, 0.5f, 0.2f, 1, AreaLeft, true}, 1};
    left.layout.bottom = 0.5f;
    dock.layout.layoutClients();
    PopupMenu menu;
    // The member is the centre pane and the strip belongs to the left one. Area, detaching and
    // grouping follow the member, while the move items follow the strip pane.
    PaneMenu::appendTabMenu(dock, centre, left, menu);
    EXPECT_TRUE(menu.menu().isItemChecked(idOf(menu, u"中央エリア")));
    EXPECT_EQ(idOf(menu, u"ウィンドウを分離"), 0u);                   // the centre pane has no flags
    EXPECT_FALSE(menu.menu().isItemEnabled(idOf(menu, u"上に移動"))); // the strip pane is first
    EXPECT_TRUE(menu.menu().isItemEnabled(idOf(menu, u"最後に移動")));
    menu.runCommand(idOf(menu, u"ウィンドウのグループ化"));
    EXPECT_TRUE(centre.layout.group != 0);
    EXPECT_EQ(left.layout.group, 0);
}

} // namespace
