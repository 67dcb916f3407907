/*
 * Edits the entries of one generated menu as list rows and writes the result back only when the
 * dialog is decided. show() builds the list, with loadItems() turning a service's definitions into
 * rows, then runs the dialog and calls apply(). Rows hold copies of label and visibility, so
 * edits, moves and checks stay in the list until apply() copies them into the definitions. The row
 * menu's commands rearrange the order shown, which apply() turns into order numbers.
 */
#include "controls/MenuDefineDialog.h"

#include "controls/DialogItems.h"
#include "controls/WindowMenu.h"
#include "core/MenuDefineBase.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "effect/EffectService.h"
#include "effect/MenuDefine.h"
#include "effect/MovementParams.h"
#include "effect/Palette.h"
#include "media/FontManager.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <memory>

namespace Dialog {

namespace {

// Each row keeps the address of its definition, so no pointer may be null and the definitions must
// live until apply() has run.
template <class Define> void addRows(MenuDefineDialog::List& list, const std::vector<Define*>& definitions) {
    for (Define* definition : definitions)
        list.addRow(std::make_unique<MenuDefineDialog::MenuDefineItem>(*definition));
}

} // namespace

// Any hide value other than 0 counts as hidden; apply() later writes it back as 1.
MenuDefineDialog::MenuDefineItem::MenuDefineItem(Menu::MenuDefineBase& definition)
    : name(definition.getName()), label(definition.label), shown(definition.hide == 0),
      definition(&definition) {
}

std::u16string MenuDefineDialog::MenuDefineItem::getText(int32_t column) const {
    if (column == 0)
        return name;
    return column == 1 ? label : std::u16string();
}

// build() gives an editor to column 1 only, and the unchecked cast relies on that editor being a
// DialogItemComboBox.
void MenuDefineDialog::MenuDefineItem::setEditValue(int32_t column, DialogItem& editor) {
    assert(column == 1);
    static_cast<DialogItemComboBox&>(editor).value = label;
}

void MenuDefineDialog::MenuDefineItem::getEditValue(int32_t column, DialogItem& editor) {
    assert(column == 1);
    label = static_cast<DialogItemComboBox&>(editor).value;
}

void MenuDefineDialog::build() {
    list = addItem(std::make_unique<List>(640, true));
    list->addColumn(u"項目(表示順)", 400);
    auto labels = std::make_unique<DialogItemNameFolderComboBox>(u"", u"");
    // Labels typed earlier in this dialog are offered too.
    labels->choiceProvider = [this](std::vector<std::u16string>& choices) {
        // Runs whenever the choices are asked for, so it sees the rows' current labels. Empty
        // labels and those already among the choices are skipped.
        for (const MenuDefineItem* row : list->getItemList()) {
            if (!row->label.empty() && std::find(choices.begin(), choices.end(), row->label) == choices.end())
                choices.push_back(row->label);
        }
    };
    list->addColumn(u"ラベル", 240, std::move(labels));
    list->checkBoxes = true;
    loadItems(*list);

    Window::PopupMenu& menu = *list->popupMenu;
    // Reads the target when a command is chosen, not when the menu is built; it can be null, hence
    // the checks in the commands.
    const auto target = [this] { return static_cast<MenuDefineItem*>(list->menuTarget); };
    list->insertMoveToEndItems();
    menu.insertSeparator();
    menu.insertItem(u"同じラベルの項目を全て先頭に移動", [this, target] {
        if (target())
            moveLabelToTop(*target());
    });
    menu.insertItem(u"同じラベルの項目を全て最後に移動", [this, target] {
        if (target())
            moveLabelToBottom(*target());
    });
    menu.insertSeparator();
    menu.insertItem(u"全ての項目をラベルのグループで纏める", [this] { groupByLabel(); });
    menu.insertSeparator();
    menu.insertItem(u"全ての項目の表示を有効にする", [this] { checkAll(true); });
    menu.insertItem(u"全ての項目の表示を無効にする", [this] { checkAll(false); });
}

void MenuDefineDialog::moveLabelToTop(const MenuDefineItem& target) {
    const std::u16string label = target.label;
    int32_t next = 0;
    // The loop walks a copy of the order, so moving rows does not disturb it; each row's line is
    // looked up again because earlier moves may have shifted it.
    for (MenuDefineItem* row : list->getItemViewList()) {
        if (row->label == label)
            list->moveItem(list->getItemLine(row), next++);
    }
}

void MenuDefineDialog::moveLabelToBottom(const MenuDefineItem& target) {
    const std::u16string label = target.label;
    const std::vector<MenuDefineItem*> shown = list->getItemViewList();
    int32_t next = int32_t(shown.size()) - 1;
    for (auto row = shown.rbegin(); row != shown.rend(); ++row) {
        if ((*row)->label == label)
            list->moveItem(list->getItemLine(*row), next--);
    }
}

// Labels B A B C give the groups B, A, C and the final order B B A C. Rows without a label form a
// group of their own, because the empty text is treated like any other label.
void MenuDefineDialog::groupByLabel() {
    const std::vector<MenuDefineItem*> shown = list->getItemViewList();
    std::vector<std::u16string> labels;
    for (const MenuDefineItem* row : shown) {
        if (std::find(labels.begin(), labels.end(), row->label) == labels.end())
            labels.push_back(row->label);
    }
    int32_t next = 0;
    for (const std::u16string& label : labels) {
        for (MenuDefineItem* row : shown) {
            if (row->label == label)
                list->moveItem(list->getItemLine(row), next++);
        }
    }
}

void MenuDefineDialog::checkAll(bool shown) {
    for (MenuDefineItem* row : list->getItemList())
        row->setCheck(shown);
    // setCheck() changes only the rows' own flags, so the list is updated once after all of them
    // are set.
    list->update();
}

bool MenuDefineDialog::show() {
    build();
    if (!create(600))
        return false;
    apply();
    return true;
}

// Order numbers start at 0 and follow the lines shown, so the first row gets 0 whatever its
// previous number was. The settings are stored once, after every definition has its new values.
void MenuDefineDialog::apply() {
    const std::vector<MenuDefineItem*> rows = list->getItemViewList();
    for (size_t line = 0; line < rows.size(); ++line) {
        Menu::MenuDefineBase& definition = *rows[line]->definition;
        definition.order = int32_t(line);
        definition.label = rows[line]->label;
        definition.hide = rows[line]->shown ? 0 : 1;
    }
    Setting::writeSettingDocument();
}

void EffectMenuDialog::loadItems(List& rows) {
    const Effect::EffectService* effects = Effect::EffectService::instance();
    // Without the service the list stays empty; deciding the dialog then changes no definition but
    // still stores the settings.
    if (!effects)
        return;
    const std::vector<Effect::EffectMenuDefine*> entries = effects->getEffectMenuList(0, 0, 0);
    // The menus ask these when they are built; an alias reads its file then, so the dialog does too.
    for (const Effect::EffectMenuDefine* entry : entries) {
        entry->getType();
        entry->getMediaType();
        entry->getUsage();
    }
    addRows(rows, entries);
}

void MovementMenuDialog::loadItems(List& rows) {
    if (const Effect::EffectService* effects = Effect::EffectService::instance())
        addRows(rows, effects->getMovementMenuList());
}

void MovementParamsMenuDialog::loadItems(List& rows) {
    if (Effect::EffectService* effects = Effect::EffectService::instance())
        addRows(rows, effects->movementParams().getMenuList());
}

void PresetColorMenuDialog::loadItems(List& rows) {
    if (Effect::EffectService* effects = Effect::EffectService::instance())
        addRows(rows, effects->palettes().getPresetColorMenuList());
}

void FontMenuDialog::loadItems(List& rows) {
    if (const Media::FontManager* fonts = System::findService<Media::FontManager>())
        addRows(rows, fonts->sortFontDefinesByOrder());
}

} // namespace Dialog
