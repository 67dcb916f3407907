/*
 * Runs the main window: builds it with its menus, docking and separators, filters its messages,
 * lays out and paints the panes, and decides whether it may close. Messages of the main window and
 * of the floating frames meet in windowProc, while two event hooks watch the toolkit's close, move
 * and resize events. Layout and painting share target_ and the pane rectangles in the dock's
 * layout. The first updateLayout has to come from outside; after it, a resize of the client area
 * posts the next one to the loop.
 */
#include "shell/WindowService.h"

#include "controls/ListBox.h"
#include "controls/WindowMouseService.h"
#include "core/EventService.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiLoop.h"
#include "shell/Startup.h"
#include "shell/ToolkitLook.h"
#include "timeline/EditService.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QMenuBar>
#include <QPixmap>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cassert>
#include <cmath>

namespace Window {

namespace {

using Platform::Ui::TopWindow;

// The default answer behind confirmClose: without an edit service there is nothing to ask, and the
// close goes ahead.
bool askEditService() {
    auto* edit = Edit::EditService::instance();
    return !edit || edit->confirmExit();
}

// The program's own cursors, drawn 32 × 32 with the hot spot in the middle.
void registerProgramCursors() {
    for (int id : {Cursor::SlideX, Cursor::Pick, Cursor::SlideY}) {
        // A picture that cannot be loaded leaves its cursor id unregistered instead of registering
        // an empty cursor.
        const QPixmap picture(QStringLiteral(":/icons/cursor%1.png").arg(id));
        if (!picture.isNull())
            Platform::Ui::setProgramCursor(id, QCursor(picture, 16, 16));
    }
}

// Tells which messages windowProc swallows while input is disabled. Close is among them, so a
// close request is held back like a click; kinds that are not listed still travel on to the
// router.
bool isUserInput(MessageKind kind) {
    switch (kind) {
    case MessageKind::MouseMove:
    case MessageKind::LButtonDown:
    case MessageKind::LButtonUp:
    case MessageKind::RButtonDown:
    case MessageKind::RButtonUp:
    case MessageKind::MouseWheel:
    case MessageKind::MouseHover:
    case MessageKind::MouseLeave:
    case MessageKind::KeyDown:
    case MessageKind::KeyUp:
    case MessageKind::SysKeyDown:
    case MessageKind::SysChar:
    case MessageKind::Char:
    case MessageKind::ContextMenu:
    case MessageKind::DragOver:
    case MessageKind::Drop:
    case MessageKind::DragLeave:
    case MessageKind::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

// The order matters. The toolkit gets its colours and language before the window is made, the dock
// is built on the window and target_, and the pane frames and separators are built on the dock.
// The hooks are attached before the frame is placed and shown, so they hear its first events too.
WindowService::WindowService()
    : confirmClose(askEditService), document_(Setting::getSettingDocument()),
      footerFont_([](std::shared_ptr<Media::WriteTextFormat>& result) {
          Resource::TextFormat::createFromSetting("Footer", result);
      }) {
    group_.load(*document_);
    registerProgramCursors();
    applyStyleToToolkit();
    applyLanguageToToolkit();
    TopWindow::Options options;
    options.menuBar = true;
    options.minimumWidth = MinimumSize;
    options.minimumHeight = MinimumSize;
    options.title = u"Zelto Sablo2";
    window_ = std::make_unique<TopWindow>(
        options, [this](TopWindow& window, const Message& message) { return windowProc(window, message); });
    menus_.bar().fillMenuBar(*window_->menuBar());
    QObject::connect(window_->menuBar(), &QMenuBar::triggered, [this](QAction* action) {
        // A command chosen while input is disabled is dropped like a click.
        if (!inputEnabled_)
            return;
        // As a window's handler: a failure goes to the loop, never through the toolkit.
        const uint32_t command = action->data().toUInt();
        const auto run = [this, command] { menus_.runCommand(command); };
        if (auto* loop = Platform::Ui::UiLoop::instance())
            loop->runHandler(run);
        else
            run();
    });
    mainLock_ = std::make_unique<LockableTopWindow>(*window_);
    // When a drawing ends, the picture goes to the window from here; the painting methods below do
    // not show it themselves.
    picture_.onDrawEnd = [this] { showPicture(picture_, *window_); };
    resources_ = std::make_unique<WindowResourceSet>(target_);
    dock_ = std::make_unique<DockService>(window_.get(), target_);
    dock_->mainResources = resources_.get();
    dock_->frameHost.owner = window_.get();
    // Floating frames use the main window's procedure, so disabled input and an open drop-down
    // list act on their messages in the same way.
    dock_->frameHost.procedure = [this](TopWindow& window, const Message& message) {
        return windowProc(window, message);
    };
    // Closing a floating frame goes to the pane menu's toggle and not to close(), which would end
    // the program.
    dock_->frameHost.close = [this](WindowClient& client) { PaneMenu::toggleShown(*dock_, client); };
    paneFrames_ = std::make_unique<PaneFrames>(*dock_);
    // Receives the address of clientRect_, which layoutClients rewrites in place; the rectangle
    // must therefore stay a member and outlive the separators.
    separators_ = std::make_unique<SeparatorMouse>(dock_->layout, window_.get(), &clientRect_);
    separators_->repaintSeparators = [this] { paint(); };
    if (auto* router = WindowMouseService::instance()) {
        router->cursor.defaultCursor = Cursor::Arrow;
        router->cursor.asked = Cursor::Arrow;
    }
    frameHook_.attach(window_->widget(), [this](QObject*, QEvent* event) { return frameEvent(event); });
    clientHook_.attach(window_->clientWidget(),
                       [this](QObject*, QEvent* event) { return clientEvent(event); });
    QWidget& frame = *window_->widget();
    // A stored size below MinimumSize is raised to it. The geometry is set for a maximised window
    // as well, which gives it a normal size to return to.
    frame.setGeometry(placement.x, placement.y, std::max(placement.w, MinimumSize),
                      std::max(placement.h, MinimumSize));
    if (placement.zoom != 0)
        frame.showMaximized();
    else
        frame.show();
}

// The hooks go first, so no toolkit event reaches a service that is half released. The parts then
// go in the reverse order of their making, because the later ones hold pointers to the earlier
// ones.
WindowService::~WindowService() {
    // After a crash or a restart request the window stays for the backup and the relaunch.
    if (!Edit::EditService::crashed && !restartRequested)
        destroyWindow();
    group_.save(*document_);
    frameHook_.detach();
    clientHook_.detach();
    separators_.reset();
    paneFrames_.reset();
    dock_.reset();
    // The callback uses window_, so it is dropped before the window is released.
    picture_.onDrawEnd = nullptr;
    resources_.reset();
    mainLock_.reset();
    window_.reset();
}

WindowService* WindowService::instance() {
    return System::findService<WindowService>();
}

// Returns true when the message is used up. With input disabled the hook sees each message first,
// and user input it declines is still swallowed: a KeyDown ends here even if the hook returns
// false. With input enabled the list box comes before the router, and without a router the message
// stays unhandled.
bool WindowService::windowProc(TopWindow& window, const Message& message) {
    if (!inputEnabled_) {
        if (inputHook_ && inputHook_(window, message))
            return true;
        if (isUserInput(message.kind))
            return true;
    }
    // An open drop-down list takes the click that closes it, in any window.
    if (ListBox* list = ListBox::made(); list && list->takeWindowClick(message.kind))
        return true;
    auto* router = WindowMouseService::instance();
    return router && router->handleMessage(&window, message);
}

// The hook is consulted only while input is disabled, and each call replaces the previous one. The
// menus are switched separately because their commands do not pass through windowProc.
void WindowService::setInputEnabled(bool enabled, InputHook hook) {
    inputEnabled_ = enabled;
    inputHook_ = std::move(hook);
    menus_.setMenusEnabled(enabled);
}

// Returns true when the window was taken down and false when it stays. A restart request is tested
// first, so confirmClose is not even called then and cannot keep the window.
bool WindowService::close() {
    if (!inputEnabled_) {
        // An export has the window: its hook hears the request, the window stays.
        Message request;
        request.kind = MessageKind::Close;
        windowProc(*window_, request);
        return false;
    }
    if (!restartRequested && !confirmClose())
        return false;
    destroyWindow();
    return true;
}

// Hides the window and ends the loop, but does not delete the widget; that is left to the
// destructor, so callers can still use the window after this returns. The flag makes a second call
// harmless, as when the destructor follows a close().
void WindowService::destroyWindow() {
    if (destroyed_)
        return;
    destroyed_ = true;
    window_->widget()->hide();
    if (auto* loop = Platform::Ui::UiLoop::instance())
        loop->quit(0);
}

// Close is the one event answered with true. Moves, resizes and state changes are merely recorded
// and left to the toolkit.
bool WindowService::frameEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Close:
        // The frame never closes itself: the window goes through close(), which may keep it.
        event->ignore();
        close();
        return true;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        storePlacement();
        return false;
    default:
        return false;
    }
}

bool WindowService::clientEvent(QEvent* event) {
    // Start-up lays out first; a later size lays out again once the window has its new picture, from the
    // loop, so that a failure ends the loop instead of passing through the toolkit.
    if (event->type() != QEvent::Resize || !laidOut_)
        return false;
    if (auto* loop = Platform::Ui::UiLoop::instance())
        loop->post([] {
            // The service is looked up again when the posted call runs, since it may have been
            // released in the meantime. Capturing this instead would leave a dangling pointer.
            if (auto* service = WindowService::instance())
                service->updateLayout();
        });
    return false;
}

// Records the geometry of the normal state only. A frame stored at 100, 80 with 1200 × 700 and
// then found maximised keeps those four numbers and gets zoom 1; a minimised one changes nothing,
// not even zoom.
void WindowService::storePlacement() {
    const QWidget& frame = *window_->widget();
    if (frame.isMinimized())
        return;
    if (frame.isMaximized()) {
        placement.zoom = 1;
        return;
    }
    placement.zoom = 0;
    const QRect geometry = frame.geometry();
    placement.x = geometry.x();
    placement.y = geometry.y();
    placement.w = geometry.width();
    placement.h = geometry.height();
}

// Takes device pixels, both above zero. Pane rectangles are computed first and the frame lines
// painted from them, within one drawing scope that lasts to the end of the method.
void WindowService::layoutClients(int32_t width, int32_t height) {
    assert(width > 0 && height > 0);
    // The picture is resized only when its size differs, and before the drawing begins; target_
    // has to carry the same size as the picture.
    if (int32_t(picture_.surface().width()) != width || int32_t(picture_.surface().height()) != height) {
        picture_.resize(uint32_t(width), uint32_t(height));
        target_.width = width;
        target_.height = height;
    }
    clientRect_ = {0, 0, width, height};
    auto scope = target_.beginDraw(0, 0, width, height, true);
    // Filled in before the layout runs; the separators and the message strip read the same metrics
    // afterwards.
    DockMetrics& metrics = dock_->layout.metrics;
    metrics.clientWidth = width;
    metrics.clientHeight = height;
    metrics.separatorSize = Setting::WindowSeparatorSize;
    metrics.footerHeight = Setting::FooterHeight;
    dock_->layout.layoutClients();
    paintFrameAndSeparators();
}

// Sets laidOut_, which lets later resize events ask for a new layout, then lays out the docked
// panes and brings the floating ones up to date.
void WindowService::updateLayout() {
    laidOut_ = true;
    const QSize size = window_->clientWidget()->size();
    const qreal ratio = window_->clientWidget()->devicePixelRatioF();
    // Turns the toolkit's logical size into device pixels: 801 at a ratio of 1.5 is 1201.5 and is
    // cut to 1201. An empty client area becomes 1 × 1, which satisfies the assertion in
    // layoutClients.
    layoutClients(std::max(1, int(size.width() * ratio)), std::max(1, int(size.height() * ratio)));
    for (WindowClient* client : dock_->clients()) {
        FloatingFrame* frame = dock_->frameOf(*client);
        if (!frame)
            continue;
        // A floating pane has its own frame, whose visibility follows the pane's hidden state; a
        // hidden pane skips the update of its rectangle.
        frame->setVisible(!client->hidden());
        if (!client->hidden())
            client->updateRect(true);
    }
}

// Asks for the layout through the event service instead of running it here. Without that service
// the request is dropped.
void WindowService::postLayoutRefresh() {
    if (auto* events = Event::EventService::instance())
        events->postEventCommand(Event::EventCommandType::UpdateLayout);
}

// Built anew on each call from the panes that have a frame. The pointers lead into those frames,
// so the list must not be kept beyond their life.
std::vector<LockableWindow*> WindowService::Lockables::floatingFrames() {
    std::vector<LockableWindow*> frames;
    for (WindowClient* client : service_.dock_->clients()) {
        if (FloatingFrame* frame = service_.dock_->frameOf(*client))
            frames.push_back(&frame->lockable());
    }
    return frames;
}

void WindowService::showMessage(const std::u16string& text) {
    messageStrip_.setMessage(text, nullptr, 0);
}

void WindowService::showToolTip(const std::u16string& text) {
    // The pointer's own height, so that the tip does not sit under it.
    constexpr int32_t CursorHeight = 32;
    ToolTips::showAtCursor(Platform::Ui::desktopInput().cursorPos(), CursorHeight, text, -1);
}

// Repaints with the rectangles of the last layout and moves nothing. Floating panes are not
// painted here. The tab strips, frame lines and separators come after the panes and so lie on top
// of them.
void WindowService::paint() {
    auto scope = target_.beginDraw(0, 0, clientRect_.width, clientRect_.height, true);
    for (WindowClient* client : dock_->dockedClients()) {
        if (client->hidden())
            continue;
        client->procPaint();
        WindowClient::paintControls(client->controls);
    }
    dock_->paintTabStrips();
    paintFrameAndSeparators();
}

void WindowService::paintFrameAndSeparators() {
    const DockLayout& layout = dock_->layout;
    const DockMetrics& metrics = layout.metrics;
    const std::vector<DockPane*>& docked = layout.docked();
    const bool anyShown =
        std::any_of(docked.begin(), docked.end(), [](DockPane* pane) { return pane->shown(); });
    // With no docked pane shown, the empty area is painted instead. A layout of 1000 × 600 with a
    // separator of 4 gives w 996 and h 596, so the fill runs from 1 to 997 across and from 0 to
    // 596 down.
    if (!anyShown) {
        const int32_t w = metrics.layoutWidth() - metrics.separatorSize;
        const int32_t h = metrics.layoutHeight() - metrics.separatorSize;
        target_.fillRect(1, 0, w + 1, h, resources_->brush(BrushSlot::Background));
        target_.drawRectangle(0, -1, w + 2, h + 1, resources_->brush(BrushSlot::WindowBorder), 1, nullptr);
    }
    paintMessageStrip();
    Media::Brush& separator = resources_->brush(BrushSlot::WindowSeparator);
    for (const DockPane* pane : docked) {
        if (!pane->shown())
            continue;
        const Rect& r = pane->rect;
        const int32_t right = r.x + r.width, bottom = r.y + r.height;
        // A separator is drawn only where the layout goes on behind it. With a layout width of
        // 1000 and a separator of 4, a pane ending at 500 gets the strip from 500 to 504, while
        // one ending at 996 gets none, as 1000 is not below 1000.
        if (right + metrics.separatorSize < metrics.layoutWidth())
            target_.fillRect(right, r.y, right + metrics.separatorSize, bottom, separator);
        if (bottom + metrics.separatorSize < metrics.layoutHeight())
            target_.fillRect(r.x, bottom, right, bottom + metrics.separatorSize, separator);
    }
    const std::vector<DockPane*>& dragged = layout.dragPanes();
    // Borders take a second pass because they lie one pixel outside their panes, where a
    // neighbour's separator would otherwise paint over them.
    for (const DockPane* pane : docked) {
        if (!pane->shown())
            continue;
        const Rect& r = pane->rect;
        const bool focus = std::find(dragged.begin(), dragged.end(), pane) != dragged.end();
        Media::Brush& border = resources_->brush(focus ? BrushSlot::BorderFocus : BrushSlot::WindowBorder);
        // The border also encloses the tab strip above the pane: at y 30 with a strip of 24 its
        // top is at 5. A negative height counts as no strip.
        const int32_t strip = std::max(0, pane->tabStripHeight);
        target_.drawRectangle(r.x - 1, r.y - 1 - strip, r.x + r.width + 1, r.y + r.height + 1, border, 1,
                              nullptr);
    }
}

void WindowService::paintMessageStrip() {
    const Rect strip = Window::MessageStrip::rect(dock_->layout.metrics);
    if (strip.width <= 0 || strip.height <= 0)
        return;
    // Inside this scope positions count from the strip's own corner, which is why the progress bar
    // starts at 0, 0.
    auto scope = target_.beginDraw(strip.x, strip.y, strip.x + strip.width, strip.y + strip.height, true);
    const bool message = !messageStrip_.message().empty();
    target_.fillRectangle(resources_->brush(message ? BrushSlot::FooterProgress0 : BrushSlot::Footer));
    const std::u16string& right = messageStrip_.rightText();
    // Measured before places() is asked, since the division of the strip depends on this width.
    const int32_t rightWidth = right.empty() ? 0 : Resource::TextLayout::getSize(footerFont_, right);
    const Window::MessageStrip::Places places = messageStrip_.places(strip.width, strip.height, rightWidth);
    if (places.progressWidth > 0)
        target_.fillRect(0, 0, places.progressWidth, strip.height,
                         resources_->brush(BrushSlot::FooterProgress1));
    Media::Brush& text = resources_->brush(BrushSlot::Text);
    auto drawText = [&](const std::u16string& shown, int32_t x) {
        const auto layout = Resource::TextLayout::create(footerFont_, shown);
        const float height = Resource::TextLayout::getMetrics(*layout).height;
        // Centres the text and rounds down to a whole pixel: a text 15 high in a strip of 24
        // starts at 4, not 4.5.
        target_.drawTextLayout(*layout, float(x), std::floor((float(strip.height) - height) / 2), text);
    };
    if (!right.empty())
        drawText(right, places.rightTextX);
    const std::u16string& left = messageStrip_.shownText();
    if (left.empty() || places.leftTextRight <= places.padding)
        return;
    // Cuts a long text off at leftTextRight, before it runs into the right one. The scope has to
    // stay a named variable, or the clip would end before the text is drawn.
    auto clip = target_.beginDraw(0, 0, places.leftTextRight, strip.height, false);
    drawText(left, places.padding);
}

} // namespace Window
