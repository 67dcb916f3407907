#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;

namespace Platform::Ui {

// A menu of text items, each carrying a command id, separators and submenus. A submenu belongs to the
// menu that holds it and goes when its item is removed. An item's text is its label, then a TAB and the
// key text when there is one; keys are never bound here, the shortcut service runs them. UI thread only.
class Menu {
public:
    Menu();
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    void appendItem(uint32_t id, const std::u16string& text);
    void appendSeparator();
    // A new submenu appended under the title.
    Menu& appendSubMenu(const std::u16string& title);
    int itemCount() const;
    // Removes the item at the position, with its submenu.
    void removeAt(int position);
    // The position of the submenu's item, or -1.
    int findSubMenu(const Menu& subMenu) const;

    // Items by command id, searched through the submenus too; false or nothing when no item has the id.
    std::optional<std::u16string> itemText(uint32_t id) const;
    bool setItemText(uint32_t id, const std::u16string& text);
    bool setItemEnabled(uint32_t id, bool enabled);
    bool setItemChecked(uint32_t id, bool checked);
    bool setItemRadio(uint32_t id);
    bool isItemEnabled(uint32_t id) const;
    bool isItemChecked(uint32_t id) const;

    // Items by position: the texts of a bar's menus and their greying.
    std::u16string textAt(int position) const;
    void setTextAt(int position, const std::u16string& text);
    void setEnabledAt(int position, bool enabled);
    bool isEnabledAt(int position) const;
    // The round mark and the check of the item at the position, a submenu's item too.
    void setRadioAt(int position);
    void setCheckedAt(int position, bool checked);
    bool isCheckedAt(int position) const;
    // The command id at the position, 0 for separators and submenus.
    uint32_t idAt(int position) const;

    // Runs before the menu (or a submenu reached through a bar) opens.
    std::function<void()> aboutToShow;

    // Shows the menu at the screen point and waits until it closes; the chosen id, or 0.
    uint32_t run(int x, int y);
    // Replaces the way menus are run (tests answer without a modal loop); an empty runner restores it.
    using Runner = std::function<uint32_t(Menu& menu, int x, int y)>;
    static void setRunner(Runner runner);

    // Puts this menu's submenus into a window's menu bar, in order.
    void fillMenuBar(QMenuBar& bar);
    QMenu& native() { return *menu; }

private:
    Menu* findOwner(uint32_t id, int& position) const;

    std::unique_ptr<QMenu> menu;
    std::vector<std::unique_ptr<Menu>> subMenus;
};

// The pointer's place on the screen.
void cursorPosition(int& x, int& y);

} // namespace Platform::Ui
