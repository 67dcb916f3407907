#pragma once

#include "controls/ListView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Menu {
class MenuDefineBase;
}

namespace Dialog {

// The order, label and visibility of every entry of one generated menu: rows reordered by drag, by the
// row menu or by a header sort, labels edited in place, visibility by the check boxes. Deciding writes
// them into the definitions in the order shown and stores zelto2.ini at once; cancel changes nothing.
// Each menu's dialog lists its own definitions. UI thread only.
class MenuDefineDialog : public DialogTemplate {
public:
    class MenuDefineItem : public DialogItemListViewBase::Item {
    public:
        explicit MenuDefineItem(Menu::MenuDefineBase& definition);
        std::u16string getText(int32_t column) const override;
        void setEditValue(int32_t column, DialogItem& editor) override;
        void getEditValue(int32_t column, DialogItem& editor) override;
        void setCheck(bool check) override { shown = check; }
        bool getCheck() const override { return shown; }

        std::u16string name;
        std::u16string label;
        bool shown;
        Menu::MenuDefineBase* definition;
    };
    using List = DialogItemListView<MenuDefineItem>;

    using DialogTemplate::DialogTemplate;

    // Builds, runs and, when decided, applies.
    bool show();
    void build();
    void apply();

    // The row menu's commands on the target row.
    void moveLabelToTop(const MenuDefineItem& target);
    void moveLabelToBottom(const MenuDefineItem& target);
    // Rows grouped by label, groups in the order of their first row, rows keeping their order within.
    void groupByLabel();
    void checkAll(bool shown);

    List* list = nullptr;

protected:
    // Appends one row per definition of the menu.
    virtual void loadItems(List& list) = 0;
};

// "オブジェクト追加メニューの設定": every effect, then every alias, in menu order.
class EffectMenuDialog : public MenuDefineDialog {
public:
    static constexpr char16_t kTitle[] = u"オブジェクト追加メニューの設定";
    EffectMenuDialog() : MenuDefineDialog(kTitle) {}

protected:
    void loadItems(List& list) override;
};

// "トラックバー移動メニューの設定"
class MovementMenuDialog : public MenuDefineDialog {
public:
    static constexpr char16_t kTitle[] = u"トラックバー移動メニューの設定";
    MovementMenuDialog() : MenuDefineDialog(kTitle) {}

protected:
    void loadItems(List& list) override;
};

// "時間制御メニューの設定"
class MovementParamsMenuDialog : public MenuDefineDialog {
public:
    static constexpr char16_t kTitle[] = u"時間制御メニューの設定";
    MovementParamsMenuDialog() : MenuDefineDialog(kTitle) {}

protected:
    void loadItems(List& list) override;
};

// "プリセット色メニューの設定"
class PresetColorMenuDialog : public MenuDefineDialog {
public:
    static constexpr char16_t kTitle[] = u"プリセット色メニューの設定";
    PresetColorMenuDialog() : MenuDefineDialog(kTitle) {}

protected:
    void loadItems(List& list) override;
};

// "フォントメニューの設定"
class FontMenuDialog : public MenuDefineDialog {
public:
    static constexpr char16_t kTitle[] = u"フォントメニューの設定";
    FontMenuDialog() : MenuDefineDialog(kTitle) {}

protected:
    void loadItems(List& list) override;
};

} // namespace Dialog
