/*
 * Lets the user edit the key of each command in a list, working on copies until the dialog is
 * decided. Each row starts with its command's code, and cell edits and resets change the rows
 * alone, keeping a key on one row at a time. Once the dialog returns as decided, the rows that
 * differ are assigned to the table, which is then saved. Rows point into the table's vector, so it
 * must not grow or be reordered while they exist.
 */
#include "controls/ShortcutKeyDialog.h"

#include "controls/DialogItems.h"
#include "controls/WindowMenu.h"

#include <cassert>
#include <memory>

namespace Dialog {

std::u16string ShortcutKeyDialog::ShortcutItem::getText(int32_t column) const {
    if (column == 0)
        return entry->name;
    return column == 1 ? keyText : std::u16string();
}

void ShortcutKeyDialog::ShortcutItem::setEditValue(int32_t column, DialogItem& editor) {
    assert(column == 1);
    // The cast relies on build giving column 1 a DialogItemKeyCode as its editor.
    static_cast<DialogItemKeyCode&>(editor).code = code;
}

void ShortcutKeyDialog::ShortcutItem::getEditValue(int32_t column, DialogItem& editor) {
    assert(column == 1);
    dialog->takeCode(*this, static_cast<DialogItemKeyCode&>(editor).code);
}

void ShortcutKeyDialog::ShortcutItem::setCode(uint32_t value) {
    code = value;
    keyText = value != 0 ? Window::Shortcut::getCodeName(value) : std::u16string();
}

void ShortcutKeyDialog::takeCode(ShortcutItem& row, uint32_t code) {
    row.setCode(code);
    // Code 0 means no key, and many rows may hold that together.
    if (code != 0) {
        for (ShortcutItem* other : list->getItemList()) {
            if (other != &row && other->code == code)
                other->setCode(0);
        }
    }
    list->update();
}

void ShortcutKeyDialog::resetAll() {
    const std::vector<ShortcutItem*> rows = list->getItemList();
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint32_t code = rows[i]->entry->defaultCode;
        bool taken = false;
        // Only earlier rows are compared, because later ones still hold codes about to be
        // replaced. If rows 0 and 2 share a default, row 2 ends with 0.
        for (size_t j = 0; j < i && code != 0; ++j)
            taken = taken || rows[j]->code == code;
        rows[i]->setCode(taken ? 0 : code);
    }
    list->update();
}

void ShortcutKeyDialog::build() {
    list = addItem(std::make_unique<DialogItemListView<ShortcutItem>>(600, false));
    list->addColumn(u"操作", 400);
    list->addColumn(u"ショートカットキー", 200, std::make_unique<DialogItemKeyCode>(u"", 0));
    for (Window::Shortcut& entry : table_.shortcutEntries())
        list->addRow(std::make_unique<ShortcutItem>(*this, entry));
    Window::PopupMenu& menu = *list->popupMenu;
    menu.insertItem(u"ショートカットキーを標準に戻す", [this] {
        if (auto* row = static_cast<ShortcutItem*>(list->menuTarget))
            takeCode(*row, row->entry->defaultCode);
    });
    menu.insertSeparator();
    menu.insertItem(u"全てのショートカットキーを標準に戻す", [this] { resetAll(); });
}

bool ShortcutKeyDialog::show() {
    build();
    if (!create(600))
        return false;
    apply();
    return true;
}

void ShortcutKeyDialog::apply() {
    for (ShortcutItem* row : list->getItemList()) {
        // The entry's code is read afresh, since an earlier assign may have taken it away. When
        // two commands swap keys, the first assign leaves the second without one, so the second
        // still differs and gets its new key.
        if (row->code != row->entry->code)
            table_.assign(*row->entry, row->code);
    }
    table_.save();
}

} // namespace Dialog
