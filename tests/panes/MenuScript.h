#pragma once

#include "controls/WindowMenu.h"
#include "core/Text.h"
#include "platform/ui/Menu.h"

#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// Answers the context menu with the item of a text, searched through the submenus, keeping what the top
// menu showed: "text" for an item, "(text)" greyed, "text>" for a submenu, "-" for a separator.
class MenuScript {
public:
    explicit MenuScript(std::u16string choice = {}) : choice(std::move(choice)) {
        Platform::Ui::Menu::setRunner([this](Platform::Ui::Menu& menu, int, int) {
            shown.clear();
            for (int i = 0; i < menu.itemCount(); ++i)
                shown.push_back(entry(menu, i));
            ++count;
            if (whileOpen)
                whileOpen();
            return chosen(menu);
        });
    }
    ~MenuScript() { Platform::Ui::Menu::setRunner({}); }

    std::u16string choice;
    std::vector<std::string> shown;
    int count = 0;
    // Runs while the menu is open, before it is answered.
    std::function<void()> whileOpen;

private:
    static std::string entry(Platform::Ui::Menu& menu, int i) {
        const std::string text = System::toUtf8String(menu.textAt(i));
        const uint32_t id = menu.idAt(i);
        if (id == 0 && text.empty())
            return "-";
        const std::string item = id == 0 ? text + ">" : text;
        const bool enabled = id == 0 ? menu.isEnabledAt(i) : menu.isItemEnabled(id);
        return enabled ? item : "(" + item + ")";
    }
    uint32_t chosen(Platform::Ui::Menu& menu) const {
        for (uint32_t id = Window::RootMenu::FirstCommandId; id < Window::RootMenu::FirstCommandId + 200;
             ++id) {
            if (!choice.empty() && menu.itemText(id) == choice)
                return id;
        }
        return 0;
    }
};

} // namespace TestSupport
