#pragma once

#include "PaneWindowFixture.h"
#include "controls/RectControl.h"
#include "controls/ToolTips.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "effect/EffectItems.h"
#include "media/TextFormat.h"
#include "panes/SettingComponent.h"
#include "panes/ValueRows.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ToolTipWindow.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// The test effect with one item of every value-row kind besides its number, text and layer range.
class RowEffect : public TimelineEffect {
public:
    // The check asks to hear of its edits, as the switches of the built-in effects do.
    RowEffect(const char16_t* name, uint16_t type, uint8_t usage) : TimelineEffect(name, type, usage) {
        check.setNotify(true);
    }
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<RowEffect>(name(), typeWord(), usage());
    }

    // Records the item-changed events with the object they name.
    bool handleEvent(Effect::EffectEventRecord& record) override {
        if (record.kind == Effect::EffectEventRecord::kItemChanged)
            changes.push_back({record.object.get(), record.firstEffect.get(), record.item});
        return true;
    }

    struct Change {
        const Edit::Object* object;
        const EffectBase* effect;
        const Effect::EffectItem* item;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;
    Effect::EffectItemCheck check{itemList(), u"反転", false};
    Effect::EffectItemInteger count{itemList(), u"回数", 1, 1, -10, 10};
    Effect::EffectItemString caption{itemList(), u"名前"};
    Effect::EffectItemButton button{itemList(), u"実行", [this] { ++pressed; }};
    int pressed = 0;
};

inline RowEffect& rowEffectOf(const Edit::Object& object) {
    return static_cast<RowEffect&>(*object.effects.at(0));
}

// Rows in a block of 280 x 200 at (0, 40) of a setting pane of 300 x 300; label column 60, margins 4,
// rows 20 high. Input goes through the router; objectUpdated notifications stand for render requests.
class RowFixture : public PaneWindowFixture {
protected:
    RowFixture()
        : PaneWindowFixture(
              [](const EffectRow& row) -> std::shared_ptr<TimelineEffect> {
                  return std::make_shared<RowEffect>(row.name, row.type, row.usage);
              },
              300, 300) {}

    void SetUp() override {
        setUpWindow(std::string("[Font]\nControl=12\nEditControl=12\n[Color]\n") + kRangeColours +
                        "Grouping=808080\nBorder=ffff00\nBorderFocus=ffffff\nSliderCursor=ff00ff\n"
                        "TextSelect=000080\nButtonBodySelect=ff0000\n"
                        "[Layout]\nSettingHeaderHeight=30\nSettingItemHeight=18\n"
                        "SettingItemHeaderWidth=60\nSettingItemMarginWidth=4\n",
                    {0, 0, 300, 300});
        settings->system.screenWidth = 1920;
        settings->system.dragDistanceX = 4;
        formats.emplace();
        pane = std::make_unique<Component::SettingComponent>();
        pane->updateRect(false);
        pane->options.sliderButtonHidden = 1; // the drag surface fills each slider
        block = std::make_unique<Control::RectControl>(pane->controls, 0, 40, 280, 200);
        events->objectUpdatedListeners.add(this, [this](const std::shared_ptr<Edit::Object>&) { ++renders; });
    }
    void TearDown() override {
        block.reset();
        pane.reset();
        PaneWindowFixture::TearDown();
    }

    // Lays a row out as the block's first line (its height from the row).
    template <class Row> Row& place(Row& row) {
        row.setLayout(0, 0, 0, row.fullRect().height);
        row.updateRect();
        row.procMove();
        return row;
    }

    void setSliderOption(const char* key, int32_t value) {
        settings->system.settings->getValue("Setting", key).text = std::to_string(value);
    }

    void press(Window::Point at) { send(MessageKind::LButtonDown, at.x, at.y); }
    void release(Window::Point at) { send(MessageKind::LButtonUp, at.x, at.y); }
    void moveTo(Window::Point at) { send(MessageKind::MouseMove, at.x, at.y); }
    void click(Window::Point at) {
        press(at);
        release(at);
    }
    void key(uint32_t code) { send(MessageKind::KeyDown, 0, 0, code); }
    void hold(uint32_t code, bool held) {
        if (held)
            devices.held[code] = true;
        else
            devices.held.erase(code);
    }
    static Window::Point centre(const Window::WindowControl& control) {
        const Window::Rect& r = control.fullRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }

    std::unique_ptr<Component::SettingComponent> pane;
    std::unique_ptr<Control::RectControl> block;
    int renders = 0;
};

} // namespace TestSupport
