#include "XServerProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cmath>

// Last: its macros (None, Bool, Status...) would break the headers above.
#include <X11/Xlib.h>

namespace TestSupport {

namespace {

int lastError = 0;

int record(Display*, XErrorEvent* event) {
    lastError = event->error_code;
    return 0;
}

} // namespace

XServerProbe::XServerProbe() : display_(XOpenDisplay(nullptr)) {
    if (!display_)
        return;
    previous_ = reinterpret_cast<int (*)(_XDisplay*, void*)>(XSetErrorHandler(record));
    root_ = DefaultRootWindow(display_);
}

XServerProbe::~XServerProbe() {
    if (!display_)
        return;
    for (XWindowId window : made_)
        XDestroyWindow(display_, window);
    XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
    XCloseDisplay(display_);
}

XWindowId XServerProbe::makeWindow(bool mapped) {
    const Window window = XCreateSimpleWindow(display_, root_, 30, 40, 64, 48, 0, 0, 0);
    if (mapped)
        XMapWindow(display_, window);
    XSync(display_, False);
    made_.push_back(window);
    return window;
}

XWindowId XServerProbe::goneWindow() {
    const Window window = XCreateSimpleWindow(display_, root_, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display_, window);
    XSync(display_, False);
    return window;
}

XWindowState XServerProbe::state(XWindowId window) {
    XWindowState result;
    lastError = 0;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes) || lastError != 0)
        return result;
    result.exists = true;
    result.viewable = attributes.map_state == IsViewable;
    result.width = attributes.width;
    result.height = attributes.height;
    Window treeRoot = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window, &treeRoot, &parent, &children, &count)) {
        result.parent = parent;
        if (children)
            XFree(children);
    }
    return result;
}

bool XServerProbe::isInside(XWindowId window, XWindowId ancestor) {
    for (XWindowId at = window; at != 0 && at != root_;) {
        at = state(at).parent;
        if (at == ancestor)
            return true;
    }
    return false;
}

XWindowId XServerProbe::topLevel(const QWidget& widget) {
    return XWindowId(widget.window()->winId());
}

QPoint XServerProbe::placeIn(XWindowId window, const QWidget& widget) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, topLevel(widget), 0, 0, &x, &y, &child);
    const double ratio = widget.devicePixelRatioF();
    const QPoint origin = widget.mapTo(widget.window(), QPoint(0, 0));
    return QPoint(x - int(std::lround(origin.x() * ratio)), y - int(std::lround(origin.y() * ratio)));
}

bool XServerProbe::settle(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        XSync(display_, False);
        if (condition())
            return true;
        if (clock.elapsed() > milliseconds)
            return false;
    }
}

} // namespace TestSupport
