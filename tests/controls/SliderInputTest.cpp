/*
 * Tests the slider input control from its plain functions up to a live slider driven through
 * simulated pointer, key, wheel and timer input. The control holds its value as whole units, with
 * unitsPerOne units to a displayed one, so value() and the logged changes are in units while texts
 * and getValue() are in ones. The table tests check the conversions and drag rates without a
 * control. The live tests share one fixture whose callbacks write begin, change and end to a
 * single log, so comparing the log checks the order of the calls and also that no extra one came.
 * Options that alter dragging are set before the press.
 */
#include "controls/SliderInput.h"

#include "InputFixture.h"
#include "controls/EditControl.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Canvas::Color;
namespace Key = Platform::Ui::Key;

// decimalDigits and formatUnits

struct DigitsCase {
    int32_t unitsPerOne;
    int32_t digits;
};

// A step of 1/4 is 0.25 and needs two digits, and 1/8 is 0.125 and needs three. Steps such as 1/3,
// 1/30 and 1/300 have no exact decimal form; they are expected to get one, two and three digits,
// enough that neighbouring steps do not all collapse into one text.
TEST(SliderText, DigitsAreTheFewestThatShowEveryStepExactly) {
    const DigitsCase cases[] = {{1, 0},  {2, 1},   {4, 2},    {5, 1}, {8, 3}, {10, 1}, {20, 2},
                                {25, 2}, {100, 2}, {1000, 3}, {3, 1}, {7, 1}, {30, 2}, {300, 3}};
    for (const DigitsCase& c : cases)
        EXPECT_EQ(Control::decimalDigits(c.unitsPerOne), c.digits) << c.unitsPerOne;
}

struct TextCase {
    int32_t value;
    int32_t unitsPerOne;
    std::u16string text;
};

// Where the digits cannot show a value exactly, the text is rounded: 2 units at 3 to the one is
// 0.667 and reads 0.7. The sign must survive a whole part of zero, as -5 at 100 reads -0.05, and
// the largest int32_t must keep all its figures.
TEST(SliderText, TextIsTheValueInWholeOnesWithItsDigits) {
    const TextCase cases[] = {
        {5, 100, u"0.05"},      {-5, 100, u"-0.05"},    {0, 100, u"0.00"},
        {-1234, 10, u"-123.4"}, {6, 2, u"3.0"},         {5, 2, u"2.5"},
        {-3, 2, u"-1.5"},       {7, 1, u"7"},           {-7, 1, u"-7"},
        {1, 8, u"0.125"},       {1, 3, u"0.3"},         {2, 3, u"0.7"},
        {-2, 3, u"-0.7"},       {12345, 4, u"3086.25"}, {2147483647, 1000, u"2147483.647"}};
    for (const TextCase& c : cases) {
        // The digits come from decimalDigits, as the two functions are meant to work as a pair; a
        // wrong count there fails here too.
        const int32_t digits = Control::decimalDigits(c.unitsPerOne);
        EXPECT_EQ(Control::formatUnits(c.value, c.unitsPerOne, digits), c.text)
            << c.value << "/" << c.unitsPerOne;
    }
}

struct ParseCase {
    const char16_t* text;
    int32_t unitsPerOne;
    // Empty when the text holds no number at all, which is a different result from zero units.
    std::optional<int32_t> units;
};

TEST(SliderText, TypedTextCountsWhenItStartsWithANumber) {
    const ParseCase cases[] = {{u"3", 2, 6},
                               {u"1.25", 100, 125},
                               {u"-0.05", 100, -5},
                               {u"+4", 1, 4},
                               {u"2.5.1", 10, 25},
                               {u"12-", 1, 12},
                               {u".5", 10, 5},
                               {u"-", 1, std::nullopt},
                               {u"+", 1, std::nullopt},
                               {u".", 1, std::nullopt},
                               {u"", 1, std::nullopt},
                               {u"1e20", 1, 2147483647},
                               {u"-1e20", 1, -2147483647 - 1}};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Control::parseUnits(cases[i].text, cases[i].unitsPerOne), cases[i].units) << "case " << i;
}

// computeDragRates

struct RatesCase {
    // The first two options in each row are the move mode and the ratio in percent. Mode 0 moves a
    // whole one per pixel, mode 1 spreads the range over the screen width, and mode 2 spreads it
    // over the control width.
    const char* name;
    int32_t minimum, maximum, unitsPerOne;
    Control::SliderOptions options;
    int32_t controlWidth;
    float pixelRate;
    // Both steps are in units: snapStep is the grain of a normal drag and slowStep that of a drag
    // with Shift held.
    int32_t snapStep, slowStep;
};

// With 100000 units over 1920 pixels the rate is about 52 units a pixel, which snaps to 50 and
// slows to 5. The limits show in two rows: 10000 units over 200 pixels would be 50 a pixel but is
// held to ten ones, and 10 units over 1920 pixels is raised to 0.05. The ratio scales the rate, so
// 3840 / 1920 = 2 becomes 1 at 50 percent.
TEST(SliderRates, RangeModeAndRatioGiveTheRateAndItsSteps) {
    const RatesCase cases[] = {
        {"screen spans 0 to 100 by 0.1", 0, 1000, 10, {1, 100, 0}, 200, 1000.0f / 1920, 1, 1},
        {"screen spans 0 to 1000 by 0.01", 0, 100000, 100, {1, 100, 0}, 200, 100000.0f / 1920, 50, 5},
        {"a whole one per pixel", 0, 1000, 10, {0, 100, 0}, 200, 10.0f, 10, 1},
        {"a whole one per pixel by 0.01", -5000, 5000, 100, {0, 100, 0}, 200, 100.0f, 100, 10},
        {"control width, held to ten ones", 0, 10000, 1, {2, 100, 0}, 200, 10.0f, 1, 1},
        {"ratio halves the rate", 0, 3840, 1, {1, 50, 0}, 200, 1.0f, 1, 1},
        {"never below a twentieth", 0, 10, 1, {1, 100, 0}, 200, 0.05f, 1, 1},
        {"odd units shrink by two fifths", 0, 100, 25, {0, 4, 0}, 200, 1.0f, 1, 1},
        {"odd units keep a coarse snap", 0, 25000, 25, {2, 100, 0}, 1000, 25.0f, 25, 2},
    };
    for (const RatesCase& c : cases) {
        const Control::DragRates rates =
            Control::computeDragRates(c.minimum, c.maximum, c.unitsPerOne, c.options, 1920, c.controlWidth);
        // Rates such as 1000 / 1920 have no exact float form, so they are compared with a
        // tolerance; the steps are whole units and must match exactly.
        EXPECT_NEAR(rates.pixelRate, c.pixelRate, 1e-4) << c.name;
        EXPECT_EQ(rates.snapStep, c.snapStep) << c.name;
        EXPECT_EQ(rates.slowStep, c.slowStep) << c.name;
    }
}

// The control in a pane

const Color kBody{0, 0, 1, 1}, kHover{0, 1, 0, 1}, kSelect{1, 0, 0, 1}, kBorder{1, 1, 0, 1};
// The six colours differ from one another, so a single sampled pixel tells which of them was
// painted there.
const Color kCursor{1, 0, 1, 1}, kGrouping{0.5f, 0.5f, 0.5f, 1};

// A slider at (10, 10), 200 by 20, in a pane of 240 by 40: its step buttons are 10 wide, so its drag
// surface spans x 20 to 200.
class Slider : public InputFixture {
protected:
    // The layout runs before any input, so that presses find the drag surface and step buttons in
    // place. All three callbacks append to the same log, which keeps their order relative to one
    // another.
    Slider() {
        Window::WindowClient::layoutControls(pane.controls);
        slider.changeCallback = [this](Control::SliderInputControl& from) {
            log.push_back("change " + std::to_string(from.value()));
        };
        slider.beginEditCallback = [this](Control::SliderInputControl&) { log.push_back("begin"); };
        slider.endEditCallback = [this](Control::SliderInputControl&) { log.push_back("end"); };
    }

    Control::SliderInputControl slider{pane.controls, 10, 10, 200, 20, formats};
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// The arguments are value, minimum, maximum and step, all in ones. A step of 0.01 gives 100 units
// to the one, so -0.05 becomes -5 and the range becomes -100 to 100.
TEST_F(Slider, ParameterSetsUnitsDigitsAndText) {
    slider.setParameter(-0.05, -1, 1, 0.01);
    EXPECT_EQ(slider.unitsPerOne(), 100);
    EXPECT_EQ(slider.digits(), 2);
    EXPECT_EQ(slider.value(), -5);
    EXPECT_EQ(slider.minimum(), -100);
    EXPECT_EQ(slider.maximum(), 100);
    EXPECT_EQ(slider.text(), u"-0.05");
    EXPECT_DOUBLE_EQ(slider.getValue(), -0.05);

    slider.setValue(0);
    EXPECT_EQ(slider.text(), u"0.00");
    EXPECT_EQ(slider.edit.text(), u"0.00");
    slider.zeroText = u"なし";
    slider.setParameter(0, -1, 1, 0.01);
    EXPECT_EQ(slider.text(), u"");
    EXPECT_EQ(slider.edit.text(), u"") << "the field of a zero text starts empty";

    // The same value under a finer step still shows the new digits.
    slider.zeroText.clear();
    slider.setParameter(0, -1, 1, 0.001);
    EXPECT_EQ(slider.text(), u"0.000");
    // setValue takes ones, not units. At 1000 units to the one, 5 would be 5000 units, which is
    // beyond the maximum of 1000.
    slider.setValue(5);
    EXPECT_EQ(slider.value(), 1000) << "held to the maximum";
    EXPECT_TRUE(log.empty()) << "setting a value tells no one";
}

// A step of 0.5 gives 2 units to the one, so 3 is held as 6 units. givenValue() is in units as
// well.
TEST_F(Slider, HalfStepShowsWholeOnesWithOneDigit) {
    slider.setParameter(3, 0, 10, 0.5);
    EXPECT_EQ(slider.value(), 6);
    EXPECT_EQ(slider.text(), u"3.0");
    EXPECT_EQ(slider.givenValue(), 6);
}

// The map is applied before the units are worked out: 2 becomes 20 and the maximum 5 becomes 50.
// With a map in use the step is mappedStep, so there is 1 unit to the one although setParameter is
// handed 0.01. getValue() goes back through inverseMap, 20 / 10 = 2.
TEST_F(Slider, ValueMapConvertsInAndOut) {
    slider.valueMapped = true;
    slider.mappedStep = 1;
    std::vector<bool> flags;
    // The flag is recorded because it is set in just one of the four calls, the one that maps the
    // maximum.
    slider.valueMap = [&](double value, bool flag) {
        flags.push_back(flag);
        return value * 10;
    };
    slider.inverseMap = [](double value, bool) { return value / 10; };
    slider.setParameter(2, 0, 5, 0.01);
    EXPECT_EQ(slider.value(), 20);
    EXPECT_EQ(slider.maximum(), 50);
    EXPECT_EQ(slider.unitsPerOne(), 1);
    EXPECT_DOUBLE_EQ(slider.getValue(), 2.0);
    EXPECT_EQ(flags, (std::vector<bool>{false, false, true, false}))
        << "value, minimum, maximum, then setValue";
}

struct CursorCase {
    const char* name;
    int32_t directMove;
    bool hidePointer;
    int hovering, pressing;
};

TEST_F(Slider, CursorFollowsTheOptionsAndThePress) {
    const CursorCase cases[] = {
        {"slide cursor", 0, false, Window::Cursor::SlideX, Window::Cursor::Pick},
        {"direct by default", 1, false, Window::Cursor::Arrow, Window::Cursor::Pick},
        {"hidden while dragging", 0, true, Window::Cursor::SlideX, Window::Cursor::Hidden}};
    slider.setParameter(0, -100, 100, 1);
    for (const CursorCase& c : cases) {
        setOption("SliderDirectMove", c.directMove);
        slider.hidePointerWhileDragging = c.hidePointer;
        // (5, 5) lies outside the slider, so the next move enters it afresh and the cursor is
        // chosen under the options of this case.
        move(5, 5);
        move(100);
        EXPECT_EQ(devices.cursor, c.hovering) << c.name;
        press(100);
        EXPECT_EQ(devices.cursor, c.pressing) << c.name;
        window.releaseCapture();
    }
}

TEST_F(Slider, HiddenPointerStaysPutWhileTheDragCountsOn) {
    setOption("SliderMoveMode", 0);
    slider.setParameter(0, -100, 100, 1);
    slider.hidePointerWhileDragging = true;
    // Screen x is window x plus 1000 here. The simulated pointer is separate from the move
    // messages, so the test has to set it beside each one.
    devices.pointer = {1100, 520};
    press(100);
    // The router puts the pointer back after each move once the drag runs, so later moves count from there.
    for (int32_t x : {110, 115, 103}) {
        devices.pointer = {1000 + x, 520};
        move(x);
    }
    EXPECT_EQ(devices.pointer, (Point{1100, 520}));
    // The move to 115 counts 15 from the press at 100 and so already includes the 10 of the move
    // before it. The pointer is then back at 100, so 103 adds 3 more; without the put-back the
    // value would end at 3.
    EXPECT_EQ(slider.value(), 15 + 3);
    window.releaseCapture();
}

struct LayoutCase {
    const char* name;
    int32_t width;
    bool hidden, always;
    bool shown;
};

TEST_F(Slider, StepButtonsShowWhenTheWidestTextFits) {
    // The 20 pixels are the two step buttons of 10 each, so this is the narrowest width at which
    // the widest text still fits between them.
    const int32_t fits = slider.widestTextWidth() + 20;
    const LayoutCase cases[] = {{"wide enough", fits, false, false, true},
                                {"one pixel short", fits - 1, false, false, false},
                                {"narrow but always", fits - 1, false, true, true},
                                {"hidden wins", fits, true, true, false}};
    for (const LayoutCase& c : cases) {
        slider.stepButtonsHidden = c.hidden;
        slider.stepButtonsAlways = c.always;
        slider.setLayout(10, 10, c.width, 20);
        Window::WindowClient::layoutControls(pane.controls);
        EXPECT_EQ(slider.stepButtonsShown(), c.shown) << c.name;
        const Window::Rect surface = slider.button.fullRect();
        // With the buttons shown the surface starts 10 pixels further right and loses 20 in width;
        // without them it fills the whole slider.
        EXPECT_EQ(surface, (Window::Rect{c.shown ? 20 : 10, 10, c.shown ? c.width - 20 : c.width, 20}))
            << c.name;
        // Where the step-down button would be, a press lands on the drag surface when it is hidden.
        press(12);
        EXPECT_EQ(router.pressTarget == &slider.button, !c.shown) << c.name;
        window.releaseCapture();
    }
}

// The maximum is 80 units and the drag starts from 20. Five pixels at 10 units add 50, giving 70;
// at 120 the sum would be 220 and is held to 80, and at 130 nothing changes, so no call is made.
TEST_F(Slider, DragMovesByTheRateSnappedAndStopsAtTheEnds) {
    setOption("SliderMoveMode", 0); // a whole one per pixel: 10 units, snapped to 10
    slider.setParameter(2, 0, 8, 0.1);
    EXPECT_EQ(slider.rates().snapStep, 10);
    press(100);
    move(102);
    EXPECT_EQ(slider.value(), 20) << "below the drag threshold";
    move(105);
    EXPECT_EQ(slider.value(), 70);
    move(120);
    move(130);
    // One pixel left of the press gives 20 - 10 = 10. The drag counts from the press point and its
    // starting value, so the distance overshot past the maximum does not have to be dragged back
    // first.
    move(99);
    release(99);
    EXPECT_EQ(log, (Log{"begin", "change 70", "change 80", "change 10", "end"}))
        << "the ends are held and a value kept there calls no one";
    EXPECT_EQ(slider.text(), u"1.0");
}

// A change of Shift takes effect at the next move, which only sets a new starting point and value.
// From 106 to 109 the slow rate adds 3 units, and from 110 to 112 the normal rate adds 20.
TEST_F(Slider, ShiftMidDragContinuesAtTheSlowRateWithoutAJump) {
    setOption("SliderMoveMode", 0);
    slider.setParameter(0, -100, 100, 0.1);
    press(100);
    move(105);
    EXPECT_EQ(slider.value(), 50);
    hold(Key::Shift, true);
    move(106);
    EXPECT_EQ(slider.value(), 50) << "restarts where the pointer is";
    move(109);
    EXPECT_EQ(slider.value(), 53);
    hold(Key::Shift, false);
    move(110);
    EXPECT_EQ(slider.value(), 53);
    move(112);
    // 73 is no multiple of the snap step of 10: the distance dragged is snapped, not the resulting
    // value, so the slow adjustment is kept.
    EXPECT_EQ(slider.value(), 73);
    release(112);
    EXPECT_EQ(log, (Log{"begin", "change 50", "change 53", "change 73", "end"}));
}

TEST_F(Slider, ArrowsInADragStepTheValueAndTheBase) {
    setOption("SliderMoveMode", 0);
    slider.setParameter(0, -10, 10, 1);
    press(100);
    key(Key::Right);
    key(Key::Right);
    key(Key::Left);
    key(Key::Right);
    EXPECT_EQ(slider.value(), 2);
    // Three pixels at one unit each count from 2. If the arrows changed the value but not the
    // drag's base, this move would give 3.
    move(103);
    EXPECT_EQ(slider.value(), 5) << "the drag goes on from the stepped base";
    release(103);
    EXPECT_EQ(log, (Log{"begin", "change 1", "change 2", "change 1", "change 2", "change 5", "end"}))
        << "a press with arrow keys is a drag: no text mode, one begin and one end";
}

// The surface is 180 pixels wide and the range 180 units, so the value equals the pointer's
// distance from x 20. Positions past either end are held to the range, and the move to 400 makes
// no call because the value is already 180.
TEST_F(Slider, DirectModeSetsTheValueFromThePointer) {
    slider.setParameter(0, 0, 180, 1);
    hold(Key::Menu, true);
    press(65); // 45 pixels into the 180 of the surface
    EXPECT_EQ(slider.value(), 45);
    move(200);
    EXPECT_EQ(slider.value(), 180);
    move(400);
    move(10);
    EXPECT_EQ(slider.value(), 0);
    release(10);
    EXPECT_EQ(log, (Log{"begin", "change 45", "change 180", "change 0", "end"}));

    log.clear();
    press(30);
    release(30);
    EXPECT_EQ(log, (Log{"begin", "change 10", "end"})) << "a single click in direct mode does no more";
}

TEST_F(Slider, DirectMoveOptionMakesEveryDragWithoutShiftDirect) {
    setOption("SliderDirectMove", 1);
    slider.setParameter(0, 0, 180, 1);
    press(110);
    EXPECT_EQ(slider.value(), 90);
    hold(Key::Shift, true);
    // The first move after Shift only sets a new starting point; direct mode would have given 96
    // here. The 5 pixels to 121 then add 5 units to the 90.
    move(116);
    EXPECT_EQ(slider.value(), 90) << "Shift leaves direct mode without a jump";
    move(121);
    EXPECT_EQ(slider.value(), 95);
    release(121);
}

// x 205 is in the step-up button and x 15 in the step-down one. The press steps once and each
// timer tick steps again, all between one begin and one end; the second tick finds the value at
// its maximum and logs nothing.
TEST_F(Slider, StepButtonsRepeatInsideOneEdit) {
    slider.setParameter(8, 0, 10, 1);
    press(205);
    EXPECT_EQ(slider.value(), 9);
    timers.fireAll();
    timers.fireAll();
    EXPECT_EQ(slider.value(), 10);
    release(205);
    press(15);
    release(15);
    EXPECT_EQ(log, (Log{"begin", "change 9", "change 10", "end", "begin", "change 9", "end"}))
        << "held at the maximum without calls";
}

TEST_F(Slider, PressedHoveredIdleAndDisabledLooks) {
    slider.setParameter(10, 0, 100, 1);
    slider.leftMark = true;
    slider.rightMark = true;
    slider.procPaint();
    // The surface's left edge is x 20: bars at 20-21 and 23, its right edge 200: bars at 196 and 198-199.
    const int32_t y = 11;
    const std::pair<int32_t, Color> idle[] = {{20, kBorder}, {21, kBorder},  {22, kBody},  {23, kBorder},
                                              {24, kBody},   {196, kBorder}, {197, kBody}, {199, kBorder}};
    for (const auto& [x, colour] : idle)
        expectColour(at(x, y), colour, "idle at " + std::to_string(x));

    move(30);
    // Value 10 of 100 over the 176 pixels that the 4-pixel bar travels: x 20 + 18.
    expectColour(at(37, y), kHover, "hovered before the bar");
    // 10 / 100 of 176 is 17.6, rounded to 18, so the bar covers x 38 to 41.
    expectColour(at(38, y), kCursor, "bar");
    expectColour(at(41, y), kCursor, "bar end");
    expectColour(at(42, y), kHover, "after the bar");
    expectColour(at(22, y), kHover, "no marks while lit");

    press(30);
    expectColour(at(25, y), kSelect, "pressed");
    window.releaseCapture();

    slider.positionMarker = false;
    slider.procPaint();
    // The pointer still rests on the surface after the capture is released, so the lit colour is
    // expected where the bar was.
    expectColour(at(38, y), kHover, "no bar without the marker");

    slider.setEnabled(false);
    slider.procPaint();
    expectColour(at(100, 20), kGrouping, "disabled shows no text");
    EXPECT_FALSE(picture.drawing());
}

} // namespace

// Text mode

using SliderTyping = Slider;

// SliderTyping is another name for the Slider fixture, so these tests get the same slider and log
// under a suite name of their own.
TEST_F(SliderTyping, AClickTurnsTheSliderIntoAFieldWithTheTextSelected) {
    slider.setParameter(1, 0, 10, 0.5);
    click();
    ASSERT_TRUE(slider.textMode());
    EXPECT_EQ(router.focusTarget, &slider.edit);
    EXPECT_EQ(slider.edit.text(), u"1.0");
    EXPECT_EQ(slider.edit.selectionStart(), 0);
    EXPECT_EQ(slider.edit.selectionEnd(), 3);
    EXPECT_EQ(slider.edit.caret(), 3);
    EXPECT_FALSE(window.ime) << "numbers need no input method";
    EXPECT_EQ(slider.edit.fullRect(), slider.button.fullRect());
    EXPECT_EQ(timers.running.size(), 1u) << "the caret blinks";
    // The pair belongs to the click itself. Entering text mode opens no edit of its own; that
    // begins with the first typed change.
    EXPECT_EQ(log, (Log{"begin", "end"}));

    key(Key::Escape);
    EXPECT_FALSE(slider.textMode());
    EXPECT_EQ(router.focusTarget, nullptr);
    EXPECT_EQ(slider.edit.fullRect().width, 0) << "a hidden field takes no pointer";
    press(100);
    EXPECT_EQ(router.pressTarget, &slider.button);
    window.releaseCapture();
}

TEST_F(SliderTyping, TypedTextSetsTheValueAsItChanges) {
    slider.setParameter(1, -10, 10, 0.5);
    click();
    // Drops the click's own begin and end, so the log below holds the typing alone.
    log.clear();
    type(u"3");
    EXPECT_EQ(slider.value(), 6);
    EXPECT_EQ(slider.text(), u"3.0");
    EXPECT_EQ(slider.edit.text(), u"3") << "the field keeps what was typed";
    type(u"\b");
    EXPECT_EQ(slider.value(), 2) << "an empty field returns to the value last given";
    type(u"-");
    EXPECT_EQ(slider.value(), 2) << "a lone sign is no number";
    type(u"a,");
    EXPECT_EQ(slider.edit.text(), u"-") << "only digits, signs and points go in";
    // The text passes through "-4", which is -8 units, before "-40", which is -80 and is held to
    // -20. Each keystroke that changes the value makes its own call, hence both entries in the
    // log.
    type(u"40");
    EXPECT_EQ(slider.value(), -20) << "held to the minimum";
    key(Key::Return);
    EXPECT_FALSE(slider.textMode());
    EXPECT_EQ(slider.text(), u"-10.0");
    EXPECT_EQ(log, (Log{"begin", "change 6", "change 2", "change -8", "change -20", "end"}));
}

// There are 10 units to the one, so typing 2 gives 20. Each notch moves one unit and rewrites the
// field, and the whole run of typing and wheel stays one edit until the press outside closes it.
TEST_F(SliderTyping, WheelInTheFieldStepsFromTheTypedValue) {
    slider.setParameter(0, 0, 10, 0.1);
    wheel(120);
    EXPECT_EQ(slider.value(), 0) << "the surface takes no wheel";
    click();
    log.clear();
    type(u"2");
    wheel(-120);
    EXPECT_EQ(slider.value(), 21) << "a notch towards the user adds a unit";
    EXPECT_EQ(slider.edit.text(), u"2.1");
    wheel(120);
    wheel(120);
    EXPECT_EQ(slider.value(), 19);
    EXPECT_EQ(slider.edit.text(), u"1.9");
    EXPECT_EQ(router.focusTarget, &slider.edit);
    press(5, 5); // outside the slider
    release(5, 5);
    EXPECT_FALSE(slider.textMode());
    EXPECT_EQ(log, (Log{"begin", "change 20", "change 21", "change 20", "change 19", "end"}));
}

// The first click sets 45 from the pointer, (65 - 20) at one unit a pixel. The second finds 45
// already set, so it logs begin and end without a change before the field opens.
TEST_F(SliderTyping, DirectModeTypesAfterADoubleClickOnly) {
    setOption("SliderDirectMove", 1);
    slider.setParameter(0, 0, 180, 1);
    click(65);
    EXPECT_FALSE(slider.textMode());
    click(65);
    EXPECT_TRUE(slider.textMode());
    EXPECT_EQ(slider.edit.text(), u"45");
    EXPECT_EQ(log, (Log{"begin", "change 45", "end", "begin", "end"}));
}

TEST_F(SliderTyping, TabIntoTheFieldEntersTextMode) {
    Control::SliderInputControl other{pane.controls, 10, 0, 200, 10, formats};
    auto group = std::make_shared<Control::EditFocusGroup::Members>();
    slider.edit.join(group);
    other.edit.join(group);
    slider.setParameter(1, 0, 10, 1);
    other.setParameter(2, 0, 10, 1);
    click();
    // The two fields share a focus group, so Tab moves the focus to the other one. That slider
    // gets no click, and must open its field from the arrival of the focus alone.
    type(u"\t");
    EXPECT_FALSE(slider.textMode());
    EXPECT_TRUE(other.textMode());
    EXPECT_EQ(router.focusTarget, &other.edit);
    EXPECT_EQ(other.edit.text(), u"2");
}
