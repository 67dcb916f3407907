/*
 * Wraps a Qt list widget as a popup whose input goes to a procedure before the list sees it. The
 * filter sits on both the list and its viewport, translates the events it knows into messages and
 * returns the procedure's answer: true stops the event, false lets the list handle it. The
 * remaining methods act directly on the widget and convert between its viewport coordinates and
 * screen pixels where needed.
 */
#include "platform/ui/ListPopup.h"

#include "platform/ui/KeyMap.h"

#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QWheelEvent>

namespace Platform::Ui {

namespace {

// Gives the same bits as modifiersOf, for mouse events, which are not key events.
uint8_t heldModifiers(Qt::KeyboardModifiers held) {
    return uint8_t((held & Qt::ShiftModifier ? ModShift : 0) | (held & Qt::ControlModifier ? ModCtrl : 0) |
                   (held & Qt::AltModifier ? ModAlt : 0));
}

// Fractions are cut off toward zero, so 10.9 becomes 10.
Point toPoint(const QPointF& point) {
    return {static_cast<int32_t>(point.x()), static_cast<int32_t>(point.y())};
}

} // namespace

// Watches the list and its viewport, where the pointer events arrive.
class ListPopup::Filter : public QObject {
public:
    explicit Filter(Procedure procedure) : procedure_(std::move(procedure)) {}

    // The procedure must not be empty, as calling an empty std::function throws. For key and focus
    // messages the screen point keeps its initial value and says nothing about the pointer.
    bool eventFilter(QObject* watched, QEvent* event) override {
        Message message;
        Point screen;
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            message.kind = MessageKind::MouseMove;
            screen = toPoint(mouse->globalPosition());
            break;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Other buttons skip the procedure and go straight to the list.
            if (mouse->button() != Qt::LeftButton)
                return false;
            message.kind = MessageKind::LButtonDown;
            message.button = MouseButton::Left;
            message.modifiers = heldModifiers(mouse->modifiers());
            screen = toPoint(mouse->globalPosition());
            break;
        }
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            message.kind = MessageKind::MouseWheel;
            // Qt counts in eighths of a degree, so a usual wheel notch of 15 degrees gives 120,
            // positive when turned away from the user.
            message.wheelDelta = wheel->angleDelta().y();
            screen = toPoint(wheel->globalPosition());
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            message.kind = MessageKind::KeyDown;
            message.key = virtualKeyOf(*key);
            message.modifiers = modifiersOf(*key);
            break;
        }
        case QEvent::FocusOut:
            message.kind = MessageKind::KillFocus;
            break;
        default:
            return false;
        }
        return procedure_(message, screen);
    }

private:
    Procedure procedure_;
};

ListPopup::ListPopup(Procedure procedure)
    : list_(std::make_unique<QListWidget>()), filter_(std::make_unique<Filter>(std::move(procedure))) {
    // Unlike Qt::Popup, a tool window does not close itself on a click elsewhere; the procedure
    // learns of the lost focus through KillFocus.
    list_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without tracking, moves would arrive only while a button is held.
    list_->setMouseTracking(true);
    list_->viewport()->setMouseTracking(true);
    list_->installEventFilter(filter_.get());
    list_->viewport()->installEventFilter(filter_.get());
}

// The filter comes off both objects first, so that events sent while the list is torn down do not
// reach the procedure.
ListPopup::~ListPopup() {
    list_->removeEventFilter(filter_.get());
    list_->viewport()->removeEventFilter(filter_.get());
}

int32_t ListPopup::addString(const std::u16string& text) {
    list_->addItem(QString::fromStdU16String(text));
    return list_->count() - 1;
}

void ListPopup::resetContent() {
    list_->clear();
}

int32_t ListPopup::count() const {
    return list_->count();
}

int32_t ListPopup::itemHeight() const {
    // An empty list has no row to measure and gives -1; the font's height stands in for it.
    const int height = list_->sizeHintForRow(0);
    return height > 0 ? height : list_->fontMetrics().height();
}

int32_t ListPopup::currentSelection() const {
    return list_->currentRow();
}

void ListPopup::setCurrentSelection(int32_t index) {
    // An index out of range, -1 included, removes the selection.
    if (index < 0 || index >= list_->count()) {
        list_->setCurrentRow(-1);
        list_->clearSelection();
        return;
    }
    list_->setCurrentRow(index);
}

int32_t ListPopup::topIndex() const {
    // Looks up the row just inside the viewport's corner; an empty list reports 0.
    const QModelIndex top = list_->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

void ListPopup::setTopIndex(int32_t index) {
    // item() gives null for an index out of range, which leaves the list as it is. Near the end
    // the list cannot scroll far enough, so the entry may stay below the top.
    if (QListWidgetItem* item = list_->item(index))
        list_->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

int32_t ListPopup::itemAt(Point screen) const {
    // indexAt expects viewport coordinates, not those of the list widget.
    const QPoint local = list_->viewport()->mapFromGlobal(QPoint(screen.x, screen.y));
    const QModelIndex index = list_->indexAt(local);
    return index.isValid() ? index.row() : -1;
}

void ListPopup::place(int32_t x, int32_t y, int32_t width, int32_t height) {
    list_->setGeometry(x, y, width, height);
}

void ListPopup::setVisible(bool visible) {
    list_->setVisible(visible);
}

void ListPopup::setFocus() {
    // The window has to be activated as well: focus inside an inactive window receives no keys.
    list_->activateWindow();
    list_->setFocus(Qt::PopupFocusReason);
}

} // namespace Platform::Ui
