#pragma once

#include "../controls/PaneFixture.h"
#include "../timeline/TimelineFixture.h"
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
        return std::make_shared<ColourEffect>(name(), typeWord(), usage());
    }

    // Set while an effect of another build, whose first colour has another name, is made.
    static inline bool renamed = false;
    Effect::EffectItemColor color{itemList(), renamed ? u"背景色" : u"色", 255, 255, 255};
    Effect::EffectItemColor edge{itemList(), u"縁色", 0, 0, 0, true, Effect::kItemOptionalColor};
};

inline ColourEffect& colourEffect(const Edit::Object& object) {
    return static_cast<ColourEffect&>(*object.effects.at(0));
}

class QuietTip : public Platform::Ui::ToolTipWindow {
public:
    void setText(const std::u16string& value) override { text = value; }
    int32_t width() const override { return 10; }
    void moveTo(Platform::Ui::Point) override {}
    void setVisible(bool) override {}
    int32_t virtualScreenRight() const override { return 1920; }
    std::u16string text;
};

// The colour pane alone in a 300 x 400 window: rows 18 high, margins 4. Input goes through the router.
class ColorPaneFixture : public TimelineFixture {
protected:
    ColorPaneFixture()
        : TimelineFixture([](const EffectRow& row) -> std::shared_ptr<TimelineEffect> {
              return std::make_shared<ColourEffect>(row.name, row.type, row.usage);
          }) {}

    void SetUp() override {
        TimelineFixture::SetUp();
        ensureUiApplication();
        folder.writeFile(
            "install/style.conf",
            std::string("[Font]\nControl=12\nEditControl=12\n[Color]\n") + kRangeColours +
                "Grouping=808080\nBackground=101010\nAnchor=00ff00\nAnchorHover=ff00ff\n"
                "AnchorEdge=000000\nText=ffffff\nTextDisable=606060\nBorder=ffff00\nBorderFocus=ffffff\n"
                "BorderHalf=303030\nBorderSelect=202020\nButtonBody=404040\nButtonBodyHover=505050\n"
                "ButtonBodyPress=606060\nButtonBodyDisable=707070\nButtonBodySelect=ff0000\n"
                "GroupingSelect=404080\nGroupingHover=606060\nTextSelect=000080\nSliderCursor=ff00ff\n"
                "[Layout]\nSettingItemHeight=18\nSettingItemHeaderWidth=60\n"
                "SettingItemMarginWidth=4\n" +
                extraStyle());
        settings = std::make_unique<Setting::SettingService>();
        formats.emplace();
        registry->palettes().reloadPalette();
        service.window = &window;
        service.root = &root;
        service.resources = &resources;
        service.laidOut = {0, 0, 300, 400};
        makePane();
        focus = make(u"画像ファイル", 0, 0, 100);
    }
    void TearDown() override {
        Platform::Ui::Menu::setRunner({});
        pane.reset();
        TimelineFixture::TearDown();
    }

    virtual std::string extraStyle() const { return ""; }

    // A new pane, shown and laid out, with no dialogs unless a test gives them.
    void makePane() {
        pane.reset();
        pane = std::make_unique<Component::EffectColorSettingComponent>(*formats);
        pane->dialogs = {};
        pane->setShow(true);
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

    bool send(MessageKind kind, int32_t x, int32_t y) {
        Message message;
        message.kind = kind;
        message.point = {x, y};
        return router.handleMessage(&window, message);
    }
    void moveTo(int32_t x, int32_t y) { send(MessageKind::MouseMove, x, y); }
    void press(int32_t x, int32_t y) {
        moveTo(x, y);
        send(MessageKind::LButtonDown, x, y);
    }
    void release(int32_t x, int32_t y) { send(MessageKind::LButtonUp, x, y); }
    void click(int32_t x, int32_t y) {
        press(x, y);
        release(x, y);
    }

    // Menus answer with the first item of the text (none when empty) and keep what they showed.
    void answerMenus(std::u16string choice) {
        Platform::Ui::Menu::setRunner([this, choice](Platform::Ui::Menu& menu, int, int) -> uint32_t {
            shownMenu.clear();
            checkedItems.clear();
            disabledItems.clear();
            uint32_t chosen = 0;
            for (int i = 0; i < menu.itemCount(); ++i) {
                const uint32_t id = menu.idAt(i);
                if (id == 0)
                    continue;
                shownMenu.push_back(menu.textAt(i));
                if (menu.isItemChecked(id))
                    checkedItems.push_back(menu.textAt(i));
                if (!menu.isItemEnabled(id))
                    disabledItems.push_back(menu.textAt(i));
                if (menu.textAt(i) == choice && chosen == 0)
                    chosen = id;
            }
            ++menusShown;
            return chosen;
        });
    }

    std::string savedProject(const char* name) {
        const std::u16string path = folder.wide(name);
        EXPECT_TRUE(edit->saveProject(path, true));
        return folder.readFile(name);
    }
    size_t steps() { return scene().undoHistory.steps.size() - scene().undoHistory.undone; }

    // The change is one undo step: undone, the project saves as before; redone, as after.
    void expectOneStep(const std::function<void()>& change, const std::string& what) {
        const std::string before = savedProject("before.zsp");
        const size_t was = steps();
        change();
        EXPECT_EQ(steps(), was + 1) << what;
        const std::string after = savedProject("after.zsp");
        EXPECT_TRUE(after != before) << what;
        undo->undo();
        EXPECT_TRUE(savedProject("undone.zsp") == before) << "undone: " << what;
        undo->redo();
        EXPECT_TRUE(savedProject("redone.zsp") == after) << "redone: " << what;
    }
    void expectNoChange(const std::function<void()>& change, const std::string& what) {
        const std::string before = savedProject("before.zsp");
        const size_t was = steps();
        change();
        EXPECT_EQ(steps(), was) << what;
        EXPECT_TRUE(savedProject("after.zsp") == before) << what;
    }

    static std::array<uint8_t, 3> bytes(const Effect::EffectItemColor& item) {
        return {item.red, item.green, item.blue};
    }
    static std::array<uint8_t, 3> bytes(const Component::ColorRgba& color) {
        const Media::RGB8 rgb = Media::RGB8::fromFloat(color[0], color[1], color[2]);
        return {rgb.r, rgb.g, rgb.b};
    }

    std::unique_ptr<Setting::SettingService> settings;
    Media::Direct2DService direct2d;
    std::optional<Resource::TextFormatList> formats; // made once the settings are read
    Media::ImageService images;
    Media::WindowPicture picture{300, 400};
    Media::RenderTarget root{picture};
    Window::WindowResourceSet resources{root};
    ManualTimers timers;
    FakeDevices devices;
    Window::WindowMouseService router{devices};
    FakeWindow window{router};
    PictureClientService service;
    Window::ToolTips tips{[] { return std::make_unique<QuietTip>(); }};
    std::unique_ptr<Component::EffectColorSettingComponent> pane;
    Edit::ObjectHandle focus;
    std::vector<std::u16string> shownMenu;
    std::vector<std::u16string> checkedItems;
    std::vector<std::u16string> disabledItems;
    int menusShown = 0;
};

} // namespace TestSupport
