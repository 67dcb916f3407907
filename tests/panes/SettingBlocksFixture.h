#pragma once

#include "PaneWindowFixture.h"
#include "SettingColours.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "core/Log.h"
#include "core/SettingService.h"
#include "panes/EffectBlock.h"
#include "panes/SettingComponent.h"
#include "platform/ui/Menu.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// Stands in for the preview's render worker: it asks for a frame on every object update and cursor move.
struct CountingRenderer {
    explicit CountingRenderer(Event::EventService& events) : events(events) {
        events.objectUpdatedListeners.add(this, [this](const Edit::ObjectHandle&) { ++requests; });
        events.frameListeners.add(this, [this](int) { ++requests; });
    }
    ~CountingRenderer() { events.removeListeners(this); }
    Event::EventService& events;
    int requests = 0;
};

// Blocks without rows while it lives: the pane's own rows need the drawing resources that the pane
// fixtures do without.
class NoRowMakers {
public:
    NoRowMakers() : saved_(Component::rowMakers()) { Component::rowMakers().clear(); }
    ~NoRowMakers() { Component::rowMakers() = saved_; }
    NoRowMakers(const NoRowMakers&) = delete;
    NoRowMakers& operator=(const NoRowMakers&) = delete;

private:
    std::map<Component::EffectItemControlKind, Component::RowMaker> saved_;
};

// A setting pane of 200 x 320 on the edit service of a new project, the INFO lines kept, a renderer
// counting its requests.
class SettingBlocksFixture : public TimelineFixture, protected PictureWindow {
protected:
    NoRowMakers noRows_;

    explicit SettingBlocksFixture(MakeEffect make = makeTimelineEffect)
        : TimelineFixture(std::move(make)), PictureWindow(200, 320) {}

    void SetUp() override {
        TimelineFixture::SetUp();
        ensureUiApplication();
        folder.writeFile("install/style.conf",
                         std::string("[Font]\nControl=12\n[Color]\n") + kRangeColours + kSettingColours +
                             "[Layout]\nSettingHeaderHeight=" + std::to_string(headerHeight) +
                             "\nSettingItemHeight=18\n"
                             "ScrollBarSize=10\n");
        folder.makeFolder("install/default");
        settings = std::make_unique<Setting::SettingService>();
        service.laidOut = {0, 0, 200, 320};
        pane = std::make_unique<Component::SettingComponent>();
        pane->updateRect(false);
        pane->procMove();
        renderer.emplace(*events);
        infoLines().clear();
        System::Log::setOutput(&keepInfo);
    }
    void TearDown() override {
        System::Log::setOutput(nullptr);
        renderer.reset();
        pane.reset();
        TimelineFixture::TearDown();
    }

    static std::vector<std::string>& infoLines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void keepInfo(const System::Log::Type& type, const char* place, const char* message) {
        if (&type == &System::Log::Type::Info)
            infoLines().push_back(std::string(place) + " " + message);
    }

    // An image object from 0 to 99 on the layer, cut at 40, with the filters named behind its output,
    // focused so that the pane shows it.
    Edit::ObjectHandle showObject(const std::vector<const char16_t*>& filters, int32_t layer = 0,
                                  const char16_t* input = u"画像ファイル") {
        Edit::ObjectHandle object = make(input, layer, 0, 99);
        object->sections = {40};
        for (const char16_t* filter : filters) {
            Edit::EffectManager::setEffectByDefine(*object, registry->findEffect(filter));
        }
        Edit::EffectManager::resizeItemValues(*object);
        edit->setFocusObject(object);
        return object;
    }

    std::string savedProject() {
        const std::u16string path = folder.wide("state.zsp");
        EXPECT_TRUE(edit->saveProject(path, true));
        return folder.readFile("state.zsp");
    }

    size_t steps() { return scene().undoHistory.steps.size(); }

    // Runs a change and checks that it is exactly one undo step, which undo and redo take back and forth
    // as the saved project shows it. Returns the last INFO line of the change.
    std::string expectOneStep(const std::function<void()>& change, const char* what) {
        SCOPED_TRACE(what);
        const std::string before = savedProject();
        const size_t count = steps();
        change();
        const std::string line = infoLines().empty() ? std::string() : infoLines().back();
        const std::string after = savedProject();
        EXPECT_NE(after, before);
        EXPECT_EQ(steps(), count + 1);
        undo->undo();
        EXPECT_EQ(savedProject(), before);
        undo->redo();
        EXPECT_EQ(savedProject(), after);
        return line;
    }

    // The items of a menu by their texts.
    struct MenuEntry {
        std::u16string text;
        uint32_t id;
        bool enabled;
    };
    static std::vector<MenuEntry> entries(const Platform::Ui::Menu& menu) {
        std::vector<MenuEntry> found;
        for (int i = 0; i < menu.itemCount(); ++i)
            found.push_back({menu.textAt(i), menu.idAt(i), menu.isEnabledAt(i)});
        return found;
    }
    static std::optional<MenuEntry> entry(const Platform::Ui::Menu& menu, const std::u16string& text) {
        for (const MenuEntry& e : entries(menu)) {
            if (e.text == text)
                return e;
        }
        return std::nullopt;
    }

    static Canvas::Color colour(uint32_t value) {
        return {float((value >> 16) & 0xff) / 255.0f, float((value >> 8) & 0xff) / 255.0f,
                float(value & 0xff) / 255.0f, 1.0f};
    }

    int32_t headerHeight = 30; // a derived fixture may set another before SetUp
    std::unique_ptr<Component::SettingComponent> pane;
    std::optional<CountingRenderer> renderer;
};

// Answers a popup menu with the item of a text, keeping the texts it showed.
class MenuAnswer {
public:
    explicit MenuAnswer(std::u16string choice) : choice(std::move(choice)) {
        Platform::Ui::Menu::setRunner([this](Platform::Ui::Menu& menu, int, int) {
            uint32_t chosen = 0;
            for (int i = 0; i < menu.itemCount(); ++i) {
                texts.push_back(menu.textAt(i));
                if (menu.textAt(i) == this->choice)
                    chosen = menu.idAt(i);
            }
            ++shown;
            return chosen;
        });
    }
    ~MenuAnswer() { Platform::Ui::Menu::setRunner({}); }

    std::u16string choice;
    std::vector<std::u16string> texts;
    int shown = 0;
};

} // namespace TestSupport
