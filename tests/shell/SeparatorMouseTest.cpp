/*
 * Sends mouse and key messages through a host window and its router to the separator between two
 * docked panes. The tests read the results from the layout, the router's cursor and drag state,
 * and a count of repaints. They cover hovering, a whole drag and a press that misses. The last two
 * attach shortcuts to the same router and check who gets a key during a drag or while a control
 * has the focus.
 */
#include "shell/SeparatorMouse.h"

#include "InputDoubles.h"
#include "shell/ShortcutService.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Window;
using Platform::Ui::MessageKind;

namespace {

// A base of its own, listed before the dock pane, so that the layout already exists when the dock
// pane's constructor is given it. As a plain member it would be constructed after that base.
struct StoredLayout {
    WindowClient::Layout stored{0, 0, 1, 1, AreaCentre, 0};
};

struct Pane : StoredLayout, DockPane {
    Pane(Fractions fractions, int32_t area) : DockPane(stored) {
        setFractions(fractions);
        layout.area = area;
    }
};

// A main window of 1000 × 700 with two panes side by side: the separator's gap starts at x = 497.
class SeparatorMouseTest : public testing::Test {
protected:
    SeparatorMouseTest() {
        layout.metrics = {1000, 700};
        layout.addDocked(left);
        layout.addDocked(right);
        layout.layoutClients();
        // Counts the requests instead of drawing, so a test can tell at which steps of a drag the
        // separators are repainted.
        separators.repaintSeparators = [this] { ++repaints; };
    }

    ShellTest::Devices devices;
    WindowMouseService router{devices};
    ShellTest::HostWindow window{router};
    Rect client{0, 0, 1000, 700};
    DockLayout layout;
    Pane left{{0, 0, 0.5f, 1}, AreaLeft};
    Pane right{{0.5f, 0, 1, 1}, AreaCentre};
    SeparatorMouse separators{layout, &window, &client};
    int repaints = 0;
};

TEST_F(SeparatorMouseTest, HoverShowsTheResizeCursorOnlyOnASeparator) {
    // The gap starts at 497, so 499 lies on the separator.
    window.send(MessageKind::MouseMove, 499, 300);
    EXPECT_EQ(router.cursor.asked, Cursor::SizeWE);
}

TEST_F(SeparatorMouseTest, PressDragAndReleaseMoveTheSeparator) {
    const int32_t before = left.rect.width;
    window.send(MessageKind::LButtonDown, 499, 300);
    EXPECT_EQ(layout.dragPanes().size(), 2u);
    EXPECT_EQ(repaints, 1);
    // Moves by 50 across and 10 down. Only the way across counts for an upright separator, so the
    // left pane grows by 50.
    window.send(MessageKind::MouseMove, 549, 310);
    EXPECT_EQ(left.rect.width, before + 50);
    EXPECT_EQ(router.cursor.asked, Cursor::SizeWE);
    window.send(MessageKind::LButtonUp, 549, 310);
    EXPECT_TRUE(layout.dragPanes().empty());
    // One repaint for the press and one for the release; the move between them asked for none.
    EXPECT_EQ(repaints, 2);
}

TEST_F(SeparatorMouseTest, APressOffTheSeparatorsStartsNothing) {
    window.send(MessageKind::LButtonDown, 200, 300);
    EXPECT_TRUE(layout.dragPanes().empty());
    EXPECT_FALSE(router.dragging);
}

TEST_F(SeparatorMouseTest, AShortcutDropsTheDragAndRunsWhenNothingRecords) {
    ShortcutService shortcuts;
    int runs = 0;
    shortcuts.registerShortcut(
        u"undo", KeyCode::Undo, [&] { ++runs; }, nullptr, 0);
    shortcuts.attach(router);
    window.send(MessageKind::LButtonDown, 499, 300);
    // The drag must really be on, or the checks after the key would hold without anything having
    // been dropped.
    ASSERT_TRUE(router.dragging);
    // The held key is set on the device double, because the key message itself carries only the
    // letter.
    devices.held = {0x11}; // Ctrl
    EXPECT_TRUE(window.send(MessageKind::KeyDown, 0, 0, 'Z'));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(router.dragging);
    EXPECT_FALSE(separators.pressed);
    EXPECT_EQ(router.cursor.asked, router.cursor.defaultCursor);
}

// A control with the keyboard focus that handles no key.
class Field : public WindowMouse {
public:
    Field(HostWindow* window, Rect* rect) : WindowMouse(window, rect, 5) {}
};

TEST_F(SeparatorMouseTest, AFocusedControlKeepsTheKeysItDoesNotHandle) {
    ShortcutService shortcuts;
    int runs = 0;
    shortcuts.registerShortcut(
        u"play", ' ', [&] { ++runs; }, nullptr, 0);
    shortcuts.attach(router);
    Rect fieldRect{10, 10, 100, 20};
    Field field(&window, &fieldRect);
    // With the focus here, a key without a modifier stays with the control, even though the
    // control does nothing with it.
    router.takeFocus(field);
    window.send(MessageKind::KeyDown, 0, 0, ' ');
    EXPECT_EQ(runs, 0);
    // Sending the same key again without a focus shows that the shortcut itself works and that
    // only the focus had held it back.
    router.setFocusTarget(nullptr);
    window.send(MessageKind::KeyDown, 0, 0, ' ');
    EXPECT_EQ(runs, 1);
}

} // namespace
