/*
 * Keeps items, on-screen lines and in-cell editors in step. The rows own the items; the platform
 * list holds plain pointers to them and asks getText() for what it draws, while viewList copies
 * the order shown and is refreshed after a move or a sort. Mouse events on the viewport pass
 * through procList(), which opens an editor, toggles a check, drags a row or opens the menu. One
 * cell at most is being edited, named by editLine and editColumn, and endEdit() is the one way its
 * text gets back into the row.
 */
#include "controls/ListView.h"

#include "controls/WindowMenu.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cassert>

namespace Dialog {

namespace {

constexpr char kPlaceMove[] = "Dialog::DialogItemListViewBase::moveItem";

int compareTexts(const std::u16string& a, const std::u16string& b) {
    const std::u16string keyA = Platform::Ui::listSortKey(a);
    const std::u16string keyB = Platform::Ui::listSortKey(b);
    return keyA < keyB ? -1 : keyB < keyA ? 1 : 0;
}

QPoint pointOf(QEvent* event) {
    return static_cast<QMouseEvent*>(event)->position().toPoint();
}

Qt::MouseButton buttonOf(QEvent* event) {
    return static_cast<QMouseEvent*>(event)->button();
}

} // namespace

DialogItemListViewBase::DialogItemListViewBase(int32_t height, bool dragReorder)
    : DialogItem({}, height), popupMenu(std::make_unique<Window::PopupMenu>()), dragReorder(dragReorder) {
}

DialogItemListViewBase::~DialogItemListViewBase() {
    // The callbacks hold this object's address, so a control that outlives it must not call them
    // any more.
    if (alive())
        Platform::Ui::clearListCallbacks(control);
}

// Does not touch the control: create() makes the lines, so rows have to be added before it. Until
// then the order shown is the order of adding.
DialogItemListViewBase::Item* DialogItemListViewBase::addRow(std::unique_ptr<Item> row) {
    Item* added = row.get();
    rows.push_back(std::move(row));
    viewList.push_back(added);
    return added;
}

DialogItemListViewBase::Column& DialogItemListViewBase::addColumn(std::u16string title, int32_t width,
                                                                  std::unique_ptr<DialogItem> editor) {
    // Starts as ascending, so the first click on the header sorts upwards.
    return columns.emplace_back(Column{std::move(title), width, std::move(editor), true});
}

void DialogItemListViewBase::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width,
                                    int32_t height) {
    Platform::Ui::ListCallbacks callbacks;
    // The pointer comes back exactly as appendListLine() got it below, as an Item*, which is what
    // makes this cast valid.
    callbacks.text = [](void* row, int32_t column) { return static_cast<Item*>(row)->getText(column); };
    callbacks.headerClicked = [this](int32_t column) { sortByColumn(column); };
    callbacks.scrolled = [this] { endEdit(); };
    callbacks.checkChanged = [this](int32_t line) { syncCheck(line); };
    control = Platform::Ui::addListView(parent, {x, y, width, height}, checkBoxes, std::move(callbacks));
    // Hooks of an earlier create() belong to editors that are now made anew.
    editorHooks_.clear();
    for (Column& column : columns) {
        Platform::Ui::appendListColumn(control, translateDialogText(column.title), column.width);
        if (column.editor)
            createEditor(parent, *column.editor);
    }
    // A list without columns gets no lines, which is why the check marks below test for columns
    // too.
    if (!columns.empty()) {
        for (const std::unique_ptr<Item>& row : rows)
            Platform::Ui::appendListLine(control, row.get());
    }
    if (checkBoxes) {
        for (int32_t line = 0; line < int32_t(rows.size()) && !columns.empty(); ++line)
            Platform::Ui::setListCheck(control, line, rows[size_t(line)]->getCheck());
    }
    // This hook is also what alive() looks at, so it must be registered before
    // updateItemViewList(), which does nothing while the list is not alive.
    Window::Subclass::registerProc(
        viewportHook_, Platform::Ui::listViewport(control),
        [this](Window::Subclass&, QObject* target, QEvent* event) { return procList(target, event); });
    updateItemViewList();
}

void DialogItemListViewBase::createEditor(DialogWindow& parent, DialogItem& editor) {
    // Made without a size and hidden; setFocus() puts it over a cell when an edit begins.
    editor.create(parent, 0, 0, 0, 0);
    Platform::Ui::setControlShown(editor.control, false);
    auto& hook = editorHooks_.emplace_back(std::make_unique<Window::Subclass>());
    Window::Subclass::registerProc(*hook, editor.control, [this](Window::Subclass&, QObject*, QEvent* event) {
        // Leaving the editor takes over its text, and the event still goes on to the editor.
        if (event->type() == QEvent::FocusOut)
            endEdit();
        return false;
    });
}

void DialogItemListViewBase::update() {
    if (!alive())
        return;
    Platform::Ui::redrawList(control);
    if (!checkBoxes)
        return;
    // The marks are a copy of the rows' own state, so they are compared again after code has
    // changed the rows.
    for (int32_t line = 0; line < Platform::Ui::listLineCount(control); ++line)
        syncCheck(line);
}

bool DialogItemListViewBase::alive() const {
    return viewportHook_.window() != nullptr;
}

bool DialogItemListViewBase::procList(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // A double click counts as another press, so two quick clicks on a check box toggle it twice.
    case QEvent::MouseButtonDblClick:
        if (buttonOf(event) == Qt::LeftButton)
            return onLeftPress(pointOf(event));
        endEdit();
        return true;
    case QEvent::MouseButtonRelease:
        if (buttonOf(event) == Qt::RightButton)
            return onRightRelease(pointOf(event));
        // Nothing is left to drop here, because onMove() has already moved the row along with the
        // pointer.
        dragging = false;
        return true;
    case QEvent::MouseMove:
        return onMove(pointOf(event));
    default:
        return false;
    }
}

bool DialogItemListViewBase::onLeftPress(QPoint point) {
    const Platform::Ui::ListHit hit = Platform::Ui::hitTestList(control, point.x(), point.y());
    // A click on the cell being edited leaves the edit as it is.
    if (hit.line >= 0 && hit.line == editLine && hit.column == editColumn)
        return true;
    // When the editor refuses its text the press is used up and the edit stays open.
    if (!endEdit() || hit.line < 0)
        return true;
    Item* row = getItem(hit.line);
    if (checkBoxes && hit.checkBox) {
        row->setCheck(!row->getCheck());
        Platform::Ui::setListCheck(control, hit.line, row->getCheck());
        return true;
    }
    // An editor takes precedence over dragging, so a drag can start only from a column without
    // one.
    if (columns[size_t(hit.column)].editor) {
        setFocus(hit.line, hit.column);
        return true;
    }
    if (dragReorder) {
        // Remembers the row and not its line, because the line changes with each move.
        draggedRow = row;
        dragging = true;
        Platform::Ui::setListCursor(control, true);
    }
    return true;
}

bool DialogItemListViewBase::onMove(QPoint point) {
    if (dragging) {
        // Beyond the top or bottom edge the list scrolls by the distance, so the row follows the pointer.
        const int32_t height = Platform::Ui::listViewportHeight(control);
        // The distance past the edge is the amount scrolled: -15 scrolls up by 15, and 420 in a
        // viewport of 400 scrolls down by 20.
        if (point.y() < 0)
            Platform::Ui::scrollList(control, point.y());
        else if (point.y() > height)
            Platform::Ui::scrollList(control, point.y() - height);
        // Tested after scrolling, so that the line found is the one now under the pointer.
        const Platform::Ui::ListHit hit = Platform::Ui::hitTestList(control, point.x(), point.y());
        const int32_t current = getItemLine(draggedRow);
        if (hit.line >= 0 && hit.line != current) {
            moveItem(current, hit.line);
            selectLine(hit.line);
        }
        Platform::Ui::setListCursor(control, true);
        return true;
    }
    const Platform::Ui::ListHit hit = Platform::Ui::hitTestList(control, point.x(), point.y());
    if (hit.line < 0)
        return true;
    const bool clickable = dragReorder || hit.checkBox || columns[size_t(hit.column)].editor;
    if (clickable)
        Platform::Ui::setListCursor(control, false);
    // The selection follows the pointer without a press.
    selectLine(hit.line);
    return true;
}

bool DialogItemListViewBase::onRightRelease(QPoint point) {
    endEdit();
    if (popupMenu->menu().itemCount() == 0)
        return true;
    const Platform::Ui::ListHit hit = Platform::Ui::hitTestList(control, point.x(), point.y());
    // Set before onMenuOpen, which may read it to enable or grey entries; null when the click is
    // below the rows.
    menuTarget = hit.line >= 0 ? getItem(hit.line) : nullptr;
    if (onMenuOpen)
        onMenuOpen();
    popupMenu->show();
    return true;
}

void DialogItemListViewBase::syncCheck(int32_t line) {
    if (line < 0 || line >= Platform::Ui::listLineCount(control))
        return;
    const bool check = getItem(line)->getCheck();
    // Writes only on a difference, so a change reported because of this very write finds nothing
    // more to do.
    if (Platform::Ui::listCheck(control, line) != check)
        Platform::Ui::setListCheck(control, line, check);
}

void DialogItemListViewBase::insertMoveToEndItems() {
    popupMenu->insertItem(u"先頭に移動", [this] {
        if (menuTarget)
            moveItem(getItemLine(menuTarget), 0);
    });
    popupMenu->insertItem(u"最後に移動", [this] {
        // moveItem() cuts the target down to the last line.
        if (menuTarget)
            moveItem(getItemLine(menuTarget), INT32_MAX);
    });
}

void DialogItemListViewBase::moveItem(int32_t from, int32_t to) {
    if (from < 0 || to < 0)
        return;
    const int32_t last = Platform::Ui::listLineCount(control) - 1;
    // In an empty list last is -1, so both ends become -1 and the move stops at the next test.
    from = std::min(from, last);
    to = std::min(to, last);
    if (from == to || last < 0)
        return;
    const int32_t step = from < to ? 1 : -1;
    // Carries the row to its target by swapping neighbours, so the others keep their order: moving
    // A to the end of A B C gives B A C, then B C A.
    for (int32_t line = from; line != to; line += step) {
        void* moved = Platform::Ui::listLineRow(control, line);
        void* other = Platform::Ui::listLineRow(control, line + step);
        if (!moved || !other)
            throw System::Error::withNote(kPlaceMove, "ListView_GetItem failed.");
        Platform::Ui::setListLineRow(control, line, other);
        Platform::Ui::setListLineRow(control, line + step, moved);
        // The check shown belongs to the row, not to the line.
        syncCheck(line);
        syncCheck(line + step);
    }
    updateItemViewList();
}

int32_t DialogItemListViewBase::getItemLine(const Item* row) const {
    // A row that is not in the list throws, so callers can use the result as a line without a
    // test.
    const int32_t line = Platform::Ui::findListLine(control, row);
    if (line < 0)
        throw System::Error::withNote("Dialog::DialogItemListViewBase::getItemLine",
                                      "ListView_FindItem not found.");
    return line;
}

DialogItemListViewBase::Item* DialogItemListViewBase::getItem(int32_t line) const {
    if (line < 0 || line >= Platform::Ui::listLineCount(control))
        throw System::Error::withNote("Dialog::DialogItemListViewBase::getItem", "ListView_GetItem failed.");
    return static_cast<Item*>(Platform::Ui::listLineRow(control, line));
}

void DialogItemListViewBase::updateItemViewList() {
    // Without a live control viewList keeps the last order known, so it is not emptied when the
    // window is gone.
    if (!control || !alive())
        return;
    viewList.clear();
    const int32_t count = Platform::Ui::listLineCount(control);
    for (int32_t line = 0; line < count; ++line)
        viewList.push_back(getItem(line));
}

void DialogItemListViewBase::setFocus(int32_t line, int32_t column) {
    // The column must have an editor; onLeftPress() tests that before calling.
    DialogItem* editor = columns[size_t(column)].editor.get();
    assert(editor);
    editLine = line;
    editColumn = column;
    // The editor is filled and refreshed before it is placed, so it appears with the row's present
    // text.
    getItem(line)->setEditValue(column, *editor);
    editor->update();
    Platform::Ui::placeOverCell(editor->control, control, line, column);
}

bool DialogItemListViewBase::endEdit() {
    // With no edit open there is nothing to refuse, so the answer is true.
    if (editLine < 0 || editColumn < 0 || !columns[size_t(editColumn)].editor) {
        editLine = -1;
        editColumn = -1;
        return true;
    }
    DialogItem& editor = *columns[size_t(editColumn)].editor;
    // A dialog closing takes the focus from an open editor; the edit is then dropped, not taken.
    if (!alive() || !Platform::Ui::isControlShown(editor.control))
        return true;
    // Refused text leaves the editor open on its cell, and false tells onLeftPress() to go no
    // further.
    if (!editor.submit())
        return false;
    getItem(editLine)->getEditValue(editColumn, editor);
    // Cleared before the editor is hidden: hiding it takes its focus, and the endEdit() called
    // from the hook then finds no edit open.
    editLine = -1;
    editColumn = -1;
    Platform::Ui::redrawList(control);
    Platform::Ui::setControlShown(editor.control, false);
    Platform::Ui::focusDialogOf(control);
    return true;
}

void DialogItemListViewBase::selectLine(int32_t line) {
    Platform::Ui::selectListLine(control, line);
}

void DialogItemListViewBase::sortByColumn(int32_t column) {
    // The edit is tied to a line number, which would name another row after sorting, so it ends
    // first.
    endEdit();
    Column& sorted = columns[size_t(column)];
    const int sign = sorted.ascending ? 1 : -1;
    Platform::Ui::sortListLines(control, [column, sign](void* a, void* b) {
        return sign *
               compareTexts(static_cast<Item*>(a)->getText(column), static_cast<Item*>(b)->getText(column));
    });
    // The next click on this header sorts the other way; each column remembers its own direction.
    sorted.ascending = !sorted.ascending;
    updateItemViewList();
}

std::u16string ListViewDialog::ListViewItem::getText(int32_t column) const {
    // A row with fewer texts than columns shows empty cells: with two texts, column 2 is empty.
    return size_t(column) < texts.size() ? texts[size_t(column)] : std::u16string();
}

bool ListViewDialog::show() {
    list = addItem(std::make_unique<DialogItemListView<ListViewItem>>(size, false));
    for (const ColumnInfo& column : columns)
        list->addColumn(column.title, column.width);
    // The texts are moved into the list's items, so rows must be filled again before another
    // show().
    for (std::vector<std::u16string>& texts : rows)
        list->addRow(std::make_unique<ListViewItem>(std::move(texts)));
    rows.clear();
    return create(size);
}

} // namespace Dialog
