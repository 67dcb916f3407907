/*
 * Checks the zoom gauge from its step table up to its painted cells and its tip. The tests send
 * pointer and wheel input through the pane, and the gauge answers by calling onChange, whose
 * requests are collected in a list and compared. The handler only records, so a test that needs
 * another zoom writes gauge.zoom itself.
 */
#include "controls/ZoomGauge.h"

#include "PaneFixture.h"
#include "controls/ToolTips.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Control::ZoomGaugeControl;

// Steps count along a fixed table of zooms and stop at its ends, 20 and 100000, so 100 steps up
// from 50 give 100000. A zoom that is not in the table, such as 12345, gives the lowest entry
// whatever the step, even for a step of 0.
TEST(FrameZoomStep, MovesAlongTheTableAndHoldsToItsEnds) {
    struct Case {
        int32_t zoom, n, result;
    };
    for (Case c : {Case{10000, 1, 15000}, Case{10000, -1, 7500}, Case{20, -1, 20}, Case{100000, 1, 100000},
                   Case{12345, 1, 20}, Case{12345, 0, 20}, Case{50, 100, 100000}, Case{75000, -30, 20}}) {
        Edit::FrameZoom zoom;
        zoom.value = c.zoom;
        EXPECT_EQ(Edit::FrameZoom::step(zoom, c.n).value, c.result) << c.zoom << " " << c.n;
    }
}

TEST(FrameZoomStep, KeepsTheCheckingFunction) {
    int calls = 0;
    Edit::FrameZoom zoom;
    zoom.setFunction([&calls](int32_t&) { ++calls; });
    // The stepped zoom is a new object that still carries the function; after one step and one
    // set(30) it has run twice.
    Edit::FrameZoom stepped = Edit::FrameZoom::step(zoom, 1);
    stepped.set(30);
    EXPECT_EQ(calls, 2);
}

// A gauge 200 wide: 26 cells of 7 after a margin of 9.
class ZoomGaugeTest : public PaneFixture {
protected:
    ZoomGaugeTest() {
        gauge.onChange = [this](ZoomGaugeControl&, const Edit::FrameZoom& zoom) {
            requests.push_back(zoom.value);
        };
    }

    ZoomGaugeControl gauge{pane->controls, 0, 0, 0, 20};
    std::vector<int32_t> requests;
};

TEST_F(ZoomGaugeTest, CellsShareTheWidth) {
    struct Case {
        int32_t width, cellWidth, leftMargin;
    };
    // The cell width is the whole part of width / 26 but at least 1, and half of what is left is
    // the margin: 200 - 26 * 7 = 18 gives 9. Too narrow a gauge gets a negative margin, (20 - 26)
    // / 2 = -3.
    for (Case c : {Case{200, 7, 9}, Case{182, 7, 0}, Case{20, 1, -3}, Case{0, 1, -13}}) {
        gauge.setRect(0, 0, c.width, 20);
        gauge.procMove();
        EXPECT_EQ(gauge.cells(), 26);
        EXPECT_EQ(gauge.cellWidth(), c.cellWidth) << c.width;
        EXPECT_EQ(gauge.leftMargin(), c.leftMargin) << c.width;
    }
}

TEST_F(ZoomGaugeTest, PressAsksForTheZoomOfTheCellUnderThePointer) {
    struct Case {
        int32_t x;
        std::vector<int32_t> requests;
    };
    // The margin stands for the lowest zoom, 20, and the first cell, from x = 9, for the next one,
    // 30. At x = 16 the cell is (16 - 9) / 7 = 1, so 40; past the last cell the highest zoom
    // holds.
    for (const Case& c : {Case{5, {20}}, Case{9, {30}}, Case{16, {40}}, Case{199, {100000}}, Case{135, {}}}) {
        requests.clear();
        press(c.x, 10);
        release(c.x, 10);
        EXPECT_EQ(requests, c.requests) << c.x;
    }
}

TEST_F(ZoomGaugeTest, DragSweepsTheLevel) {
    press(16, 10);
    move(30, 12);
    move(2, 12);
    release(2, 12);
    // x = 30 is cell (30 - 9) / 7 = 3, which asks for 75, and x = 2 is back in the margin. The
    // release adds no request of its own.
    EXPECT_EQ(requests, (std::vector<int32_t>{40, 75, 20}));
}

TEST_F(ZoomGaugeTest, WheelStepsAlongTheTable) {
    struct Case {
        int32_t zoom, delta;
        std::vector<int32_t> requests;
    };
    // A delta of 120 is one step up. At either end the step gives the same zoom again, and then
    // nothing is asked for.
    for (const Case& c : {Case{10000, 120, {15000}}, Case{10000, -120, {7500}}, Case{100000, 120, {}},
                          Case{20, -120, {}}, Case{12345, 120, {20}}}) {
        requests.clear();
        gauge.zoom.value = c.zoom;
        wheel(50, 10, c.delta);
        EXPECT_EQ(requests, c.requests) << c.zoom << " " << c.delta;
    }
}

TEST_F(ZoomGaugeTest, LitCellsFollowTheLevelAndTheHover) {
    gauge.level = 3;
    gauge.procPaint();
    const Canvas::Color magenta{1, 0, 1, 1}, orange{1, 128 / 255.0f, 0, 1},
        off{32 / 255.0f, 32 / 255.0f, 32 / 255.0f, 1}, black{0, 0, 0, 1};
    // Level 3 lights cells 0 to 2. Cell 0 covers x 9 to 15, and its last column stays black as the
    // gap to the next.
    expectColour(pixel(10, 5), magenta, "first cell lit");
    expectColour(pixel(24, 5), magenta, "third cell lit");
    expectColour(pixel(31, 5), off, "fourth cell off");
    expectColour(pixel(15, 5), black, "gap between cells");
    expectColour(pixel(10, 1), black, "above the cells");
    expectColour(pixel(5, 5), black, "margin");
    move(10, 5);
    expectColour(pixel(10, 5), orange, "hovered lit cell");
}

// The tip label as the gauge shows it.
class TipLabel : public Platform::Ui::ToolTipWindow {
public:
    // The tips own the label through a unique_ptr, so it hands its address to the test's pointer
    // when it is made.
    explicit TipLabel(TipLabel*& self) { self = this; }
    void setText(const std::u16string& value) override { text = value; }
    int32_t width() const override { return 10; }
    void moveTo(Point screen) override { position = screen; }
    void setVisible(bool value) override { visible = value; }
    int32_t virtualScreenRight() const override { return 1920; }

    std::u16string text;
    Point position;
    bool visible = false;
};

TEST_F(ZoomGaugeTest, RestingPointerShowsItsTipUnderTheCursorUntilItMoves) {
    TipLabel* label = nullptr;
    Window::ToolTips tips{[&label] { return std::make_unique<TipLabel>(label); }};
    // The tip is placed by the screen position of the pointer, not by the message's 10, 5: same x,
    // and 505 + 32 = 537 below.
    devices.pointer = {1010, 505};
    move(10, 5);
    send(MessageKind::MouseHover, 10, 5);
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->visible);
    EXPECT_EQ(label->text, u"レイヤー表示の拡大率を変更");
    EXPECT_EQ(label->position, (Point{1010, 537}));
    EXPECT_EQ(tips.hideMode(), -1);
}

} // namespace
