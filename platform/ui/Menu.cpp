/*
 * Wraps a QMenu as a tree: a command item is a QAction whose data holds its id, and a submenu is a
 * Menu owned by its parent's subMenus list. The calls by id go through findOwner, which gives the
 * menu holding the item and its position there, and then act on that menu by position. Positions
 * count separators and submenu items too and shift after a removal, so they are looked up anew for
 * each call. run hands the menu to a runner shared by the whole program, or without one executes
 * the QMenu.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <cassert>

namespace Platform::Ui {

namespace {

// Empty until setRunner fills it; run takes an empty runner as the sign to show the real menu.
Menu::Runner& runner() {
    static Menu::Runner current;
    return current;
}

QString toQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

} // namespace

Menu::Menu() : menu(std::make_unique<QMenu>()) {
    // The callback is read when the signal fires, so one set or replaced after construction counts
    // too. The captured this stays valid because a Menu can be neither copied nor moved.
    QObject::connect(menu.get(), &QMenu::aboutToShow, [this] {
        if (aboutToShow)
            aboutToShow();
    });
}

Menu::~Menu() = default;

void Menu::appendItem(uint32_t id, const std::u16string& text) {
    QAction* action = menu->addAction(toQString(text));
    action->setData(QVariant::fromValue(id));
}

void Menu::appendSeparator() {
    menu->addSeparator();
}

// The reference survives later appends, since the vector holds pointers, and ends when removeAt
// drops the submenu. QMenu::addMenu takes no ownership, so subMenus must keep the new menu alive.
Menu& Menu::appendSubMenu(const std::u16string& title) {
    subMenus.push_back(std::make_unique<Menu>());
    Menu& subMenu = *subMenus.back();
    subMenu.menu->setTitle(toQString(title));
    menu->addMenu(subMenu.menu.get());
    return subMenu;
}

int Menu::itemCount() const {
    return int(menu->actions().size());
}

void Menu::removeAt(int position) {
    assert(position >= 0 && position < itemCount());
    QAction* action = menu->actions().at(position);
    menu->removeAction(action);
    const auto owned = std::find_if(subMenus.begin(), subMenus.end(), [action](const auto& subMenu) {
        return subMenu->menu->menuAction() == action;
    });
    // A submenu's action belongs to its own QMenu and goes with the erased Menu; falling through
    // to the delete below would free it twice.
    if (owned != subMenus.end()) {
        subMenus.erase(owned);
        return;
    }
    delete action; // the menu made it and no longer holds it
}

// Looks only at this menu's own items, not inside its submenus.
int Menu::findSubMenu(const Menu& subMenu) const {
    return int(menu->actions().indexOf(subMenu.menu->menuAction()));
}

// Searches this menu's own items first, then each submenu in the order added, so with duplicate
// ids the first one met wins. Position is written only on a find. Separators and submenu items are
// skipped because their unset data reads as 0 and would match an id of 0.
Menu* Menu::findOwner(uint32_t id, int& position) const {
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        if (!actions[i]->menu() && !actions[i]->isSeparator() && actions[i]->data().toUInt() == id) {
            position = i;
            return const_cast<Menu*>(this);
        }
    }
    for (const auto& subMenu : subMenus) {
        if (Menu* owner = subMenu->findOwner(id, position))
            return owner;
    }
    return nullptr;
}

std::optional<std::u16string> Menu::itemText(uint32_t id) const {
    int position = 0;
    const Menu* owner = findOwner(id, position);
    if (!owner)
        return std::nullopt;
    return owner->textAt(position);
}

bool Menu::setItemText(uint32_t id, const std::u16string& text) {
    int position = 0;
    Menu* owner = findOwner(id, position);
    if (owner)
        owner->setTextAt(position, text);
    return owner;
}

bool Menu::setItemEnabled(uint32_t id, bool enabled) {
    int position = 0;
    Menu* owner = findOwner(id, position);
    if (owner)
        owner->setEnabledAt(position, enabled);
    return owner;
}

bool Menu::setItemChecked(uint32_t id, bool checked) {
    int position = 0;
    Menu* owner = findOwner(id, position);
    if (!owner)
        return false;
    owner->setCheckedAt(position, checked);
    return true;
}

bool Menu::setItemRadio(uint32_t id) {
    int position = 0;
    Menu* owner = findOwner(id, position);
    if (owner)
        owner->setRadioAt(position);
    return owner;
}

bool Menu::isItemEnabled(uint32_t id) const {
    int position = 0;
    const Menu* owner = findOwner(id, position);
    // False both for a disabled item and for an id that no item has.
    return owner && owner->isEnabledAt(position);
}

bool Menu::isItemChecked(uint32_t id) const {
    int position = 0;
    const Menu* owner = findOwner(id, position);
    return owner && owner->menu->actions().at(position)->isChecked();
}

std::u16string Menu::textAt(int position) const {
    return menu->actions().at(position)->text().toStdU16String();
}

void Menu::setTextAt(int position, const std::u16string& text) {
    menu->actions().at(position)->setText(toQString(text));
}

void Menu::setEnabledAt(int position, bool enabled) {
    menu->actions().at(position)->setEnabled(enabled);
}

bool Menu::isEnabledAt(int position) const {
    return menu->actions().at(position)->isEnabled();
}

void Menu::setRadioAt(int position) {
    // A group of one shows the round mark and leaves the other items alone.
    QAction* action = menu->actions().at(position);
    // The action is the group's parent, so the group goes when the item is deleted.
    auto* group = new QActionGroup(action);
    // A strictly exclusive group would not let the user uncheck its only item once it is checked.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(action);
    action->setCheckable(true);
}

void Menu::setCheckedAt(int position, bool checked) {
    QAction* action = menu->actions().at(position);
    // Checking makes a plain item checkable; clearing changes nothing here, so a plain item stays
    // plain and a radio item keeps its round mark.
    action->setCheckable(checked || action->isCheckable());
    action->setChecked(checked);
}

bool Menu::isCheckedAt(int position) const {
    return menu->actions().at(position)->isChecked();
}

uint32_t Menu::idAt(int position) const {
    const QAction* action = menu->actions().at(position);
    if (action->menu() || action->isSeparator())
        return 0;
    return action->data().toUInt();
}

uint32_t Menu::run(int x, int y) {
    if (runner())
        return runner()(*this, x, y);
    // Blocks in a nested event loop, so other handlers run before it returns. The result is null
    // when the menu is dismissed, which gives 0, as does a submenu's own item.
    const QAction* chosen = menu->exec(QPoint(x, y));
    return chosen && !chosen->menu() ? chosen->data().toUInt() : 0;
}

void Menu::setRunner(Runner replacement) {
    runner() = std::move(replacement);
}

// The bar takes no ownership, so this Menu must outlive the bar's use of the submenus. Plain items
// and separators of this menu are not carried over, and opening a submenu from the bar fires that
// submenu's aboutToShow, not this menu's.
void Menu::fillMenuBar(QMenuBar& bar) {
    for (const auto& subMenu : subMenus)
        bar.addMenu(subMenu->menu.get());
}

void cursorPosition(int& x, int& y) {
    const QPoint point = QCursor::pos();
    x = point.x();
    y = point.y();
}

} // namespace Platform::Ui
