#include "platform/ui/ForeignWindow.h"

#include "platform/ui/TopWindow.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cmath>
#include <cstdlib>
#include <xcb/xcb.h>

namespace Platform::Ui {

namespace {

// The toolkit takes any number as a window and only logs the server's errors, so on X11 the server is
// asked first. X window ids have 32 bits; a wider id would be cut down to another window's.
bool namesWindow(uint64_t windowId) {
    if (windowId == 0 || windowId > UINT32_MAX) {
        return false;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        return true;
    }
    xcb_connection_t* connection = x11->connection();
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(windowId)), &error);
    const bool found = reply != nullptr;
    std::free(reply);
    std::free(error);
    return found;
}

} // namespace

std::unique_ptr<ForeignWindow> ForeignWindow::adopt(uint64_t windowId, HostWindow& host) {
    auto* top = dynamic_cast<TopWindow*>(&host);
    if (!top || !namesWindow(windowId)) {
        return nullptr;
    }
    QWindow* window = QWindow::fromWinId(static_cast<WId>(windowId));
    if (!window) {
        return nullptr;
    }
    QWidget* container = QWidget::createWindowContainer(window, top->clientWidget());
    container->hide();
    // The toolkit would move the window in only when the container is first shown, leaving it on the
    // desktop until then: a native container takes it in at once, without making its parents native.
    container->setAttribute(Qt::WA_DontCreateNativeAncestors);
    container->setAttribute(Qt::WA_NativeWindow);
    container->winId();
    window->hide();
    window->setParent(container->windowHandle());
    return std::unique_ptr<ForeignWindow>(new ForeignWindow(container, window));
}

ForeignWindow::~ForeignWindow() {
    // The window goes back to the desktop hidden; deleting the container alone would leave it inside the
    // host. A foreign window outlives its wrapper: the toolkit never destroys it.
    window_->hide();
    window_->setParent(nullptr);
    delete container_;
}

void ForeignWindow::setGeometry(int x, int y, int width, int height) {
    const double ratio = container_->devicePixelRatioF();
    const auto logical = [ratio](int pixels) { return static_cast<int>(std::lround(pixels / ratio)); };
    container_->setGeometry(logical(x), logical(y), logical(width), logical(height));
    // Taken in early, the window is no longer the container's to size and show.
    window_->setGeometry(0, 0, container_->width(), container_->height());
}

void ForeignWindow::setVisible(bool visible) {
    container_->setVisible(visible);
    window_->setVisible(visible);
}

} // namespace Platform::Ui
