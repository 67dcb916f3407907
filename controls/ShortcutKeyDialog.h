#pragma once

#include "controls/ListView.h"
#include "controls/Shortcut.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Dialog {

// The shortcut service as the key dialog changes it; the shell provides it. UI thread only.
class ShortcutTable {
public:
    virtual ~ShortcutTable() = default;
    // In registration order; the first holder of a key runs it.
    virtual std::vector<Window::Shortcut>& shortcutEntries() = 0;
    // Binds the command to the code: a command that held the code loses it, and menu items show their
    // new key texts.
    virtual void assign(Window::Shortcut& entry, uint32_t code) = 0;
    // Writes keyboard.ini.
    virtual void save() const = 0;
};

// "ショートカットキーの設定": every command with its key, a key cell taking the next key pressed, and
// resets to the defaults. A key is held by one command at a time: the row that takes it leaves every
// other row without a key at once. Deciding binds the changed keys and writes keyboard.ini; cancel
// changes nothing. UI thread only.
class ShortcutKeyDialog : public DialogTemplate {
public:
    static constexpr char16_t kTitle[] = u"ショートカットキーの設定";

    class ShortcutItem : public DialogItemListViewBase::Item {
    public:
        ShortcutItem(ShortcutKeyDialog& dialog, Window::Shortcut& entry) : entry(&entry), dialog(&dialog) {
            setCode(entry.code);
        }
        std::u16string getText(int32_t column) const override;
        void setEditValue(int32_t column, DialogItem& editor) override;
        void getEditValue(int32_t column, DialogItem& editor) override;
        void setCode(uint32_t value);

        Window::Shortcut* entry;
        std::u16string keyText;
        uint32_t code = 0;

    private:
        ShortcutKeyDialog* dialog;
    };

    explicit ShortcutKeyDialog(ShortcutTable& table) : DialogTemplate(kTitle), table_(table) {}

    // Builds, runs and, when decided, applies.
    bool show();
    void build();
    void apply();

    // The row takes the code; every other row holding it is left without a key.
    void takeCode(ShortcutItem& row, uint32_t code);
    // Every row takes its default in the order added; a default already taken goes to its first holder.
    void resetAll();

    DialogItemListView<ShortcutItem>* list = nullptr;

private:
    ShortcutTable& table_;
};

} // namespace Dialog
