/*
 * Exercises the colour pane as a whole: its colour state, layout and painting, its choice of
 * target, and its writes to timeline objects with their undo steps. The pane keeps a current
 * colour with hue, saturation and value beside it, plus a previous colour; setColor() changes this
 * state and applyColor() carries it to the target items. Edits are wrapped in expectOneStep() or
 * expectNoChange() to pin down what reaches the undo history. Until a target is set, the pane
 * works as a free picker and writes to no item.
 */
#include "panes/ColorSettingComponent.h"

#include "ColorPaneFixture.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Component::ColorRgba;
using Bytes = std::array<uint8_t, 3>;
namespace Key = Platform::Ui::Key;

class ColorSettingPaneTest : public ColorPaneFixture {
protected:
    Effect::EffectItemColor& color(const Edit::ObjectHandle& object) { return colourEffect(*object).color; }
};

TEST_F(ColorSettingPaneTest, SetColorKeepsTheHueForGreysAndHueAndSaturationForBlack) {
    pane->setColor({1.0f, 0.5f, 0.0f, 1.0f}); // orange: hue 30 degrees, saturation 1
    EXPECT_NEAR(pane->hue() * 360.0f, 30.0f, 0.2f);
    EXPECT_FLOAT_EQ(pane->saturation(), 1.0f);
    struct Case {
        ColorRgba colour;
        float saturation, value;
        const char* what;
    };
    // The cases run in order on one pane and build on each other. Black expects saturation 0
    // because the grey before it left 0 there, not because black resets the orange's 1.
    const std::vector<Case> cases = {
        {{0.5f, 0.5f, 0.5f, 1.0f}, 0.0f, 0.5f, "grey: the hue stays"},
        {{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0.0f, "black: hue and saturation stay"},
    };
    for (const Case& c : cases) {
        pane->setColor(c.colour);
        EXPECT_NEAR(pane->hue() * 360.0f, 30.0f, 0.2f) << c.what;
        EXPECT_FLOAT_EQ(pane->saturation(), c.saturation) << c.what;
        EXPECT_FLOAT_EQ(pane->value(), c.value) << c.what;
    }
    // The same bytes change nothing, not even the stored floats.
    pane->setColor({1.0f, 0.0f, 0.0f, 1.0f});
    // 0.999 x 255 is 254.7 and 0.001 x 255 is 0.3, which round to 255 and 0, the bytes of pure
    // red. The exact comparison below would fail if the new floats had been stored.
    pane->setColor({0.999f, 0.001f, 0.0f, 1.0f});
    EXPECT_EQ(pane->currentColor(), (ColorRgba{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(ColorSettingPaneTest, TheContrastGreyMovesAwayFromTheLumaWithinBounds) {
    struct Case {
        ColorRgba colour;
        float grey;
    };
    // The values fit a shift of 0.66 away from the luma, held between 0.2 and 0.8. White gives 1 -
    // 0.66 = 0.34, and blue with luma 0.114 gives 0.774. Grey 0.3 would reach 0.96 and stops at
    // 0.8; 128/255 counts as bright, would fall below zero and stops at 0.2.
    const std::vector<Case> cases = {
        {{1.0f, 1.0f, 1.0f, 1.0f}, 0.34f},
        {{0.0f, 0.0f, 0.0f, 1.0f}, 0.66f},
        {{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f}, 0.2f},
        {{0.3f, 0.3f, 0.3f, 1.0f}, 0.8f},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0.774f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Component::contrastGrey(c.colour), c.grey, 0.001f) << c.colour[0] << " " << c.colour[2];
}

TEST_F(ColorSettingPaneTest, WideLayoutsShowBothSliderBlocksAndNarrowOnesOnlyTheRGBBlock) {
    // M 4, H 18: preview side 3 x 20 + 2 = 62.
    const Window::Rect& preview = pane->preview().fullRect();
    EXPECT_EQ(std::vector<int32_t>({preview.x, preview.y, preview.width, preview.height}),
              std::vector<int32_t>({4, 26, 62, 62}));
    const Window::Rect& rgb = pane->rgbInputs().fullRect();
    const Window::Rect& hsv = pane->hsvInputs().fullRect();
    // Three margins of 4 and the preview leave 226, so each block gets 113. RGB runs from 66 to
    // 179, and HSV starts one margin further on, at 183.
    const int32_t avail = (300 - 12 - 62) / 2;
    EXPECT_EQ(std::vector<int32_t>({rgb.x, rgb.width, hsv.x, hsv.width}),
              std::vector<int32_t>({66, avail, 300 - 4 - avail, avail}));
    // Circle and palette share the rest, side by side.
    const int32_t y2 = 18 + 8 + 2 + 4 + 62;
    // The height would allow 400 - 2 - 94 = 304 and the width (300 - 8) / 2 = 146, so the width
    // decides. The 8 is 2 at either side and 4 between the two, which puts the grid at 152 and its
    // right edge at 298.
    const int32_t side = std::min(400 - 2 - y2, (300 - 8) / 2);
    const Window::Rect& circle = pane->circle().fullRect();
    const Window::Rect& grid = pane->palette().fullRect();
    EXPECT_EQ(std::vector<int32_t>({circle.x, circle.y, circle.width, grid.x, grid.width}),
              std::vector<int32_t>({2, y2, side, 2 + 4 + side, side}));

    // Shared between two blocks, a width of 160 would leave (160 - 12 - 62) / 2 = 43 for each. RGB
    // takes the full 90 instead.
    service.laidOut = {0, 0, 160, 400};
    pane->updateRect(false);
    pane->procMove();
    EXPECT_EQ(pane->rgbInputs().fullRect().width, 160 - 66 - 4) << "the RGB block reaches the right margin";
    EXPECT_LT(pane->hsvInputs().fullRect().width, 1) << "no room for the HSV block";
}

TEST_F(ColorSettingPaneTest, TheNarrowLayoutDrawsTheWidenedRGBBlockTheCircleAndThePalette) {
    service.laidOut = {0, 0, 160, 400};
    pane->updateRect(false);
    pane->procMove();
    pane->setColor(
        {1.0f, 0.0f, 0.0f, 1.0f}); // the hue marker left of the ring's top, the s/v marker top right
    pane->procPaint();
    const auto at = [this](int32_t x, int32_t y) { return picture.surface().pixel(x, y); };
    const Canvas::Color grouping{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f};
    const Canvas::Color body{0.0f, 0.0f, 1.0f, 1.0f}; // ButtonBody
    const Canvas::Color white{1.0f, 1.0f, 1.0f, 1.0f}, black{0.0f, 0.0f, 0.0f, 1.0f};
    expectColour(at(14, 36), {1.0f, 0.0f, 0.0f, 1.0f}, "the preview shows the colour");

    // Row R's slider: its drag surface runs to half a row short of the right margin (156), its step button
    // fills the rest, and the margin is the pane's.
    const Window::Rect& r = pane->rgbInputs().slider(0).fullRect();
    ASSERT_EQ(r.x + r.width, 156);
    // This point, x 145, lies beyond 66 + 43 = 109, where the RGB block would end if it still
    // shared the row.
    expectColour(at(156 - 9 - 2, r.y + 1), body, "the slider reaches across the HSV block's place");
    expectColour(at(157, r.y + 1), grouping, "the right margin");
    // Rows are 18 high at a pitch of 20, so one pixel below the slider falls into the 2 pixel gap.
    expectColour(at(100, r.y + r.height + 1), grouping, "the gap between the rows");

    // Circle: 76 x 76 at (2, 94); D 74, R 9, Q 35, O 19, the picture at (3, 95).
    const Window::Rect& circle = pane->circle().fullRect();
    ASSERT_EQ(std::vector<int32_t>({circle.x, circle.y, circle.width}), std::vector<int32_t>({2, 94, 76}));
    expectColour(at(3 + 37, 95 + 1), {1.0f, 1.0f, 0.0f, 1.0f}, "the ring's top: 60 degrees, yellow");
    // Saturation grows to the right and value upwards: zero saturation at full value is white, and
    // zero value is black at either end. The top right corner is not checked, because the marker
    // for pure red sits on it.
    expectColour(at(3 + 19, 95 + 19), white, "the square's top left");
    expectColour(at(3 + 19, 95 + 19 + 34), black, "the square's bottom left");
    expectColour(at(3 + 19 + 34, 95 + 19 + 34), black, "the square's bottom right");

    // Palette: 76 x 76 at (82, 94); cell 1 spans x 91 to 101, y 94 to 103.
    const Component::ColorRgba& second = pane->palette().palette()->entries.at(1).color;
    // The expected colour is read from the entry itself, so the check does not depend on which
    // palette is loaded.
    expectColour(at(96, 99), {second[0], second[1], second[2], 1.0f}, "the palette's second cell");
    expectColour(at(82 + 9, 99), grouping, "the gap left of the second cell");
}

TEST_F(ColorSettingPaneTest, TabMovesAmongTheValueFieldsOfOneBlock) {
    pane->setTarget(focus, &color(focus), false);
    Component::EffectColorInputRGBControl& rgb = pane->rgbInputs();
    Component::EffectColorInputHSVControl& hsv = pane->hsvInputs();
    // A field counts as active when the router's focus is on its edit and the slider is in text
    // mode; one without the other is not enough.
    const auto field = [this](Control::SliderInputControl& slider) {
        return router.focusTarget == &slider.edit && slider.textMode();
    };
    // A press and release at the middle with no movement between them opens the value field
    // instead of dragging the slider.
    const auto clickSlider = [this](Control::SliderInputControl& slider) {
        const Window::Rect& r = slider.fullRect();
        click(r.x + r.width / 2, r.y + r.height / 2);
    };
    expectOneStep(
        [&] {
            clickSlider(rgb.slider(0));
            ASSERT_TRUE(field(rgb.slider(0)));
            // The literal is split because a hex escape takes in all the hex digits that follow
            // it; joined, the 100 would become part of the escape.
            type(u"\x01"
                 u"100\t"); // select all, type, Tab
            EXPECT_TRUE(field(rgb.slider(1))) << "R to G";
            EXPECT_EQ(bytes(color(focus)), (Bytes{100, 255, 255})) << "Tab takes the typed value";
            // The remaining Tabs leave G and B at 255, so they add no undo step to the one for R.
            type(u"\t");
            EXPECT_TRUE(field(rgb.slider(2))) << "G to B";
            type(u"\t");
            EXPECT_TRUE(field(rgb.slider(0))) << "B back to R, not on to the HSV block";
            // Shift is set as held device state, not typed, and has to be erased after the Tab or
            // later keys would count as shifted too.
            devices.held[Key::Shift] = true;
            type(u"\t");
            devices.held.erase(Key::Shift);
            EXPECT_TRUE(field(rgb.slider(2))) << "Shift+Tab: R back to B";
            // Return closes the last field inside the lambda, so no text edit is open when the
            // steps are judged.
            send(MessageKind::KeyDown, 0, 0, Key::Return);
            EXPECT_FALSE(rgb.slider(2).textMode());
        },
        "a typed value and Tabs through the fields");

    clickSlider(hsv.slider(0));
    ASSERT_TRUE(field(hsv.slider(0)));
    devices.held[Key::Shift] = true;
    type(u"\t");
    devices.held.erase(Key::Shift);
    EXPECT_TRUE(field(hsv.slider(2))) << "Shift+Tab: H back to V";
    type(u"\t");
    EXPECT_TRUE(field(hsv.slider(0))) << "V on to H";
    send(MessageKind::KeyDown, 0, 0, Key::Return);
}

TEST_F(ColorSettingPaneTest, FocusTargetsTheFirstEffectsFirstColourWhileShown) {
    pane->onFocusObject(focus);
    EXPECT_EQ(pane->target().item, &color(focus));
    EXPECT_EQ(pane->titleBar().title, u"画像ファイル [色]");
    EXPECT_EQ(bytes(pane->currentColor()), (Bytes{255, 255, 255}));
    EXPECT_EQ(bytes(pane->previousColor()), (Bytes{255, 255, 255}));

    // A first effect without colours: no target, though the title menu lists the later effects' colours.
    const Edit::ObjectHandle plain = make(u"画像ファイル", 1, 0, 100);
    // Inserted before the pane sees the object, as the target is sought in the first effect alone.
    // From here on colourEffect() must not be used on this object, whose first effect has another
    // type.
    plain->effects.insert(plain->effects.begin(), std::make_shared<TimelineEffect>(u"ぼかし", 0x0103, 1));
    pane->onFocusObject(plain);
    EXPECT_FALSE(pane->hasTarget());
    EXPECT_EQ(pane->titleBar().title, u"色設定");
    scene().focusObject = plain;
    answerMenus(u"");
    pane->showTargetMenu();
    EXPECT_FALSE(shownMenu.empty());

    // The pane has no target at this point, so hasTarget() staying false shows that the new focus
    // was ignored.
    pane->setShow(false);
    pane->onFocusObject(focus);
    EXPECT_FALSE(pane->hasTarget()) << "a hidden pane takes no target";
}

TEST_F(ColorSettingPaneTest, ASceneSwitchTargetsTheNewScenesFocusAndTheTitleGreysWithoutOne) {
    // The scene's own focus is set as well: on the return to scene 0 the pane finds its target
    // there, without another onFocusObject() call.
    scene().focusObject = focus;
    pane->onFocusObject(focus);
    ASSERT_TRUE(pane->hasTarget());
    EXPECT_EQ(pane->titleBar().label.textBrush, Window::BrushSlot::Text);
    edit->updateScene(1);
    EXPECT_FALSE(pane->hasTarget()) << "scene 1 has no focus object";
    EXPECT_EQ(pane->titleBar().title, u"色設定");
    EXPECT_EQ(pane->titleBar().label.textBrush, Window::BrushSlot::TextDisable);
    edit->updateScene(0);
    EXPECT_EQ(pane->target().item, &color(focus));
    EXPECT_EQ(pane->titleBar().label.textBrush, Window::BrushSlot::Text);
}

TEST_F(ColorSettingPaneTest, TheTitleMenuListsEveryColourAndChecksTheTarget) {
    scene().focusObject = focus;
    pane->onFocusObject(focus);
    answerMenus(u"画像ファイル [縁色]");
    pane->showTargetMenu();
    ASSERT_GE(shownMenu.size(), 2u);
    EXPECT_EQ(shownMenu[0], u"画像ファイル [色]");
    EXPECT_EQ(shownMenu[1], u"画像ファイル [縁色]");
    // Recorded when the menu opened, so it shows the target from before the answer moved it to the
    // edge colour.
    EXPECT_EQ(checkedItems, std::vector<std::u16string>{u"画像ファイル [色]"});
    EXPECT_EQ(pane->target().item, &colourEffect(*focus).edge);
}

TEST_F(ColorSettingPaneTest, AColourRowsIconWritesEverySelectedObjectInOneStep) {
    const Edit::ObjectHandle second = make(u"画像ファイル", 1, 0, 100);
    const Edit::ObjectHandle third = make(u"画像ファイル", 2, 0, 100);
    // The flag matters only while make() constructs the effect. The two objects made this way
    // differ from the focus object in one respect each: the name, then the type, of their first
    // colour.
    ColourEffect::renamed = true;
    const Edit::ObjectHandle otherBuild = make(u"画像ファイル", 3, 0, 100);
    ColourEffect::renamed = false;
    ColourEffect::retyped = true;
    const Edit::ObjectHandle otherType = make(u"画像ファイル", 4, 0, 100);
    ColourEffect::retyped = false;
    // The two differing objects are selected as well. Being selected is not enough to be written:
    // the item's name and type must match the edited one.
    for (const Edit::ObjectHandle& object : {focus, second, third, otherBuild, otherType})
        scene().selectObject(object);
    scene().focusObject = focus;
    Component::ColorSettingLink* link = System::findService<Component::ColorSettingLink>();
    ASSERT_NE(link, nullptr);
    // Only the focus object's item is passed; the other objects come from the selection, which the
    // title marks with its suffix.
    link->editColor(focus, focus->effects[0], color(focus));
    EXPECT_EQ(pane->titleBar().title, u"画像ファイル [色] (複数)");
    expectOneStep(
        [&] {
            pane->setColor({1.0f, 0.0f, 0.0f, 1.0f});
            pane->applyColor();
        },
        "three objects");
    for (const Edit::ObjectHandle& object : {focus, second, third})
        EXPECT_EQ(bytes(color(object)), (Bytes{255, 0, 0}));
    EXPECT_EQ(bytes(color(otherBuild)), (Bytes{255, 255, 255})) << "another item name at that index";
    EXPECT_EQ(bytes(color(otherType)), (Bytes{255, 255, 255})) << "another item type at that index";
    // The same bytes again record nothing.
    expectNoChange(
        [&] {
            pane->setColor({1.0f, 0.0f, 0.0f, 1.0f});
            pane->applyColor();
        },
        "same bytes");
}

TEST_F(ColorSettingPaneTest, SlidersAreOneStepPerDragAndKeepTheHueThroughBlack) {
    pane->setTarget(focus, &color(focus), false);
    pane->setHsv(0.25f, 0.5f, 1.0f);
    // Brings the sliders in line with the values just set, before one of them is moved.
    pane->hsvInputs().updateValue();
    Control::SliderInputControl& v = pane->hsvInputs().slider(2);
    expectOneStep(
        [&] {
            // Calling the callbacks by hand plays one drag: begin, two changes, end. The value
            // passes through 0, where the colour is black and RGB carries no hue or saturation, so
            // both must survive in the pane's own state.
            v.beginEditCallback(v);
            v.setValue(0.0);
            v.changeCallback(v);
            v.setValue(80.0);
            v.changeCallback(v);
            v.endEditCallback(v);
        },
        "value slider");
    EXPECT_FLOAT_EQ(pane->hue(), 0.25f);
    EXPECT_FLOAT_EQ(pane->saturation(), 0.5f);

    // An RGB slider reaching black keeps hue and saturation too.
    pane->setHsv(1.0f / 3.0f, 1.0f, 0.5f); // dark green
    pane->rgbInputs().updateValue();
    Control::SliderInputControl& green = pane->rgbInputs().slider(1);
    expectOneStep(
        [&] {
            green.beginEditCallback(green);
            green.setValue(0.0);
            green.changeCallback(green);
            green.endEditCallback(green);
            EXPECT_EQ(bytes(color(focus)), (Bytes{0, 0, 0}));
            EXPECT_FLOAT_EQ(pane->hue(), 1.0f / 3.0f);
            EXPECT_FLOAT_EQ(pane->saturation(), 1.0f);
            EXPECT_NEAR(pane->hsvInputs().slider(0).getValue(), 120.0, 0.1)
                << "the HSV block shows the kept hue";
        },
        "green slider");
}

TEST_F(ColorSettingPaneTest, ASwapIsOneStepAndNothingForEqualColours) {
    pane->setTarget(focus, &color(focus), false);
    pane->setColor({0.0f, 0.0f, 1.0f, 1.0f});
    pane->applyColor();
    // Setting the target made white the previous colour, and applying blue does not touch it, so
    // the swap has two different colours to exchange.
    ASSERT_EQ(bytes(pane->previousColor()), (Bytes{255, 255, 255}));
    expectOneStep([&] { pane->swapColors(); }, "swap");
    EXPECT_EQ(bytes(color(focus)), (Bytes{255, 255, 255}));
    EXPECT_EQ(bytes(pane->previousColor()), (Bytes{0, 0, 255}));
    pane->swapColors();
    EXPECT_EQ(bytes(color(focus)), (Bytes{0, 0, 255}));
    EXPECT_EQ(bytes(pane->previousColor()), (Bytes{255, 255, 255})) << "a second swap restores";

    pane->setTarget(focus, &color(focus), false); // previous = current
    expectNoChange([&] { pane->swapColors(); }, "equal colours");

    // Through the corner of the preview.
    pane->setColor({0.0f, 1.0f, 0.0f, 1.0f});
    pane->applyColor();
    const Window::Rect& preview = pane->preview().fullRect();
    // Two pixels in from the bottom right: (64, 86) for a preview at (4, 26) with side 62. Blue
    // has been the previous colour since the last setTarget(), so the swap returns it to the item.
    click(preview.x + preview.width - 2, preview.y + preview.height - 2);
    EXPECT_EQ(bytes(color(focus)), (Bytes{0, 0, 255}));
}

TEST_F(ColorSettingPaneTest, WithoutATargetNothingIsWritten) {
    // The focus object exists, but SetUp() does not hand it to the pane, so the change has no item
    // to go to.
    expectNoChange(
        [&] {
            pane->setColor({0.0f, 1.0f, 0.0f, 1.0f});
            pane->applyColor();
        },
        "free picker");
    EXPECT_EQ(pane->rgbInputs().slider(1).getValue(), 255.0) << "the sliders follow";
    EXPECT_EQ(bytes(color(focus)), (Bytes{255, 255, 255}));
}

TEST_F(ColorSettingPaneTest, AScreenPickSetsTheColourAndACancelChangesNothing) {
    pane->setTarget(focus, &color(focus), false);
    // This only starts the pick. The title bar waits as the router's receiver, and the result
    // arrives through onPickColor(): null for a cancel, otherwise a pointer to the colour.
    pane->startScreenPick();
    EXPECT_EQ(pane->titleBar().title, u"マウスクリックで色を取得");
    EXPECT_EQ(router.colorPickTarget, &pane->titleBar());
    expectNoChange([&] { pane->titleBar().onPickColor(nullptr); }, "cancelled");
    EXPECT_EQ(pane->titleBar().title, u"画像ファイル [色]");
    pane->startScreenPick();
    const Window::Rgb picked{10, 20, 30};
    expectOneStep([&] { pane->titleBar().onPickColor(&picked); }, "picked");
    // The picked bytes pass through the pane's float colour and must come out unchanged.
    EXPECT_EQ(bytes(color(focus)), (Bytes{10, 20, 30}));
}

TEST_F(ColorSettingPaneTest, UndoBringsTheItemsColourBackIntoThePane) {
    pane->setTarget(focus, &color(focus), false);
    pane->setColor({0.0f, 0.0f, 1.0f, 1.0f});
    pane->applyColor();
    // The test does not notify the pane: it has to react to the undo and read the item again, or
    // it would go on showing blue.
    undo->undo();
    EXPECT_EQ(bytes(pane->currentColor()), (Bytes{255, 255, 255}));
    EXPECT_EQ(pane->rgbInputs().slider(2).getValue(), 255.0);
}

} // namespace
