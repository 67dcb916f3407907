#pragma once

#include "../controls/PaneFixture.h"
#include "../timeline/TimelineFixture.h"
#include "controls/ToolTips.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "media/TextFormat.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Message.h"
#include "platform/ui/ToolTipWindow.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TestSupport {

// A tooltip that keeps its text and shows nothing.
class QuietTip : public Platform::Ui::ToolTipWindow {
public:
    void setText(const std::u16string& value) override { text = value; }
    int32_t width() const override { return 10; }
    void moveTo(Platform::Ui::Point) override {}
    void setVisible(bool) override {}
    int32_t virtualScreenRight() const override { return 1920; }
    std::u16string text;
};

// A timeline and one main window drawn into a picture of the given size, with the services a pane draws
// and takes input through. Input goes through the router, menus are answered by their item texts, and
// undo steps are checked against the saved project.
class PaneWindowFixture : public TimelineFixture, protected PictureWindow {
protected:
    using MakeTip = std::function<std::unique_ptr<Platform::Ui::ToolTipWindow>()>;

    PaneWindowFixture(
        MakeEffect make, int32_t width, int32_t height,
        MakeTip tip = [] { return std::make_unique<QuietTip>(); })
        : TimelineFixture(std::move(make)), PictureWindow(uint32_t(width), uint32_t(height)),
          tips(std::move(tip)) {}

    // A tooltip maker that leaves the tooltip it made where the test reads it.
    template <class Tip> static MakeTip keeping(Tip*& tip) {
        return [&tip]() -> std::unique_ptr<Platform::Ui::ToolTipWindow> {
            auto made = std::make_unique<Tip>();
            tip = made.get();
            return made;
        };
    }

    // The timeline, the style and the settings read from it, and the window service laid out at the rect.
    void setUpWindow(const std::string& style, Window::Rect laidOut) {
        TimelineFixture::SetUp();
        ensureUiApplication();
        folder.writeFile("install/style.conf", style);
        settings = std::make_unique<Setting::SettingService>();
        service.laidOut = laidOut;
    }
    void TearDown() override {
        Platform::Ui::Menu::setRunner({});
        TimelineFixture::TearDown();
    }

    bool send(MessageKind kind, int32_t x, int32_t y, uint32_t key = 0, int32_t wheel = 0) {
        Message message;
        message.kind = kind;
        message.point = {x, y};
        message.key = key;
        message.wheelDelta = wheel;
        message.modifiers = devices.modifiers();
        return router.handleMessage(&window, message);
    }
    void type(std::u16string_view text) {
        for (char16_t unit : text) {
            Message message;
            message.kind = MessageKind::Char;
            message.text = std::u16string(1, unit);
            message.modifiers = devices.modifiers();
            router.handleMessage(&window, message);
        }
    }
    // Drags the files over the point and drops them there: whether the drag and the drop were taken.
    std::pair<bool, bool> dropFiles(std::vector<std::u16string> files, Platform::Ui::Point at) {
        Platform::Ui::DropRecord record;
        record.files = std::move(files);
        record.point = at;
        Message message;
        message.point = at;
        message.drop = &record;
        message.kind = MessageKind::DragOver;
        router.handleMessage(&window, message);
        const bool over = record.accepted;
        record.accepted = false;
        message.kind = MessageKind::Drop;
        router.handleMessage(&window, message);
        return {over, record.accepted};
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
    // The change leaves the project and its history alone.
    void expectNoChange(const std::function<void()>& change, const std::string& what) {
        const std::string before = savedProject("before.zsp");
        const size_t was = steps();
        change();
        EXPECT_EQ(steps(), was) << what;
        EXPECT_TRUE(savedProject("after.zsp") == before) << what;
    }

    std::optional<Resource::TextFormatList> formats; // made once the settings are read, or before
    Window::ToolTips tips;
    std::vector<std::u16string> shownMenu;
    std::vector<std::u16string> checkedItems;
    std::vector<std::u16string> disabledItems;
    int menusShown = 0;
};

} // namespace TestSupport
