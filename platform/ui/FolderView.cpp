/*
 * Browses one folder through a file-system model shared by a details tree and an icon list, which
 * sit in a stack that shows one of them at a time. Opening a folder, by path or by activating it,
 * goes through browse, which moves the model and both views to the new root and tells the owner
 * before and after. Both views use the tree's selection model, where the selection and drag code
 * reads. The layout goes in and out as a FolderViewState, with the tree's header holding column
 * order, widths and sort.
 */
#include "platform/ui/FolderView.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTreeView>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cassert>

namespace Platform::Ui {

namespace {

// The model's columns by their property-key texts.
struct ColumnKey {
    const char* key;
    int column;
};
// The numbers are QFileSystemModel's own columns: name, size, type and date modified. Lookups run
// both ways through this table, so a key that is not in it counts as unknown everywhere in the
// view.
constexpr std::array<ColumnKey, 4> kColumns{{
    {"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 10", 0},
    {"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 12", 1},
    {"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 4", 2},
    {"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 14", 3},
}};
constexpr int kDetailsMode = 4;
constexpr int kSmallIconSize = 16;
constexpr int kLargeIconMode = 1;
constexpr int kIconStep = 16;
constexpr int kSmallestIcons = 32; // one step below leaves the icons for the details
constexpr int kLargestIcons = 256;

// Matches the exact text only. Anything else, the empty key included, gives -1, which apply takes
// as no sort column.
int columnOf(std::string_view key) {
    for (const ColumnKey& entry : kColumns) {
        if (key == entry.key)
            return entry.column;
    }
    return -1;
}

const char* keyOf(int column) {
    for (const ColumnKey& entry : kColumns) {
        if (entry.column == column)
            return entry.key;
    }
    return nullptr;
}

QString toQt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

std::u16string fromQt(const QString& text) {
    return text.toStdU16String();
}

bool isListMode(int32_t mode) {
    return mode == 2 || mode == 3;
}

// Both views send a right click to the owner instead of showing a menu of their own, and a wheel turned
// with Ctrl held (the steps, up positive) to the zoom.
template <typename Base> class FolderItemView : public Base {
public:
    std::function<void(Point)> contextMenu;
    std::function<void(int)> zoom;

protected:
    void wheelEvent(QWheelEvent* event) override {
        // Integer division drops part of a notch: with 120 units a step, a delta of 240 gives 2
        // steps, while 60 gives 0 and goes to the base view as ordinary scrolling.
        const int steps = event->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
        if (!(event->modifiers() & Qt::ControlModifier) || steps == 0 || !zoom) {
            Base::wheelEvent(event);
            return;
        }
        zoom(steps);
        event->accept();
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (contextMenu)
            contextMenu({event->globalPos().x(), event->globalPos().y()});
        // Accepted even without a callback, so that the click does not travel on to the parent
        // widget.
        event->accept();
    }
};

} // namespace

class FolderView::Parts {
public:
    explicit Parts(QWidget* parent) : stack(parent) {
        model.setReadOnly(true);
        model.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
        for (QAbstractItemView* view : views()) {
            view->setModel(&model);
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            view->setDragEnabled(true);
            view->setDragDropMode(QAbstractItemView::DragOnly);
            view->setFrameShape(QFrame::NoFrame);
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        }
        // One selection for both, so that switching views keeps it.
        list.setSelectionModel(tree.selectionModel());
        tree.setRootIsDecorated(false);
        tree.setItemsExpandable(false);
        tree.setSortingEnabled(true);
        tree.header()->setSectionsMovable(true);
        // Widths are the user's, kept as they are.
        tree.header()->setStretchLastSection(false);
        // Must follow setSortingEnabled, which turns the arrow on. Sorting stays active; the arrow
        // waits until a header is clicked or apply names a column.
        tree.header()->setSortIndicatorShown(false);
        list.setResizeMode(QListView::Adjust);
        list.setMovement(QListView::Static);
        stack.addWidget(&tree);
        stack.addWidget(&list);
        stack.hide();
    }
    ~Parts() {
        // The views go before the model they show.
        stack.removeWidget(&tree);
        stack.removeWidget(&list);
        // The views are members, not heap objects; without a parent they cannot be deleted by the
        // stack's destructor.
        tree.setParent(nullptr);
        list.setParent(nullptr);
    }

    std::array<QAbstractItemView*, 2> views() { return {&tree, &list}; }

    // Mode and size are kept as given, even a mode outside 1 to 8 that falls back to the details,
    // so state() returns what was applied. The small list ignores iconSize but keeps it for a
    // later switch.
    void showMode(int32_t mode, int32_t iconSize) {
        viewMode = mode;
        this->iconSize = iconSize;
        if (mode == kDetailsMode || mode < 1 || mode > 8) {
            stack.setCurrentWidget(&tree);
            return;
        }
        const bool small = isListMode(mode);
        list.setViewMode(small ? QListView::ListMode : QListView::IconMode);
        list.setFlow(small ? QListView::TopToBottom : QListView::LeftToRight);
        list.setWrapping(true);
        const int size = small ? kSmallIconSize : std::max(kSmallIconSize, int(iconSize));
        list.setIconSize({size, size});
        stack.setCurrentWidget(&list);
    }

    // The columns in this order, the others hidden; widths of 0 leave a column as wide as it is.
    void showColumns(const std::vector<std::string>& keys, const std::vector<int32_t>& widths) {
        // Hiding every column first makes the keys the complete visible set. Callers pass known
        // keys only: apply checks them beforehand.
        QHeaderView& header = *tree.header();
        for (int column = 0; column < header.count(); ++column)
            tree.setColumnHidden(column, true);
        for (size_t i = 0; i < keys.size(); ++i) {
            const int column = columnOf(keys[i]);
            assert(column >= 0);
            tree.setColumnHidden(column, false);
            // moveSection takes visual positions, and earlier moves shift them, so the current one
            // is looked up each time. From the model's order, the default columns leave name at 0
            // and size at 1, then move date from 3 to 2, which pushes the hidden type to 3.
            header.moveSection(header.visualIndex(column), int(i));
            if (i < widths.size() && widths[i] > 0)
                header.resizeSection(column, widths[i]);
        }
    }

    // Member order matters: destruction runs from the bottom up, so the views go first, then the
    // stack, and the model last.
    QFileSystemModel model;
    QStackedWidget stack;
    FolderItemView<QTreeView> tree;
    FolderItemView<QListView> list;
    int32_t viewMode = kDetailsMode;
    int32_t iconSize = 48;
    // False while the entries are in the default name order; state() then leaves sortColumn empty.
    bool sorted = false;
};

FolderView::FolderView(QWidget* parent, Callbacks callbacks)
    : parts_(std::make_unique<Parts>(parent)), callbacks_(std::move(callbacks)) {
    for (auto* view :
         {static_cast<QAbstractItemView*>(&parts_->tree), static_cast<QAbstractItemView*>(&parts_->list)}) {
        // Activating a file does nothing; only folders are opened.
        QObject::connect(view, &QAbstractItemView::activated, view, [this](const QModelIndex& index) {
            if (parts_->model.isDir(index))
                browse(fromQt(parts_->model.filePath(index)));
        });
    }
    parts_->tree.contextMenu = [this](Point screen) {
        if (callbacks_.contextMenu)
            callbacks_.contextMenu(screen);
    };
    parts_->list.contextMenu = parts_->tree.contextMenu;
    parts_->tree.zoom = [this](int steps) { zoom(steps); };
    parts_->list.zoom = parts_->tree.zoom;
    // sectionClicked comes from clicks on the header, not from sortByColumn, so it marks a sort
    // the user chose and lets state() report it.
    QObject::connect(parts_->tree.header(), &QHeaderView::sectionClicked, &parts_->tree, [this] {
        parts_->sorted = true;
        parts_->tree.header()->setSortIndicatorShown(true);
    });
    QObject::connect(&parts_->model, &QFileSystemModel::directoryLoaded, &parts_->stack,
                     [this](const QString& path) {
                         if (callbacks_.loaded)
                             callbacks_.loaded(fromQt(path));
                     });
    parts_->showColumns(defaultColumns(), {});
}

FolderView::~FolderView() = default;

// Applies the steps one by one, since a change of mode uses up a step of its own. From the details
// at size 48, +2 gives large icons at 48, then 64. From large icons at 48, -3 gives 32, then the
// details, and the last step changes nothing.
void FolderView::zoom(int steps) {
    int32_t mode = parts_->viewMode;
    int32_t size = parts_->iconSize;
    for (; steps > 0; --steps) {
        if (mode == kLargeIconMode)
            size = std::min(kLargestIcons, size + kIconStep);
        mode = kLargeIconMode;
    }
    for (; steps < 0; ++steps) {
        if (mode == kLargeIconMode && size > kSmallestIcons)
            size -= kIconStep;
        else
            mode = kDetailsMode;
    }
    // The clamp also brings in a size that apply had set outside 32 to 256: 20 becomes 32, even if
    // the result is the details view.
    parts_->showMode(mode, std::clamp(size, kSmallestIcons, kLargestIcons));
}

bool FolderView::browse(const std::u16string& path) {
    const QFileInfo info(toQt(path));
    if (path.empty() || !info.isDir())
        return false;
    // The first browse has no folder to leave. During this call folder(), state() and the
    // selection still describe the old folder, so the owner can save them. Browsing to the folder
    // already shown runs both callbacks too.
    if (!folder_.empty() && callbacks_.leaving)
        callbacks_.leaving();
    // Gives one spelling per path: "/a/b/../c" is kept as "/a/c".
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    folder_ = fromQt(absolute);
    // Returns before the folder is read, so navigated may run while its entries are still missing
    // from the model; the loaded callback follows once they are there.
    const QModelIndex root = parts_->model.setRootPath(absolute);
    for (QAbstractItemView* view : parts_->views()) {
        // The model keeps the old folder's indexes valid, so its entries would otherwise stay
        // selected behind the new root.
        view->clearSelection();
        view->setRootIndex(root);
    }
    if (callbacks_.navigated)
        callbacks_.navigated(folder_);
    return true;
}

void FolderView::place(int32_t x, int32_t y, int32_t width, int32_t height) {
    QWidget& stack = parts_->stack;
    if (width < 1 || height < 1) {
        stack.hide();
        return;
    }
    // Qt geometry is in device-independent pixels. At a ratio of 2, x 101 becomes 50, and a width
    // of 1 would become 0, so it is raised to 1 to keep the view visible.
    const qreal ratio = stack.parentWidget() ? stack.parentWidget()->devicePixelRatioF() : 1.0;
    stack.setGeometry(int(x / ratio), int(y / ratio), std::max(1, int(width / ratio)),
                      std::max(1, int(height / ratio)));
    stack.show();
}

bool FolderView::shown() const {
    // Qt takes the ancestors into account: this is false while the parent window is hidden, even
    // after a successful place.
    return parts_->stack.isVisible();
}

FolderViewState FolderView::state() const {
    FolderViewState state;
    state.viewMode = parts_->viewMode;
    state.iconSize = parts_->iconSize;
    const QHeaderView& header = *parts_->tree.header();
    if (parts_->sorted) {
        if (const char* key = keyOf(header.sortIndicatorSection())) {
            state.sortColumn = key;
            state.sortDirection = header.sortIndicatorOrder() == Qt::DescendingOrder ? -1 : 1;
        }
    }
    // Walks the visual order, so a column the user dragged is saved where it now stands. Key and
    // width are pushed together, which gives the equal lengths apply asks for.
    for (int at = 0; at < header.count(); ++at) {
        const int column = header.logicalIndex(at);
        const char* key = keyOf(column);
        if (!key || header.isSectionHidden(column))
            continue;
        state.columns.push_back(key);
        state.widths.push_back(header.sectionSize(column));
    }
    return state;
}

void FolderView::apply(const FolderViewState& state) {
    parts_->showMode(state.viewMode, state.iconSize);
    QTreeView& tree = parts_->tree;
    const int sortColumn = columnOf(state.sortColumn);
    parts_->sorted = sortColumn >= 0;
    tree.header()->setSortIndicatorShown(parts_->sorted);
    // Without a known sort column this sorts by column 0 ascending, the name order, whatever
    // sortDirection says.
    tree.sortByColumn(std::max(0, sortColumn),
                      parts_->sorted && state.sortDirection < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);

    // All or nothing: a single unknown key or one missing width discards the whole saved column
    // layout for the default one.
    const bool usable = !state.columns.empty() && state.columns.size() == state.widths.size() &&
                        std::all_of(state.columns.begin(), state.columns.end(), isKnownColumn);
    if (usable)
        parts_->showColumns(state.columns, state.widths);
    else
        parts_->showColumns(defaultColumns(), {});
}

std::vector<std::u16string> FolderView::selectedPaths() const {
    std::vector<std::u16string> paths;
    QModelIndexList rows = parts_->tree.selectionModel()->selectedRows(0);
    // The selection model lists rows by its own ranges, not by position. The rows share the shown
    // folder as parent, so comparing row numbers is enough.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows)
        paths.push_back(fromQt(parts_->model.filePath(index)));
    return paths;
}

void FolderView::selectPaths(const std::vector<std::u16string>& paths) {
    QItemSelectionModel& selection = *parts_->tree.selectionModel();
    selection.clearSelection();
    for (const std::u16string& path : paths) {
        const QModelIndex index = parts_->model.index(toQt(path));
        // The model can also index paths outside the shown folder, and the parent check keeps
        // those out. Rows selects the entry across its columns, as selectedRows requires.
        if (index.isValid() && index.parent() == parts_->tree.rootIndex())
            selection.select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

std::unique_ptr<QMimeData> FolderView::dragData() const {
    QModelIndexList rows = parts_->tree.selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // mimeData returns a heap object that belongs to the caller, hence the unique_ptr.
    return std::unique_ptr<QMimeData>(parts_->model.mimeData(rows));
}

QWidget& FolderView::widget() const {
    return parts_->stack;
}

const std::vector<std::string>& FolderView::defaultColumns() {
    // Picks by position in kColumns, so reordering that table would change the defaults.
    static const std::vector<std::string> columns{kColumns[0].key, kColumns[1].key, kColumns[3].key};
    return columns;
}

bool FolderView::isKnownColumn(std::string_view key) {
    return columnOf(key) >= 0;
}

std::u16string FolderView::desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The platform can name a desktop folder that does not exist on disk, hence the isDir test.
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return fromQt(QDir::cleanPath(desktop));
    return fromQt(QDir::cleanPath(QDir::homePath()));
}

std::u16string FolderView::parentFolder(const std::u16string& path) {
    QDir folder(toQt(path));
    // Fails at the root, and also when the folder above does not exist. Both give an empty path,
    // which browse refuses; "/a/b" gives "/a".
    if (!folder.cdUp())
        return {};
    return fromQt(QDir::cleanPath(folder.absolutePath()));
}

} // namespace Platform::Ui
