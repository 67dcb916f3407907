/*
 * Runs the dock service with real panes, settings and menus. One test drags a separator, destroys
 * the whole window and builds it again to see that the rectangles come back from the settings
 * file; the other operates the items that the service appends to a pane's menu. The panes are
 * never handed to the service: constructing them after it is enough for its layout to place them,
 * so the order of declaration matters.
 */
#include "shell/DockService.h"

#include "InputDoubles.h"
#include "ShellFolders.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "media/Direct2DService.h"
#include "media/RenderTarget.h"
#include "platform/ui/HostWindow.h"
#include "platform/ui/Menu.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Window;

namespace {

// Counts the paint and move calls so that a test can tell whether a layout change reached the
// client.
class Pane : public WindowClient {
public:
    Pane(const char* section, const DefaultLayout& layout) : WindowClient(u"Pane", section, layout, 1) {}
    void procPaint() override { ++paints; }
    void procMove() override { ++moves; }
    void recreateClient() override {}
    int paints = 0;
    int moves = 0;
};

// In the order of the enabled flags in the menu test below: first, up, down, last.
constexpr const char16_t* MoveTexts[] = {u"先頭に移動", u"上に移動", u"下に移動", u"最後に移動"};

// The command id of the item with the text, searched through the submenus; 0 when there is none.
uint32_t idOf(PopupMenu& menu, const std::u16string& text) {
    // Only 64 ids from the first one are tried, so an item numbered beyond that would count as
    // missing.
    for (uint32_t id = RootMenu::FirstCommandId; id < RootMenu::FirstCommandId + 64; ++id) {
        const std::optional<std::u16string> found = menu.menu().itemText(id);
        if (found && *found == text)
            return id;
    }
    return 0;
}

constexpr DefaultLayout LeftDefaults{0, 0, 0.2f, 1, AreaLeft, true};
constexpr DefaultLayout CentreDefaults{0.2f, 0, 1, 1, AreaCentre, true};

// A main window of 1000 × 700 with a left and a centre pane, laid out from the settings in the data folder.
struct MainWindow {
    // The body runs once all members exist, so both panes take part in this pass. The metrics come
    // first because the pass calculates with them.
    MainWindow() {
        dock.layout.metrics = {1000, 700};
        dock.layout.layoutClients();
    }
    // Members are destroyed in reverse order: the panes go first, then the dock, and the settings
    // last.
    Setting::SettingService settings;
    ShellTest::Devices devices;
    WindowMouseService router{devices};
    Media::Direct2DService direct2d;
    Media::WindowPicture picture{1000, 700};
    Media::RenderTarget target{picture};
    DockService dock{nullptr, target};
    Pane left{"Window.left", LeftDefaults};
    Pane centre{"Window.centre", CentreDefaults};
};

TEST(DockService, PanesRebuiltFromTheWrittenSettingsKeepTheirRectangles) {
    ShellTest::DataFolders folders;
    Rect left, centre;
    {
        // The inner scope ends this window before the settings file is read and before the second
        // window is built.
        MainWindow window;
        DockLayout& layout = window.dock.layout;
        const Rect start = window.left.clientRect();
        EXPECT_EQ(start.x, 1);
        ASSERT_TRUE(layout.beginDrag(*layout.hitSeparator(start.x + start.width + 2, 100)));
        layout.drag(137, 0);
        layout.endDrag();
        left = window.left.clientRect();
        centre = window.centre.clientRect();
        // The pane grows by about the 137 pixels of the drag; the bound of 130 leaves room for
        // rounding.
        EXPECT_GT(left.width, start.width + 130);
        EXPECT_GT(window.left.moves, 0);
        EXPECT_GT(window.left.paints, 0);
    }
    // Read before the second window exists, so the section can only come from the first one.
    EXPECT_NE(folders.readData("zelto2.ini").find("[Window.left]"), std::string::npos);
    // Built with the same defaults, a left width of 0.2, so the dragged rectangles can only return
    // through the file.
    MainWindow again;
    EXPECT_EQ(again.left.clientRect(), left);
    EXPECT_EQ(again.centre.clientRect(), centre);
}

TEST(DockService, WindowItemsReorderAndGroupThePane) {
    TestSupport::ensureUiApplication();
    ShellTest::DataFolders folders;
    Setting::SettingService settings;
    ShellTest::Devices devices;
    WindowMouseService router{devices};
    Media::Direct2DService direct2d;
    Media::WindowPicture picture{1000, 700};
    Media::RenderTarget target{picture};
    // Declared before the two panes, which rely on an existing dock service.
    DockService dock{nullptr, target};
    dock.layout.metrics = {1000, 700};
    Pane upper{"Window.upper", {0, 0, 0.3f, 0.5f, AreaLeft, true}};
    Pane lower{"Window.lower", {0, 0.5f, 0.3f, 1, AreaLeft, true}};
    dock.layout.layoutClients();

    struct Case {
        Pane* pane;
        std::vector<bool> enabled; // first, up, down, last
    };
    // upper is the first of its area and can only go down; lower is the last and can only go up.
    for (const Case& c :
         {Case{&upper, {false, false, true, true}}, Case{&lower, {true, true, false, false}}}) {
        // A fresh menu for each pane, since idOf would otherwise find the items of the pane
        // before.
        PopupMenu menu;
        dock.appendWindowItems(*c.pane, menu);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(menu.menu().isItemEnabled(idOf(menu, MoveTexts[i])), c.enabled[i]) << i;
        EXPECT_FALSE(menu.menu().isItemChecked(idOf(menu, u"ウィンドウのグループ化")));
    }

    PopupMenu menu;
    dock.appendWindowItems(lower, menu);
    menu.runCommand(idOf(menu, u"上に移動")); // the two panes change places
    EXPECT_LT(lower.clientRect().y, upper.clientRect().y);
    // Taken from the menu filled before the move: its items still act on lower after the panes
    // have changed places.
    menu.runCommand(idOf(menu, u"ウィンドウのグループ化"));
    EXPECT_NE(lower.layout.group, 0);
}

} // namespace
