#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Ui {
class Menu;
}

namespace Window {

class RootMenu;

// An item as its maker keeps it, to grey, check or bind it later.
struct MenuItem {
    Platform::Ui::Menu* menu = nullptr;
    uint32_t id = 0;
};

// While a context menu is tracked and while its chosen command runs: dialogs open at the menu's place and
// controls keep their hover state. UI thread only.
struct MenuState {
    static inline bool active = false;
    static inline int x = 0; // where the last context menu opened, screen pixels
    static inline int y = 0;
};

// One menu and the root whose command map holds the handlers of its items. Submenus share the root of
// their parent, so all items under one root draw their ids from one counter. UI thread only.
class BaseMenu {
public:
    // A submenu appended to the parent under the translated title.
    BaseMenu(BaseMenu& parent, const std::u16string& title);
    BaseMenu(const BaseMenu&) = delete;
    BaseMenu& operator=(const BaseMenu&) = delete;

    // Appends an item with the translated text that runs the handler when chosen.
    MenuItem insertItem(const std::u16string& text, std::function<void()> handler);
    void insertSeparator();
    // The position of the submenu's item in this menu, or -1.
    int findSubMenu(const BaseMenu& subMenu) const;
    static void setRadioItem(const MenuItem& item);
    // Stores the handler under the root's next command id and returns the id.
    uint32_t addHandler(std::function<void()> handler);

    RootMenu& root() const { return *root_; }
    Platform::Ui::Menu& menu() const { return *menu_; }

protected:
    BaseMenu(RootMenu* root, Platform::Ui::Menu& menu) : root_(root), menu_(&menu) {}

private:
    RootMenu* root_;
    Platform::Ui::Menu* menu_;
};

// The owner of the command handlers of a menu tree. Ids count from 40000 and are never reused.
class RootMenu : public BaseMenu {
public:
    static constexpr uint32_t FirstCommandId = 40000;

    // The handler of a command id, or null.
    const std::function<void()>* findCommand(uint32_t id) const;
    // Runs the handler of a chosen item; an unknown id does nothing.
    void runCommand(uint32_t id) const;

protected:
    explicit RootMenu(Platform::Ui::Menu& menu) : BaseMenu(this, menu) {}
    ~RootMenu() = default;

private:
    friend class BaseMenu;
    std::unordered_map<uint32_t, std::function<void()>> commands;
};

// Keeps the menu a root is built on, so that it is made before the root and goes after it.
struct MenuHolder {
    MenuHolder();
    ~MenuHolder();
    std::unique_ptr<Platform::Ui::Menu> owned;
};

// A context menu made for one show.
class PopupMenu : private MenuHolder, public RootMenu {
public:
    PopupMenu() : RootMenu(*owned) {}

    // Opens at the pointer and waits; then runs onClose, then the chosen item's handler.
    void show(const std::function<void()>& onClose = {});
    // The same at a screen point.
    void showAt(int x, int y, const std::function<void()>& onClose = {});
};

class WindowMenuManager;

// One menu of the main window's bar, with the state handlers and item lists that its items register.
class WindowMenu : public BaseMenu {
public:
    using TextProvider = std::function<std::vector<std::u16string>()>;

    // Numbered or plain texts refilled each time the bar opens, each bound to the handler with its index.
    struct ItemList {
        Platform::Ui::Menu* menu = nullptr;
        uint32_t firstId = 0;
        int count = 0;
        TextProvider texts;
        bool fixed = false; // filled once, never refilled
    };

    WindowMenu(WindowMenuManager& manager, std::u16string title, int position);

    // Removes every item.
    void deleteMenuItems();
    // Sets the menu's title in the bar again, translated.
    void updateItemText();
    // Registers the item with the shortcut service under "<title>:<item text>".
    void setShortcut(const MenuItem& item, uint32_t defaultCode);
    std::u16string getShortcutName(const MenuItem& item) const;
    // The item keeps its label before the first TAB; a TAB and the key text follow when there is one.
    static void setItemKeyText(Platform::Ui::Menu& menu, uint32_t id, const std::u16string& keyText);
    // The label changes; the key text behind the TAB stays.
    static void replaceItemLabel(Platform::Ui::Menu& menu, uint32_t id, const std::u16string& label);

    void addStateHandler(const MenuItem& item, std::function<bool()> enabled);
    void addCheckHandler(const MenuItem& item, std::function<int()> checked);
    void addLabelHandler(const MenuItem& item, std::function<std::u16string()> label);
    ItemList& addItemList(Platform::Ui::Menu& menu, int count, std::function<void(int)> handler,
                          TextProvider texts);
    static void updateItemList(ItemList& list, bool numbered);
    // Fills the list once with plain texts, fixes it and registers each item without a default key.
    void registerShortcuts(ItemList& list);

    const std::u16string title;
    const int position;

private:
    WindowMenuManager& manager;
};

// Fills one menu of the bar; made at start-up and run again after a language change.
class MenuBase {
public:
    explicit MenuBase(WindowMenu& menu) : menu(menu) {}
    virtual ~MenuBase() = default;
    virtual void build() = 0;

protected:
    WindowMenu& menu;
};

// The main window's menu bar: the five menus, the command map of their items and the handlers that
// refresh their states when a menu opens. UI thread only.
class WindowMenuManager : private MenuHolder, public RootMenu {
public:
    enum Position { File = 0, Edit = 1, Display = 2, Setting = 3, Etc = 4 };

    WindowMenuManager();
    ~WindowMenuManager();

    WindowMenu& windowMenu(int position) { return *menus[position]; }
    Platform::Ui::Menu& bar() { return menu(); }

    // Runs every enable, check and label handler and refills the item lists.
    void initMenuPopup();
    // After a language change: empties the menus, drops the menu shortcuts and the handlers of the
    // states, sets the titles again and runs the builders in order. Old command ids stay taken.
    void rebuildMenus(const std::vector<MenuBase*>& builders);
    // Greys the five menus while input is disabled (an export runs).
    void setMenusEnabled(bool enabled);

private:
    friend class WindowMenu;

    std::array<std::unique_ptr<WindowMenu>, 5> menus;
    std::map<uint32_t, std::function<bool()>> enableHandlers;
    std::map<uint32_t, std::function<int()>> checkHandlers;
    std::map<uint32_t, std::function<std::u16string()>> labelHandlers;
    std::vector<std::unique_ptr<WindowMenu::ItemList>> itemLists;
};

} // namespace Window
