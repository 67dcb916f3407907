/*
 * Builds menus whose items carry numeric command ids and keeps the handler for each id at the root
 * of the menu tree. A popup runs its menu, waits for the choice and then calls the chosen handler
 * itself. The bar's menus instead refresh their enabled, checked and label states and their lists
 * from registered callbacks whenever one of them is about to show. A rebuild clears items and
 * callbacks before the builders add new ones, but keeps the command map, from whose size the next
 * id is derived.
 */
#include "controls/WindowMenu.h"

#include "controls/Shortcut.h"
#include "controls/WindowMouseService.h"
#include "core/Provider.h"
#include "core/TranslateService.h"
#include "platform/ui/Menu.h"

#include <cassert>
#include <cstdio>

namespace Window {

namespace {

constexpr const char16_t* Titles[] = {u"ファイル", u"編集", u"表示", u"設定", u"その他"};
constexpr size_t NumberedTextLimit = 519;

// Without a TAB, find returns npos and substr keeps the whole text.
std::u16string labelOf(const std::u16string& text) {
    return text.substr(0, text.find(u'\t'));
}

// Number 1 with "Intro" gives "&1 Intro", where the ampersand marks the digit as the access key.
// The prefix counts towards the limit, so an overlong text loses its end.
std::u16string numbered(int number, const std::u16string& text) {
    const std::string prefix = "&" + std::to_string(number) + " ";
    std::u16string result(prefix.begin(), prefix.end());
    result += text;
    if (result.size() > NumberedTextLimit)
        result.resize(NumberedTextLimit);
    return result;
}

// Clears the flag when the handler returns or throws.
struct ActiveScope {
    ActiveScope() { MenuState::active = true; }
    ~ActiveScope() { MenuState::active = false; }
};

} // namespace

BaseMenu::BaseMenu(BaseMenu& parent, const std::u16string& title)
    : root_(parent.root_), menu_(&parent.menu_->appendSubMenu(Translate::translateText(title))) {
}

uint32_t BaseMenu::addHandler(std::function<void()> handler) {
    auto& commands = root_->commands;
    // The map size serves as the counter: the first id is 40000, the third 40002. This holds only
    // while nothing is erased from the map; after an erase, a new id could equal a live one and
    // emplace would drop the new handler.
    const uint32_t id = RootMenu::FirstCommandId + static_cast<uint32_t>(commands.size());
    commands.emplace(id, std::move(handler));
    return id;
}

MenuItem BaseMenu::insertItem(const std::u16string& text, std::function<void()> handler) {
    const uint32_t id = addHandler(std::move(handler));
    menu_->appendItem(id, Translate::translateText(text));
    return {menu_, id};
}

void BaseMenu::insertSeparator() {
    menu_->appendSeparator();
}

int BaseMenu::findSubMenu(const BaseMenu& subMenu) const {
    return menu_->findSubMenu(*subMenu.menu_);
}

void BaseMenu::setRadioItem(const MenuItem& item) {
    item.menu->setItemRadio(item.id);
}

const std::function<void()>* RootMenu::findCommand(uint32_t id) const {
    const auto found = commands.find(id);
    return found == commands.end() ? nullptr : &found->second;
}

void RootMenu::runCommand(uint32_t id) const {
    // An item may be stored with an empty handler; calling an empty std::function would throw.
    if (const std::function<void()>* handler = findCommand(id); handler && *handler)
        (*handler)();
}

MenuHolder::MenuHolder() : owned(std::make_unique<Platform::Ui::Menu>()) {
}

MenuHolder::~MenuHolder() = default;

void PopupMenu::show(const std::function<void()>& onClose) {
    int x = 0, y = 0;
    Platform::Ui::cursorPosition(x, y);
    showAt(x, y, onClose);
}

void PopupMenu::showAt(int x, int y, const std::function<void()>& onClose) {
    MenuState::x = x;
    MenuState::y = y;
    // The menu takes the mouse: the release of a press that opened it goes to the menu.
    if (auto* router = WindowMouseService::instance())
        router->endPress();
    uint32_t chosen = 0;
    {
        // The inner block ends the active state before onClose runs; it is set again below for the
        // chosen command.
        ActiveScope active;
        chosen = menu().run(MenuState::x, MenuState::y);
    }
    // Runs on a cancelled menu too, and before the command, so the command sees whatever onClose
    // has restored.
    if (onClose)
        onClose();
    // Zero means that nothing was chosen; it cannot clash with a command, as ids start at 40000.
    if (chosen == 0)
        return;
    ActiveScope active;
    runCommand(chosen);
}

WindowMenu::WindowMenu(WindowMenuManager& manager, std::u16string title, int position)
    : BaseMenu(manager, title), title(std::move(title)), position(position), manager(manager) {
}

void WindowMenu::deleteMenuItems() {
    while (menu().itemCount() > 0)
        menu().removeAt(0);
}

void WindowMenu::updateItemText() {
    manager.bar().setTextAt(position, Translate::translateText(title));
}

// The key text is cut off, so the name stays the same when the item's key changes. Both parts are
// in the current language.
std::u16string WindowMenu::getShortcutName(const MenuItem& item) const {
    return Translate::translateText(title) + u":" + labelOf(item.menu->itemText(item.id).value_or(u""));
}

void WindowMenu::setShortcut(const MenuItem& item, uint32_t defaultCode) {
    if (ShortcutRegistry* registry = System::findService<ShortcutRegistry>())
        registry->registerShortcut(getShortcutName(item), defaultCode, {}, item.menu, item.id);
}

void WindowMenu::setItemKeyText(Platform::Ui::Menu& menu, uint32_t id, const std::u16string& keyText) {
    // Dropping the old key text first keeps repeated calls from piling up: "Open", TAB, "Ctrl+O"
    // given "F3" becomes "Open", TAB, "F3".
    std::u16string text = labelOf(menu.itemText(id).value_or(u""));
    if (!keyText.empty())
        text += u"\t" + keyText;
    menu.setItemText(id, text);
}

void WindowMenu::replaceItemLabel(Platform::Ui::Menu& menu, uint32_t id, const std::u16string& label) {
    const std::u16string text = menu.itemText(id).value_or(u"");
    const size_t tab = text.find(u'\t');
    menu.setItemText(id, tab == std::u16string::npos ? label : label + text.substr(tab));
}

void WindowMenu::addStateHandler(const MenuItem& item, std::function<bool()> enabled) {
    // Assigning by id means a second handler for the same item replaces the first.
    manager.enableHandlers[item.id] = std::move(enabled);
}

void WindowMenu::addCheckHandler(const MenuItem& item, std::function<int()> checked) {
    manager.checkHandlers[item.id] = std::move(checked);
}

void WindowMenu::addLabelHandler(const MenuItem& item, std::function<std::u16string()> label) {
    manager.labelHandlers[item.id] = std::move(label);
}

WindowMenu::ItemList& WindowMenu::addItemList(Platform::Ui::Menu& listMenu, int count,
                                              std::function<void(int)> handler, TextProvider texts) {
    auto list = std::make_unique<ItemList>();
    list->menu = &listMenu;
    list->count = count;
    list->texts = std::move(texts);
    // The handlers are added without a break, so their ids are consecutive and firstId + index
    // leads to handler(index). With a count of 0, firstId stays 0.
    for (int index = 0; index < count; ++index) {
        const uint32_t id = addHandler([handler, index] { handler(index); });
        if (index == 0)
            list->firstId = id;
    }
    manager.itemLists.push_back(std::move(list));
    // The list lives on the heap, so this reference survives growth of the vector; it ends when
    // rebuildMenus clears the lists.
    return *manager.itemLists.back();
}

void WindowMenu::updateItemList(ItemList& list, bool numbered) {
    if (list.fixed)
        return;
    while (list.menu->itemCount() > 0)
        list.menu->removeAt(0);
    // The provider may return fewer texts than count, but not more: ids beyond the reserved range
    // belong to other items or to none.
    const std::vector<std::u16string> texts = list.texts();
    for (size_t i = 0; i < texts.size(); ++i) {
        const int index = static_cast<int>(i);
        list.menu->appendItem(list.firstId + index,
                              numbered ? Window::numbered(index + 1, texts[i]) : texts[i]);
    }
}

void WindowMenu::registerShortcuts(ItemList& list) {
    updateItemList(list, false);
    // Set after the fill, because updateItemList returns at once for a fixed list. Later refreshes
    // then leave the registered items in place.
    list.fixed = true;
    ShortcutRegistry* registry = System::findService<ShortcutRegistry>();
    if (!registry)
        return;
    for (int position = 0; position < list.menu->itemCount(); ++position) {
        const uint32_t id = list.menu->idAt(position);
        registry->registerShortcut(Translate::translateText(title) + u":" + list.menu->textAt(position), 0,
                                   {}, list.menu, id);
    }
}

WindowMenuManager::WindowMenuManager() : RootMenu(*owned) {
    for (int position = 0; position < 5; ++position) {
        menus[position] = std::make_unique<WindowMenu>(*this, Titles[position], position);
        // Whichever of the five menus opens, the state of the whole bar is refreshed.
        menus[position]->menu().aboutToShow = [this] { initMenuPopup(); };
    }
}

WindowMenuManager::~WindowMenuManager() = default;

void WindowMenuManager::initMenuPopup() {
    for (const auto& [id, enabled] : enableHandlers)
        bar().setItemEnabled(id, enabled());
    // Zero and negative results both clear the check mark.
    for (const auto& [id, checked] : checkHandlers)
        bar().setItemChecked(id, checked() > 0);
    for (const auto& [id, label] : labelHandlers)
        WindowMenu::replaceItemLabel(bar(), id, label());
    for (const auto& list : itemLists)
        WindowMenu::updateItemList(*list, true);
}

void WindowMenuManager::rebuildMenus(const std::vector<MenuBase*>& builders) {
    // Items go first, then the shortcuts and callbacks that refer to them by id or menu pointer.
    // The builders must come last, since they register new callbacks that a later clear would
    // remove.
    for (const auto& windowMenu : menus)
        windowMenu->deleteMenuItems();
    if (ShortcutRegistry* registry = System::findService<ShortcutRegistry>())
        registry->removeMenuShortcuts();
    enableHandlers.clear();
    checkHandlers.clear();
    labelHandlers.clear();
    itemLists.clear();
    for (const auto& windowMenu : menus)
        windowMenu->updateItemText();
    for (MenuBase* builder : builders)
        builder->build();
}

void WindowMenuManager::setMenusEnabled(bool enabled) {
    for (int position = 0; position < 5; ++position)
        bar().setEnabledAt(position, enabled);
}

} // namespace Window
