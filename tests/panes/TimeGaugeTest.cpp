/*
 * Checks the ruler above the object area: what it paints, where presses and the wheel go, and what
 * its menu does. The painting tests set the cursor, zoom or selected range, paint, and read single
 * pixels back by window position. The input tests send window messages and look at who received
 * them. The selected range lives in the scene as a first and a last frame, -1 meaning none, and
 * the gauge repaints when a change is announced to the range listeners.
 */
#include "TimelinePaneFixture.h"
#include "controls/WindowMenu.h"
#include "panes/TimeGaugeControl.h"
#include "platform/ui/Menu.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace TestSupport;
using Component::EditComponent;

// The ruler is 330 x 20 from (60, 0): at the zoom 10000 frame f sits at x = 60 + f, a tick every 10 frames
// reaching from y 15 (from y 10 every 100 frames) down, the lower half from y 11.
class TimeGaugeTest : public TimelinePaneTest {
protected:
    void SetUp() override {
        TimelinePaneTest::SetUp();
        makePane();
        scene().lastFrame = 1000;
    }

    struct Probe {
        uint32_t x, y;
        uint32_t colour;
        const char* what;
    };
    void expectPixels(std::initializer_list<Probe> probes) {
        for (const Probe& probe : probes)
            expectColour(pixel(probe.x, probe.y), rgb(probe.colour), probe.what);
    }
};

// Each part has a colour of its own, so a wrong pixel also tells what was painted there instead.
constexpr uint32_t kBackground = 0x000000, kBorder = 0xc0c0c0, kLayerHeader = 0x404040, kOutside = 0x000080,
                   kSelect = 0x00ffff, kCursor = 0x800000, kWideCursor = 0x008000, kLayer = 0x102030;

// The third argument of scrollTo is the cursor frame: 45 puts the line at x 105. At y 12 only the
// long ticks show, so frame 100 at x 160 has one and frame 110 at x 170 does not.
TEST_F(TimeGaugeTest, RulerTicksAndANarrowCursor) {
    pane->scrollTo(0, 0, 45);
    pane->procPaint();
    expectPixels({{65, 17, kBackground, "between ticks"},
                  {70, 17, kBorder, "minor tick"},
                  {70, 13, kBackground, "above a minor tick"},
                  {160, 12, kBorder, "major tick"},
                  {170, 12, kBackground, "above the next minor tick"},
                  {105, 18, kCursor, "cursor line"},
                  {104, 18, kBackground, "left of the cursor line"},
                  {50, 70, kLayerHeader, "layer header row right of its name"},
                  {200, 65, kLayer, "object area row"}});
}

// Both ends of the range are included: 20 to 29 covers x 80 up to 90, so 85 is inside while 75 and
// 95 are not. Without a range the lower half is plain background, not the outside colour.
TEST_F(TimeGaugeTest, FrameSelectionFillsTheLowerHalf) {
    pane->procPaint();
    expectPixels({{75, 12, kBackground, "no selection"}});
    scene().selectionFirst = 20;
    scene().selectionLast = 29;
    pane->timeGauge().procPaint();
    expectPixels({{75, 12, kOutside, "outside the selection"},
                  {85, 12, kSelect, "selected frames"},
                  {95, 12, kOutside, "past the last selected frame"},
                  {85, 10, kBackground, "upper half"}});
}

// Ten times the zoom makes a frame 10 pixels wide. The cursor then fills its whole frame, in a
// different colour from the thin line, and the tick of frame 4 stands at 60 + 40.
TEST_F(TimeGaugeTest, WideCursorAndATickOnEveryFrame) {
    pane->applySceneZoom(Edit::FrameZoom{100000, {}});
    pane->scrollTo(0, 0, 3);
    pane->procPaint();
    expectPixels({{95, 18, kWideCursor, "cursor frame 3 from x 90 to 100"},
                  {100, 17, kBorder, "tick of frame 4"},
                  {75, 17, kBackground, "between frames 1 and 2"}});
}

// First of all procPaint has to return. The ticks then stand one frame, or 10 pixels, apart: frame
// 1 at x 70 and nothing at 75.
TEST_F(TimeGaugeTest, SmallDisplayScaleAtTheLargestZoomStillEnds) {
    settings->system.highDpiScale = 0.5f;
    pane->applySceneZoom(Edit::FrameZoom{100000, {}});
    pane->procPaint();
    expectPixels({{70, 17, kBorder, "one frame per tick"}, {75, 17, kBackground, "between ticks"}});
}

// The object area as the bars will give it: records what reaches it.
class AreaDouble : public Window::WindowMouse {
public:
    // The base gets the address of area before that member is initialised, so its constructor may
    // keep the pointer but must not read through it.
    AreaDouble(Platform::Ui::HostWindow* window) : WindowMouse(window, &area, 150) {}
    void onLButtonDown(int32_t x, int32_t y) override {
        pressed = true;
        calls.push_back("left " + std::to_string(x) + "," + std::to_string(y));
    }
    void onRButtonDown(int32_t x, int32_t y) override {
        pressed = true;
        calls.push_back("right " + std::to_string(x) + "," + std::to_string(y));
    }
    // The right button's release has no handler here, which is why that step below expects no
    // calls.
    void onLButtonUp(int32_t x, int32_t y) override {
        calls.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    }
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override {
        calls.push_back("wheel " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(delta));
    }

    Window::Rect area{60, 20, 330, 90};
    std::vector<std::string> calls;
};

TEST_F(TimeGaugeTest, PressesAndTheWheelGoToTheObjectArea) {
    EXPECT_EQ(pane->timeGauge().objectArea, static_cast<Window::WindowMouse*>(&pane->objectArea()));
    AreaDouble area(&window);
    pane->timeGauge().objectArea = &area;
    struct Step {
        MessageKind kind;
        int32_t x, y, wheel;
        std::vector<std::string> calls;
        bool areaPressed;
    };
    // The steps run in order on one router, each release ending the press before it. The area
    // starts at (60, 20), so window position (100, 5) arrives as (40, -15): positions on the ruler
    // have a negative y there.
    for (const Step& step : {Step{MessageKind::LButtonDown, 100, 5, 0, {"left 40,-15"}, true},
                             Step{MessageKind::LButtonUp, 100, 5, 0, {"up 40,-15"}, false},
                             Step{MessageKind::RButtonDown, 150, 8, 0, {"right 90,-12"}, true},
                             Step{MessageKind::RButtonUp, 150, 8, 0, {}, false},
                             Step{MessageKind::MouseWheel, 100, 5, 120, {"wheel 40,-15,120"}, false}}) {
        area.calls.clear();
        send(step.kind, step.x, step.y, step.wheel);
        EXPECT_EQ(area.calls, step.calls) << int(step.kind);
        EXPECT_EQ(router.pressTarget == &area, step.areaPressed) << int(step.kind);
    }
}

// A null objectArea is allowed: the press then stays with the gauge, and the release at the end
// finishes it.
TEST_F(TimeGaugeTest, NothingIsForwardedWithoutAnObjectArea) {
    pane->timeGauge().objectArea = nullptr;
    send(MessageKind::LButtonDown, 100, 5);
    send(MessageKind::MouseWheel, 100, 5, 120);
    EXPECT_EQ(router.pressTarget, &pane->timeGauge());
    send(MessageKind::LButtonUp, 100, 5);
}

// Answers the context menu with a command and keeps whether its first item was enabled.
class MenuAnswer {
public:
    // setRunner is static and the lambda captures this, so the object must outlive any menu opened
    // meanwhile. The answer is returned even if its item is disabled.
    explicit MenuAnswer(uint32_t answer) {
        Platform::Ui::Menu::setRunner([this, answer](Platform::Ui::Menu& menu, int, int) {
            firstEnabled = menu.isItemEnabled(Window::RootMenu::FirstCommandId);
            for (int i = 0; i < menu.itemCount(); ++i)
                texts.push_back(menu.textAt(i));
            return answer;
        });
    }
    // Takes the runner away, or the next menu would call into a destroyed object.
    ~MenuAnswer() { Platform::Ui::Menu::setRunner({}); }

    bool firstEnabled = false;
    std::vector<std::u16string> texts;
};

// Listeners are told just when there was something to clear. The last row has a first frame but no
// last: the item is disabled, yet the runner answers with it all the same, and the half range is
// still reset and announced once.
TEST_F(TimeGaugeTest, ContextMenuClearsTheFrameSelection) {
    std::vector<std::pair<int, int>> selections;
    events->selectionRangeListeners.add(this,
                                        [&](int start, int end) { selections.emplace_back(start, end); });
    struct Case {
        int32_t first, last;
        bool enabled;
        size_t notified;
    };
    for (Case c : {Case{-1, -1, false, 0}, Case{20, 29, true, 1}, Case{20, -1, false, 1}}) {
        scene().selectionFirst = c.first;
        scene().selectionLast = c.last;
        selections.clear();
        MenuAnswer answer(Window::RootMenu::FirstCommandId);
        send(MessageKind::ContextMenu, 100, 5);
        ASSERT_GE(answer.texts.size(), 4u);
        EXPECT_EQ(answer.texts[0], u"フレーム範囲選択を解除");
        EXPECT_EQ(answer.texts[2], u"グリッド(BPM)の表示") << "the options follow a separator";
        EXPECT_EQ(answer.firstEnabled, c.enabled) << c.first << " " << c.last;
        EXPECT_EQ(scene().selectionFirst, -1);
        EXPECT_EQ(scene().selectionLast, -1);
        EXPECT_EQ(selections.size(), c.notified) << c.first << " " << c.last;
        if (c.notified) {
            EXPECT_EQ(selections.back(), std::make_pair(-1, -1));
        }
    }
}

// The edit menu and the player bar only store the range and announce it; the gauge shows it without a
// cursor move, and a range cleared from the gauge's own menu goes at once too.
TEST_F(TimeGaugeTest, AnAnnouncedFrameRangeShowsAtOnce) {
    // Paints the state without a range first. Nothing below calls procPaint, so the later pixels
    // come from the gauge's own response to the announcement.
    pane->procPaint();
    scene().selectionFirst = 20;
    scene().selectionLast = 29;
    events->selectionRangeListeners.notify(20, 29);
    expectPixels({{75, 12, kOutside, "outside the range"}, {85, 12, kSelect, "in the range"}});
    MenuAnswer answer(Window::RootMenu::FirstCommandId); // "フレーム範囲選択を解除"
    send(MessageKind::ContextMenu, 100, 5);
    expectPixels({{75, 12, kBackground, "no range left"}, {85, 12, kBackground, "no range left"}});
}

} // namespace
