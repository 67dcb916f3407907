#include "platform/ui/TopWindow.h"

#include "platform/ui/KeyState.h"
#include "platform/ui/UiLoop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFont>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cassert>
#include <vector>

namespace Platform::Ui {

namespace {

constexpr int kHoverMs = 400;

std::vector<TopWindow*>& allWindows() {
    static std::vector<TopWindow*> windows;
    return windows;
}

// Cleared by drainCharMessages while the procedure runs a key.
bool g_charStepPending = false;

// Set while the keys of any window run: a handler's modal loop leaves the keys that come meanwhile, and the
// events behind them, to this outer run.
bool g_runningKeys = false;

bool isKeyMessage(MessageKind kind) {
    return kind == MessageKind::KeyDown || kind == MessageKind::SysKeyDown || kind == MessageKind::KeyUp ||
           kind == MessageKind::Char || kind == MessageKind::SysChar;
}

MouseButton buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    default:
        return MouseButton::None;
    }
}

uint8_t modifiersOf(Qt::KeyboardModifiers held) {
    return uint8_t((held & Qt::ShiftModifier ? ModShift : 0) | (held & Qt::ControlModifier ? ModCtrl : 0) |
                   (held & Qt::AltModifier ? ModAlt : 0));
}

// The files of a drag, or nothing when it carries anything but local files.
std::vector<std::u16string> localFiles(const QMimeData* data) {
    std::vector<std::u16string> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files.push_back(url.toLocalFile().toStdU16String());
    }
    return files;
}

// Alt alone moves the keys to the menu bar: its current title shows as an open one does, so that the user
// sees where the keys go. Some styles draw a current title only while its menu is open.
class MenuBarStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuBarItem || !item || !widget || !widget->hasFocus() ||
            !(item->state & State_Selected)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionMenuItem current = *item;
        current.state |= State_Sunken;
        QProxyStyle::drawControl(element, &current, painter, widget);
    }
};

} // namespace

// The client area: copies the picture on paint and turns input events into message records.
class TopWindow::Surface final : public QWidget {
public:
    explicit Surface(TopWindow& owner) : owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_InputMethodEnabled);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
        setContextMenuPolicy(Qt::PreventContextMenu);
        hover_.setSingleShot(true);
        hover_.setInterval(kHoverMs);
        QObject::connect(&hover_, &QTimer::timeout, [this] { hoverElapsed(); });
    }

    void restartHover() {
        if (owner_.tracking_)
            hover_.start();
    }
    void stopHover() { hover_.stop(); }
    // The leave is told once after a request, also when the hover came first.
    void trackLeave(bool track) { leaveTracked_ = track; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QImage& image = owner_.image_;
        qreal ratio = devicePixelRatioF();
        // The picture is opaque where it counts: read as RGB32 it is copied row by row, where with
        // its alpha Qt composes it pixel by pixel and waits on its thread pool for tall areas. Each
        // rectangle of the region is copied under its own clip for the same reason.
        const QImage opaque(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                            QImage::Format_RGB32);
        for (const QRect& area : event->region()) {
            const QRect source(int(area.x() * ratio), int(area.y() * ratio), int(area.width() * ratio),
                               int(area.height() * ratio));
            painter.save();
            painter.setClipRect(area, Qt::IntersectClip);
            painter.drawImage(area, opaque, source);
            painter.restore();
        }
    }

    void resizeEvent(QResizeEvent*) override {
        qreal ratio = devicePixelRatioF();
        QSize size(std::max(1, int(width() * ratio)), std::max(1, int(height() * ratio)));
        if (owner_.image_.size() == size)
            return;
        owner_.image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        owner_.image_.fill(Qt::black);
        Message message;
        message.kind = MessageKind::Size;
        message.size = {size.width(), size.height()};
        owner_.run(message);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        restartHover();
        owner_.run(mouse(MessageKind::MouseMove, *event));
    }

    void mousePressEvent(QMouseEvent* event) override {
        // The click that activates a window may be eaten, as the procedure decides.
        if (!owner_.frame_->isActiveWindow() && owner_.run(mouse(MessageKind::MouseActivate, *event)))
            return;
        MouseButton button = buttonOf(event->button());
        if (button == MouseButton::Left)
            owner_.run(mouse(MessageKind::LButtonDown, *event));
        else if (button == MouseButton::Right)
            owner_.run(mouse(MessageKind::RButtonDown, *event));
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

    void mouseReleaseEvent(QMouseEvent* event) override {
        MouseButton button = buttonOf(event->button());
        if (button == MouseButton::Left) {
            owner_.run(mouse(MessageKind::LButtonUp, *event));
            return;
        }
        if (button != MouseButton::Right)
            return;
        // An unused right release asks for the context menu at the same point.
        if (!owner_.run(mouse(MessageKind::RButtonUp, *event)))
            owner_.run(mouse(MessageKind::ContextMenu, *event));
    }

    void wheelEvent(QWheelEvent* event) override {
        Message message;
        message.kind = MessageKind::MouseWheel;
        message.point = devicePoint(event->position());
        message.modifiers = modifiersOf(event->modifiers());
        message.wheelDelta = event->angleDelta().y();
        owner_.run(message);
    }

    void leaveEvent(QEvent*) override {
        hover_.stop();
        owner_.tracking_ = false;
        if (!leaveTracked_)
            return;
        leaveTracked_ = false;
        Message message;
        message.kind = MessageKind::MouseLeave;
        owner_.run(message);
    }

    void keyPressEvent(QKeyEvent* event) override { key(*event, true); }
    void keyReleaseEvent(QKeyEvent* event) override { key(*event, false); }

    void focusOutEvent(QFocusEvent* event) override {
        // A popup menu borrows the keyboard and gives it back; the focused control keeps its focus.
        if (event->reason() != Qt::PopupFocusReason)
            simple(MessageKind::KillFocus);
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            simple(MessageKind::Activate);
        } else if (event->type() == QEvent::WindowDeactivate) {
            owner_.loseCapture();
            simple(MessageKind::Deactivate);
        }
        // Tab and Backtab are keys of the program, not focus moves.
        if (event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
        return QWidget::event(event);
    }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        const ImeArea& area = owner_.imeArea_;
        switch (query) {
        case Qt::ImEnabled: {
            Message message;
            message.kind = MessageKind::ImeStartComposition;
            return owner_.run(message);
        }
        case Qt::ImCursorRectangle:
            return logical(QRectF(area.caret.x, area.caret.y, 1, area.caretHeight));
        case Qt::ImInputItemClipRectangle:
            return logical(
                QRectF(area.fieldTopLeft.x, area.fieldTopLeft.y, area.fieldSize.x, area.fieldSize.y));
        case Qt::ImFont: {
            QFont font(QString::fromStdU16String(area.family));
            font.setPixelSize(std::max(1, int(area.fontHeight / devicePixelRatioF())));
            return font;
        }
        default:
            return QWidget::inputMethodQuery(query);
        }
    }

    // The commit is the result; the preedit follows it, so a field shows the new composition after it.
    void inputMethodEvent(QInputMethodEvent* event) override {
        if (!event->commitString().isEmpty()) {
            Message message;
            message.kind = MessageKind::ImeComposition;
            message.text = event->commitString().toStdU16String();
            owner_.run(message);
        }
        Message preedit;
        preedit.kind = MessageKind::ImePreedit;
        preedit.text = event->preeditString().toStdU16String();
        owner_.run(preedit);
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        owner_.drop_.files = localFiles(event->mimeData());
        // Text and other data are refused at once; files are taken at enter and answered per position,
        // since a refused enter ends the drag's events.
        if (owner_.drop_.files.empty()) {
            event->ignore();
            return;
        }
        event->setDropAction(dragOver(event->position()) ? Qt::CopyAction : Qt::IgnoreAction);
        event->accept();
    }

    void dragMoveEvent(QDragMoveEvent* event) override {
        bool accepted = dragOver(event->position());
        event->setDropAction(accepted ? Qt::CopyAction : Qt::IgnoreAction);
        event->setAccepted(accepted);
    }

    void dragLeaveEvent(QDragLeaveEvent*) override { dragLeave(); }

    void dropEvent(QDropEvent* event) override {
        DropRecord& record = owner_.drop_;
        record.point = devicePoint(event->position());
        record.accepted = false;
        Message message;
        message.kind = MessageKind::Drop;
        message.drop = &record;
        owner_.run(message);
        event->setDropAction(record.accepted ? Qt::CopyAction : Qt::IgnoreAction);
        event->setAccepted(record.accepted);
        dragLeave();
    }

private:
    Point devicePoint(QPointF point) const {
        qreal ratio = devicePixelRatioF();
        return {int32_t(point.x() * ratio), int32_t(point.y() * ratio)};
    }

    QRectF logical(const QRectF& device) const {
        const qreal ratio = devicePixelRatioF();
        return {device.x() / ratio, device.y() / ratio, device.width() / ratio, device.height() / ratio};
    }

    Message mouse(MessageKind kind, const QMouseEvent& event) const {
        Message message;
        message.kind = kind;
        message.point = devicePoint(event.position());
        message.button = buttonOf(event.button());
        message.modifiers = modifiersOf(event.modifiers());
        return message;
    }

    void simple(MessageKind kind) {
        Message message;
        message.kind = kind;
        owner_.run(message);
    }

    void key(const QKeyEvent& event, bool down) {
        Message message;
        message.key = virtualKeyOf(event);
        message.modifiers = Platform::Ui::modifiersOf(event);
        bool system = message.modifiers & ModAlt;
        message.kind = down ? (system ? MessageKind::SysKeyDown : MessageKind::KeyDown) : MessageKind::KeyUp;
        message.repeat = event.isAutoRepeat();
        message.text = event.text().toStdU16String();
        noteKeyState(message.key, down);
        if (message.key == 0)
            return;
        owner_.keys_.push(std::move(message));
        // Run later, so that repeats that pile up behind a slow handler are seen and dropped.
        QTimer::singleShot(0, this, [this] { owner_.runKeys(); });
    }

    bool dragOver(QPointF position) {
        DropRecord& record = owner_.drop_;
        record.point = devicePoint(position);
        record.accepted = false;
        Message message;
        message.kind = MessageKind::DragOver;
        message.drop = &record;
        owner_.run(message);
        return record.accepted;
    }

    void dragLeave() {
        owner_.drop_.files.clear();
        simple(MessageKind::DragLeave);
    }

    void hoverElapsed() {
        if (!owner_.tracking_)
            return;
        // The pointer rests on a popup or on a modal window above this one, which the click that
        // opened it left showing: not on this window. The next move here asks again.
        if (QApplication::activePopupWidget() || coveredByModal())
            return;
        // One hover per request, as the router asks again when it wants another.
        owner_.tracking_ = false;
        simple(MessageKind::MouseHover);
    }

    bool coveredByModal() const {
        const QWidget* modal = QApplication::activeModalWidget();
        return modal && modal != window();
    }

    TopWindow& owner_;
    QTimer hover_;
    bool leaveTracked_ = false;
};

// The outer frame: its closing, moves, sizes and state changes become records for the procedure.
class TopWindow::Frame final : public QWidget {
public:
    Frame(TopWindow& owner, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), owner_(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // The window stays; the procedure hides or destroys it.
        event->ignore();
        Message message;
        message.kind = MessageKind::Close;
        owner_.run(message);
    }
    void moveEvent(QMoveEvent*) override { placed(); }
    void resizeEvent(QResizeEvent*) override { placed(); }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange)
            placed();
        QWidget::changeEvent(event);
    }

private:
    void placed() {
        Message message;
        message.kind = MessageKind::Placed;
        const QRect outer = geometry();
        message.point = {outer.x(), outer.y()};
        message.size = {outer.width(), outer.height()};
        message.state = isMaximized()   ? WindowState::Maximised
                        : isMinimized() ? WindowState::Minimised
                                        : WindowState::Normal;
        owner_.run(message);
    }

    TopWindow& owner_;
};

TopWindow::TopWindow(const Options& options, Procedure procedure) : procedure_(std::move(procedure)) {
    QWidget* ownerWidget = options.owner ? options.owner->widget() : nullptr;
    Qt::WindowFlags flags = ownerWidget ? Qt::Window : Qt::Widget;
    if (!options.caption)
        flags |= Qt::Window | Qt::FramelessWindowHint;
    else if (!options.minimiseBox)
        flags |= Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    frame_ = std::make_unique<Frame>(*this, ownerWidget, flags);
    auto* layout = new QVBoxLayout(frame_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options.menuBar) {
        menuBar_ = new QMenuBar(frame_.get());
        auto* style = new MenuBarStyle(QApplication::style()->name());
        style->setParent(menuBar_); // a widget does not own its style
        menuBar_->setStyle(style);
        layout->setMenuBar(menuBar_);
    }
    surface_ = new Surface(*this);
    surface_->setMinimumSize(options.minimumWidth, options.minimumHeight);
    layout->addWidget(surface_);
    setTitle(options.title);
    image_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    allWindows().push_back(this);
}

TopWindow::~TopWindow() {
    std::erase(allWindows(), this);
}

void TopWindow::update(int x, int y, int width, int height) {
    qreal ratio = surface_->devicePixelRatioF();
    surface_->update(QRect(int(x / ratio), int(y / ratio), int(width / ratio) + 1, int(height / ratio) + 1));
}

QWidget* TopWindow::widget() const {
    return frame_.get();
}

QWidget* TopWindow::clientWidget() const {
    return surface_;
}

QMenuBar* TopWindow::menuBar() const {
    return menuBar_;
}

void TopWindow::setTitle(const std::u16string& title) {
    frame_->setWindowTitle(QString::fromStdU16String(title));
}

bool TopWindow::run(const Message& message) {
    if (!procedure_)
        return false;
    // Keys typed before this event go first, each to the control that had the keyboard focus when it was
    // typed: a click must not overtake them and take their focus away.
    if (!isKeyMessage(message.kind) && message.kind != MessageKind::ImeStartComposition) {
        for (TopWindow* window : std::vector<TopWindow*>(allWindows())) {
            if (std::find(allWindows().begin(), allWindows().end(), window) != allWindows().end())
                window->runKeys();
        }
    }
    UiLoop* loop = UiLoop::instance();
    if (!loop)
        return procedure_(*this, message);
    bool handled = false;
    loop->runHandler([&] { handled = procedure_(*this, message); });
    return handled;
}

void TopWindow::deliver(const Message& message) {
    bool key = message.kind == MessageKind::KeyDown || message.kind == MessageKind::SysKeyDown ||
               message.kind == MessageKind::KeyUp;
    if (!key) {
        run(message);
        return;
    }
    keys_.push(message);
    runKeys();
}

void TopWindow::runKeys() {
    if (g_runningKeys)
        return;
    g_runningKeys = true;
    struct Running {
        ~Running() { g_runningKeys = false; }
    } running;
    while (std::optional<Message> next = keys_.take()) {
        bool down = next->kind != MessageKind::KeyUp;
        g_charStepPending = down;
        if (run(*next) || !down || !g_charStepPending)
            continue;
        g_charStepPending = false;
        Message step;
        step.kind = next->kind == MessageKind::SysKeyDown ? MessageKind::SysChar : MessageKind::Char;
        step.modifiers = next->modifiers;
        for (char16_t unit : charactersOf(*next, next->text)) {
            step.text = std::u16string(1, unit);
            run(step);
        }
    }
}

void drainCharMessages() {
    g_charStepPending = false;
}

void TopWindow::releaseAllCaptures() {
    for (TopWindow* window : std::vector<TopWindow*>(allWindows()))
        window->loseCapture();
}

void TopWindow::showCursor(const QCursor& cursor) {
    for (TopWindow* window : allWindows())
        window->surface_->setCursor(cursor);
}

void TopWindow::loseCapture() {
    if (!captured_)
        return;
    captured_ = false;
    Message message;
    message.kind = MessageKind::CaptureChanged;
    run(message);
}

void TopWindow::setCapture() {
    for (TopWindow* window : std::vector<TopWindow*>(allWindows())) {
        if (window != this)
            window->loseCapture();
    }
    captured_ = true;
}

void TopWindow::releaseCapture() {
    loseCapture();
}

bool TopWindow::hasFocus() const {
    return surface_->hasFocus();
}

void TopWindow::setFocus() {
    surface_->setFocus(Qt::MouseFocusReason);
}

void TopWindow::trackMouse(bool track) {
    tracking_ = track;
    surface_->trackLeave(track);
    if (track)
        surface_->restartHover();
    else
        surface_->stopHover();
}

bool TopWindow::isForeground() const {
    return frame_->isActiveWindow();
}

void TopWindow::setForeground() {
    frame_->raise();
    frame_->activateWindow();
}

Point TopWindow::clientToScreen(Point point) const {
    qreal ratio = surface_->devicePixelRatioF();
    QPoint global = surface_->mapToGlobal(QPoint(int(point.x / ratio), int(point.y / ratio)));
    return {int32_t(global.x() * ratio), int32_t(global.y() * ratio)};
}

void TopWindow::setImeArea(const ImeArea& area) {
    if (area == imeArea_)
        return;
    imeArea_ = area;
    if (surface_->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImInputItemClipRectangle |
                                               Qt::ImFont);
}

void TopWindow::setImeEnabled(bool enabled) {
    if (surface_->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

} // namespace Platform::Ui
