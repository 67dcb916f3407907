/*
 * Implements the dialog's report list on a QTreeWidget whose lines hold row pointers instead of
 * texts. Callers keep a plain QObject handle, which listOf turns back into the widget. When a cell
 * is drawn, ListLine::data asks the text callback for the row's text, and signals of the header,
 * the items and the scroll bar lead to the other callbacks. Control helpers at the end work on
 * other widgets too, and listSortKey is a separate text function that uses no list.
 */
#include "platform/ui/ListView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <algorithm>
#include <cassert>
#include <vector>

namespace Platform::Ui {

namespace {

class ListLine;

// The signal handlers read the callbacks when they fire and test them first, so clearing the
// member is enough to silence them. They write this-> because the constructor's parameter has the
// same name and has been moved from.
class ListWidget final : public QTreeWidget {
public:
    ListWidget(QWidget* parent, bool checkBoxes, ListCallbacks callbacks)
        : QTreeWidget(parent), checkBoxes(checkBoxes), callbacks(std::move(callbacks)) {
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setFocusPolicy(Qt::NoFocus);
        // Selecting a line must not scroll: a drag scrolls by the pointer's distance beyond the edge.
        setAutoScroll(false);
        // A tree widget starts with one column; appendListColumn takes the current count as the
        // next index, so it has to start at 0.
        setColumnCount(0);
        // A tree's header does not report clicks until its sections are made clickable.
        header()->setSectionsClickable(true);
        header()->setStretchLastSection(false);
        connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
            if (this->callbacks.headerClicked)
                this->callbacks.headerClicked(column);
        });
        // The signal also fires for other columns and in lists without boxes, hence the tests.
        connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
            if (column == 0 && this->checkBoxes && this->callbacks.checkChanged)
                this->callbacks.checkChanged(indexOfTopLevelItem(item));
        });
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (this->callbacks.scrolled)
                this->callbacks.scrolled();
        });
    }

    ListLine* line(int32_t index) const;

    bool onCheckBox(const QModelIndex& index, const QPoint& point) {
        if (!checkBoxes || index.column() != 0)
            return false;
        // The general options know nothing of the cell, so its rectangle and the presence of a box
        // are filled in here; the style then works out where it draws the box.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
        // A little slack, so that a click at the indicator's edge still counts.
        return box.adjusted(-2, -2, 2, 2).contains(point);
    }

    const bool checkBoxes;
    ListCallbacks callbacks;
};

// A line whose texts come from its row when drawn.
class ListLine final : public QTreeWidgetItem {
public:
    // The line is not in the tree yet, so giving it a box here does not run checkChanged. Without
    // ItemIsUserCheckable a click does not toggle the box by itself; setListCheck changes it.
    ListLine(ListWidget& list, void* row) : list(list), row(row) {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (list.checkBoxes)
            setCheckState(0, Qt::Unchecked);
    }

    // Texts are not stored, so a changed row shows its new text at the next drawing. Check states
    // and other roles come from the base class, as does the empty text once the callbacks are
    // cleared.
    QVariant data(int column, int role) const override {
        if (role != Qt::DisplayRole || !list.callbacks.text)
            return QTreeWidgetItem::data(column, role);
        return QString::fromStdU16String(list.callbacks.text(row, column));
    }

    void setRow(void* value) {
        row = value;
        // Tells the view to draw the line again, which would otherwise keep showing the old row's
        // text.
        emitDataChanged();
    }

    ListWidget& list;
    // Passed to the callbacks and compared, but not dereferenced or freed here.
    void* row;
};

ListLine* ListWidget::line(int32_t index) const {
    if (index < 0 || index >= topLevelItemCount())
        return nullptr;
    // The cast holds because appendListLine puts nothing but ListLine objects into the tree.
    return static_cast<ListLine*>(topLevelItem(index));
}

// The handle must come from addListView; the assertion checks this in builds without NDEBUG.
ListWidget& listOf(QObject* list) {
    auto* widget = dynamic_cast<ListWidget*>(list);
    assert(widget);
    return *widget;
}

// For callers that must pass an existing line; those that accept -1 use ListWidget::line instead.
ListLine& lineOf(QObject* list, int32_t index) {
    ListLine* line = listOf(list).line(index);
    assert(line);
    return *line;
}

} // namespace

// The dialog's widget becomes the parent and deletes the list with itself.
QObject* addListView(DialogWindow& dialog, const Box& box, bool checkBoxes, ListCallbacks callbacks) {
    auto* parent = qobject_cast<QWidget*>(dialog.window());
    auto* list = new ListWidget(parent, checkBoxes, std::move(callbacks));
    list->setGeometry(box.x, box.y, box.width, box.height);
    // A child added to a parent that is already visible stays hidden until shown.
    list->show();
    return list;
}

void clearListCallbacks(QObject* list) {
    listOf(list).callbacks = {};
}

QObject* listViewport(QObject* list) {
    return listOf(list).viewport();
}

void appendListColumn(QObject* list, const std::u16string& title, int32_t width) {
    ListWidget& widget = listOf(list);
    // The old count is the new column's index. The count is raised first, because a width can be
    // set only for a section that exists.
    const int column = widget.columnCount();
    widget.setColumnCount(column + 1);
    widget.headerItem()->setText(column, QString::fromStdU16String(title));
    widget.setColumnWidth(column, width);
}

void appendListLine(QObject* list, void* row) {
    ListWidget& widget = listOf(list);
    // The tree takes ownership of the line, though not of the row.
    widget.addTopLevelItem(new ListLine(widget, row));
}

int32_t listLineCount(QObject* list) {
    return listOf(list).topLevelItemCount();
}

void* listLineRow(QObject* list, int32_t line) {
    return lineOf(list, line).row;
}

void setListLineRow(QObject* list, int32_t line, void* row) {
    lineOf(list, line).setRow(row);
}

// Compares pointers, not contents; if several lines hold the row, the first is returned.
int32_t findListLine(QObject* list, const void* row) {
    const ListWidget& widget = listOf(list);
    for (int32_t i = 0; i < widget.topLevelItemCount(); ++i) {
        if (widget.line(i)->row == row)
            return i;
    }
    return -1;
}

// Changing the state runs checkChanged before this returns, just as for any other change of the
// box.
void setListCheck(QObject* list, int32_t line, bool checked) {
    lineOf(list, line).setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool listCheck(QObject* list, int32_t line) {
    return lineOf(list, line).checkState(0) == Qt::Checked;
}

void selectListLine(QObject* list, int32_t line) {
    ListWidget& widget = listOf(list);
    ListLine* item = widget.line(line);
    if (!item) {
        widget.clearSelection();
        return;
    }
    // Asks for the selection rather than the current item, since clearSelection leaves the current
    // item in place.
    if (!item->isSelected())
        widget.setCurrentItem(item);
}

int32_t selectedListLine(QObject* list) {
    const ListWidget& widget = listOf(list);
    const QList<QTreeWidgetItem*> selected = widget.selectedItems();
    return selected.isEmpty() ? -1 : widget.indexOfTopLevelItem(selected.front());
}

// The tree is empty while compare runs, so compare must not look up lines. Taking the lines out
// also drops the selection, which the caller has to restore.
void sortListLines(QObject* list, const std::function<int(void* a, void* b)>& compare) {
    ListWidget& widget = listOf(list);
    std::vector<ListLine*> lines;
    // Taking from the front keeps the old order, which the stable sort then preserves for equal
    // rows.
    while (widget.topLevelItemCount() > 0)
        lines.push_back(static_cast<ListLine*>(widget.takeTopLevelItem(0)));
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const ListLine* a, const ListLine* b) { return compare(a->row, b->row) < 0; });
    for (ListLine* line : lines)
        widget.addTopLevelItem(line);
}

ListHit hitTestList(QObject* list, int32_t x, int32_t y) {
    ListWidget& widget = listOf(list);
    const QPoint point(x, y);
    const QModelIndex index = widget.indexAt(point);
    // A point below the last line or beyond the last column gives the default hit, with -1 for
    // both.
    if (!index.isValid() || index.parent().isValid())
        return {};
    return {index.row(), index.column(), widget.onCheckBox(index, point)};
}

int32_t listViewportHeight(QObject* list) {
    return listOf(list).viewport()->height();
}

void scrollList(QObject* list, int32_t pixels) {
    QScrollBar* bar = listOf(list).verticalScrollBar();
    // The bar counts pixels because of ScrollPerPixel and limits the value to its range: at the
    // top, -10 changes nothing and scrolled is not called.
    bar->setValue(bar->value() + pixels);
}

void redrawList(QObject* list) {
    ListWidget& widget = listOf(list);
    for (int32_t i = 0; i < widget.topLevelItemCount(); ++i)
        widget.line(i)->setRow(widget.line(i)->row);
    widget.viewport()->update();
}

void setListCursor(QObject* list, bool dragging) {
    // The cursor belongs on the viewport, the widget that lies under the pointer.
    listOf(list).viewport()->setCursor(dragging ? Qt::ClosedHandCursor : Qt::PointingHandCursor);
}

void setControlShown(QObject* control, bool shown) {
    auto* widget = qobject_cast<QWidget*>(control);
    assert(widget);
    widget->setVisible(shown);
}

bool isControlShown(QObject* control) {
    auto* widget = qobject_cast<QWidget*>(control);
    // Also false while a parent of the control is hidden.
    return widget && widget->isVisible();
}

void focusDialogOf(QObject* control) {
    auto* widget = qobject_cast<QWidget*>(control);
    if (widget && widget->window())
        widget->window()->setFocus();
}

void placeOverCell(QObject* control, QObject* list, int32_t line, int32_t column) {
    ListWidget& widget = listOf(list);
    auto* editor = qobject_cast<QWidget*>(control);
    assert(editor && editor->parentWidget());
    const QRect cell = widget.visualRect(widget.model()->index(line, column));
    // The cell is in viewport coordinates, the control in those of its parent, so the point goes
    // by way of the screen. With the viewport at (10, 40) in that parent, a cell at (0, 20) puts
    // the control at (10, 60).
    const QPoint topLeft =
        editor->parentWidget()->mapFromGlobal(widget.viewport()->mapToGlobal(cell.topLeft()));
    editor->setGeometry(QRect(topLeft, cell.size()));
    editor->show();
    editor->raise();
    editor->setFocus();
}

} // namespace Platform::Ui

namespace Platform::Ui {

// Different spellings get one key: full-width, half-width and hiragana forms of "ga" all end as
// the katakana "ka", and "É-1" becomes "e1". A text made of symbols alone gives an empty key.
std::u16string listSortKey(std::u16string_view text) {
    // fromRawData does not copy, so the text has to stay alive while the decomposed string is
    // read.
    const QString decomposed =
        QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()))
            .normalized(QString::NormalizationForm_KD);
    QString kept;
    for (const QChar c : decomposed) {
        // Decomposition has split accents and voicing off as separate marks, so they can be
        // dropped here. Halves of a surrogate pair belong to none of these classes, so characters
        // above U+FFFF stay whole.
        if (c.isMark() || c.isSpace() || c.isPunct() || c.isSymbol())
            continue;
        const char16_t unit = c.unicode();
        // Hiragana sort as the katakana one block above.
        const bool hiragana = unit >= 0x3041 && unit <= 0x3096;
        // U+304B becomes U+30AB.
        kept.append(hiragana ? QChar(char16_t(unit + 0x60)) : c);
    }
    return kept.toCaseFolded().toStdU16String();
}

} // namespace Platform::Ui
