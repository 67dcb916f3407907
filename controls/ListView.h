#pragma once

#include "controls/Dialog.h"

#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Window {
class PopupMenu;
}

namespace Dialog {

// A dialog row holding a report list: rows that supply their cell texts, sorting by a header click,
// reordering by drag or by the row menu, check boxes and cells edited in place by a dialog item laid
// over the cell. The rows stay in the order added; the order shown is read through the view list.
// UI thread only.
class DialogItemListViewBase : public DialogItem {
public:
    // One row: the texts of its cells and the values its editors change.
    class Item {
    public:
        virtual ~Item() = default;
        virtual std::u16string getText(int32_t column) const = 0;
        // Copies the row's value of the column into the editor, and back.
        virtual void setEditValue(int32_t column, DialogItem& editor) = 0;
        virtual void getEditValue(int32_t column, DialogItem& editor) = 0;
        virtual void setCheck(bool check) { (void)check; }
        virtual bool getCheck() const { return false; }
    };

    struct Column {
        std::u16string title;
        int32_t width = 0;
        std::unique_ptr<DialogItem> editor; // null: the column is not edited
        bool ascending = true;
    };

    DialogItemListViewBase(int32_t height, bool dragReorder);
    ~DialogItemListViewBase() override;

    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Takes or refuses the open edit.
    bool submit() override { return endEdit(); }
    void update() override;

    Item* addRow(std::unique_ptr<Item> row);
    Column& addColumn(std::u16string title, int32_t width, std::unique_ptr<DialogItem> editor = nullptr);

    // Moves a row line by line; negative lines do nothing, lines beyond the end are the last.
    void moveItem(int32_t from, int32_t to);
    int32_t getItemLine(const Item* row) const;
    // The row menu's "先頭に移動" and "最後に移動", acting on the row the menu opened on.
    void insertMoveToEndItems();
    Item* getItem(int32_t line) const;
    // Takes the order shown; after the dialog has ended the last order taken stays.
    void updateItemViewList();
    // Starts editing a cell.
    void setFocus(int32_t line, int32_t column);
    // Takes the open edit: false when its editor refuses the value, which then stays open.
    bool endEdit();
    void selectLine(int32_t line);
    // Sorts by the column's texts, then turns the column's direction.
    void sortByColumn(int32_t column);

    int32_t editLine = -1;
    int32_t editColumn = -1;
    std::function<void()> onMenuOpen;
    std::unique_ptr<Window::PopupMenu> popupMenu;
    bool checkBoxes = false;
    const bool dragReorder;
    bool dragging = false;
    Item* draggedRow = nullptr;
    Item* menuTarget = nullptr;
    std::vector<Column> columns;
    std::vector<std::unique_ptr<Item>> rows;
    std::vector<Item*> viewList;

private:
    bool procList(QObject* target, QEvent* event);
    bool onLeftPress(QPoint point);
    bool onMove(QPoint point);
    bool onRightRelease(QPoint point);
    void createEditor(DialogWindow& parent, DialogItem& editor);
    // Shows the row's check on its line again when the line shows another.
    void syncCheck(int32_t line);
    // Whether the list's window still exists.
    bool alive() const;

    Window::Subclass viewportHook_;
    std::vector<std::unique_ptr<Window::Subclass>> editorHooks_;
};

// Typed access to the rows of one row class.
template <class Row> class DialogItemListView : public DialogItemListViewBase {
public:
    using DialogItemListViewBase::DialogItemListViewBase;

    std::vector<Row*> getItemList() const { return cast(rows); }
    std::vector<Row*> getItemViewList() {
        updateItemViewList();
        return cast(viewList);
    }

private:
    template <class List> static std::vector<Row*> cast(const List& list) {
        std::vector<Row*> typed;
        for (const auto& row : list) {
            auto* item = dynamic_cast<Row*>(&*row);
            if (!item)
                throw System::Error::withNote("Dialog::DialogItemListView::getItemList",
                                              "invalid item class.");
            typed.push_back(item);
        }
        return typed;
    }
};

// A read-only list of texts: the plug-in and script information. The opener fills the columns and
// rows and sets the title.
class ListViewDialog : public DialogTemplate {
public:
    struct ColumnInfo {
        std::u16string title;
        int32_t width = 0;
    };
    class ListViewItem : public DialogItemListViewBase::Item {
    public:
        explicit ListViewItem(std::vector<std::u16string> texts) : texts(std::move(texts)) {}
        std::u16string getText(int32_t column) const override;
        void setEditValue(int32_t, DialogItem&) override {}
        void getEditValue(int32_t, DialogItem&) override {}
        std::vector<std::u16string> texts;
    };

    using DialogTemplate::DialogTemplate;
    bool show();

    std::vector<ColumnInfo> columns;
    std::vector<std::vector<std::u16string>> rows;
    int32_t size = 0; // the list's height and the dialog's minimum width
    DialogItemListView<ListViewItem>* list = nullptr;
};

} // namespace Dialog
