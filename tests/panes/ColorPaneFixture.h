/*
 * Sets up a colour pane on its own in a small window, together with an object whose effect carries
 * two colour items, for tests to drive. SetUp() goes from the window and its style through formats
 * and palettes to the pane, and makes the focus object last; the pane has no target until a test
 * gives it one. The mouse helpers turn positions into window messages, and bytes() brings item
 * colours and pane colours to one form for comparison.
 */
#pragma once

#include "PaneWindowFixture.h"
#include "controls/ToolTips.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "effect/Palette.h"
#include "media/Color.h"
#include "media/TextFormat.h"
#include "panes/ColorSettingComponent.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ToolTipWindow.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// The test effect with two colour items behind the timeline's own items.
class ColourEffect : public TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;
    std::shared_ptr<EffectBase> clone() const override {
        // Builds from name, type and usage alone, so the colour items start at their initial
        // values and not at this effect's current ones.
        return std::make_shared<ColourEffect>(name(), typeWord(), usage());
    }

    // Set while an effect of another build, whose first colour has another name or type, is made.
    static inline bool renamed = false;
    // Both flags are static and read while an effect is constructed. Set one just before making an
    // object and clear it straight after, or later effects, clones included, get the changed item
    // too.
    static inline bool retyped = false;
    // Members are constructed in declaration order, so this item comes ahead of the edge colour
    // and is the effect's first colour.
    Effect::EffectItemColor color{itemList(),
                                  renamed ? u"背景色" : u"色",
                                  255,
                                  255,
                                  255,
                                  false,
                                  retyped ? Effect::kItemOptionalColor : Effect::kItemColor};
    Effect::EffectItemColor edge{itemList(), u"縁色", 0, 0, 0, true, Effect::kItemOptionalColor};
};

inline ColourEffect& colourEffect(const Edit::Object& object) {
    // The cast is unchecked: the first effect must be a ColourEffect, so an object with another
    // effect inserted in front must not be passed. With no effects at all, at() throws.
    return static_cast<ColourEffect&>(*object.effects.at(0));
}

// The colour pane alone in a 300 x 400 window: rows 18 high, margins 4. Input goes through the router.
class ColorPaneFixture : public PaneWindowFixture {
protected:
    ColorPaneFixture()
        : PaneWindowFixture(
              [](const EffectRow& row) -> std::shared_ptr<TimelineEffect> {
                  return std::make_shared<ColourEffect>(row.name, row.type, row.usage);
              },
              300, 400) {}

    void SetUp() override {
        setUpWindow(
            std::string("[Font]\nControl=12\nEditControl=12\n[Color]\n") + kRangeColours +
                "Grouping=808080\nBackground=101010\nAnchor=00ff00\nAnchorHover=ff00ff\n"
                "AnchorEdge=000000\nText=ffffff\nTextDisable=606060\nBorder=ffff00\nBorderFocus=ffffff\n"
                "BorderHalf=303030\nBorderSelect=202020\nButtonBody=404040\nButtonBodyHover=505050\n"
                "ButtonBodyPress=606060\nButtonBodyDisable=707070\nButtonBodySelect=ff0000\n"
                "GroupingSelect=404080\nGroupingHover=606060\nTextSelect=000080\nSliderCursor=ff00ff\n"
                "[Layout]\nSettingItemHeight=18\nSettingItemHeaderWidth=60\n"
                "SettingItemMarginWidth=4\n" +
                extraStyle(),
            {0, 0, 300, 400});
        // The order matters from here: makePane() dereferences the formats, and its grid shows a
        // palette at once, so the palettes must be loaded before it.
        formats.emplace();
        registry->palettes().reloadPalette();
        makePane();
        focus = make(u"画像ファイル", 0, 0, 100);
    }
    void TearDown() override {
        // Members are destroyed after TearDown(), so without this reset the pane would still exist
        // while the base takes its own set-up down.
        pane.reset();
        PaneWindowFixture::TearDown();
    }

    // Called from SetUp() and not from the constructor, so an override takes effect. The text
    // lands behind the [Layout] keys; bare keys join that section, others need a section header
    // first.
    virtual std::string extraStyle() const { return ""; }

    // A new pane, shown and laid out, with no dialogs unless a test gives them.
    void makePane() {
        // The assignment below builds the new pane before it drops the old one; the reset keeps
        // two panes from existing at once. References into the old pane end here.
        pane.reset();
        pane = std::make_unique<Component::EffectColorSettingComponent>(*formats);
        pane->dialogs = {};
        pane->setShow(true);
        // Tests that change the window area repeat this call and procMove() before they read a
        // control's rectangle.
        pane->updateRect(false);
        pane->procMove();
    }
    void setOption(const char* key, const std::string& text) {
        settings->system.settings->getValue("Window.setting.color", key).text = text;
    }

    // Places the circle at (kCircleX, kCircleY), below everything else, with the size.
    static constexpr int32_t kCircleX = 10;
    static constexpr int32_t kCircleY = 250;
    Component::EffectColorCircleControl& placeCircle(int32_t width, int32_t height) {
        Component::EffectColorCircleControl& circle = pane->circle();
        circle.setLayout(kCircleX, kCircleY, width, height);
        circle.updateRect();
        circle.procMove();
        return circle;
    }

    void moveTo(int32_t x, int32_t y) { send(MessageKind::MouseMove, x, y); }
    void press(int32_t x, int32_t y) {
        // Moving first lets the hover reach the control under the pointer before the button goes
        // down, as with a real mouse.
        moveTo(x, y);
        send(MessageKind::LButtonDown, x, y);
    }
    void release(int32_t x, int32_t y) { send(MessageKind::LButtonUp, x, y); }
    void click(int32_t x, int32_t y) {
        press(x, y);
        release(x, y);
    }

    static std::array<uint8_t, 3> bytes(const Effect::EffectItemColor& item) {
        return {item.red, item.green, item.blue};
    }
    static std::array<uint8_t, 3> bytes(const Component::ColorRgba& color) {
        // Alpha is left out. The floats become bytes, 1.0 giving 255, so that a pane colour can be
        // compared with an item's stored bytes.
        const Media::RGB8 rgb = Media::RGB8::fromFloat(color[0], color[1], color[2]);
        return {rgb.r, rgb.g, rgb.b};
    }

    std::unique_ptr<Component::EffectColorSettingComponent> pane;
    Edit::ObjectHandle focus;
};

} // namespace TestSupport
