/*
 * Watches and prods X windows over an Xlib connection separate from the toolkit's. The constructor
 * swaps the process-wide error handler for one that keeps the last error code, which state reads,
 * and the destructor puts the old one back. Window changes and key events are followed by XSync,
 * so the server has handled them before the program's own connection looks. Calls that reach the
 * server need connected() to be true.
 */
#include "XServerProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

// Last: its macros (None, Bool, Status...) would break the headers above.
#include <X11/Xlib.h>

namespace TestSupport {

namespace {

// Xlib hands the handler no user pointer, so the code lives here; state zeroes it before each
// query.
int lastError = 0;

int record(Display*, XErrorEvent* event) {
    lastError = event->error_code;
    return 0;
}

// The modifier mask a key sets while it is down, 0 for other keys.
unsigned modifierOf(Display* display, KeyCode code) {
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        // One row of max_keypermod codes per modifier: with 4 per row, modifier 3 starts at entry
        // 12 and gives mask 8. Unused entries are 0, a code that key rules out beforehand.
        const KeyCode* keys = map->modifiermap + modifier * map->max_keypermod;
        if (std::find(keys, keys + map->max_keypermod, code) != keys + map->max_keypermod)
            mask |= 1u << modifier;
    }
    XFreeModifiermap(map);
    return mask;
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
    // Errors about windows already gone must arrive while record is still installed.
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
    // The query waits for its reply, so an error has reached record by the time it returns.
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
        // A vanished window has parent 0, which ends the climb; a window does not count as inside
        // itself.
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
    // Qt's offsets are logical: at a ratio of 1.5, an origin of 10 is 15 device pixels, so x = 40
    // gives 25.
    return QPoint(x - int(std::lround(origin.x() * ratio)), y - int(std::lround(origin.y() * ratio)));
}

void XServerProbe::key(const char* name, bool press) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
    if (code == 0)
        return; // a name of no key on this server: nothing happens, which the test sees
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    XKeyEvent event{};
    event.type = press ? KeyPress : KeyRelease;
    event.display = display_;
    event.window = focus;
    event.root = root_;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = code;
    event.state = held_;
    XSendEvent(display_, focus, True, press ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&event));
    XSync(display_, False);
    const unsigned modifier = modifierOf(display_, code);
    // Updated after sending, because an X key event carries the modifiers held before it: pressing
    // Alt_L shows no Alt, the next key does.
    held_ = press ? held_ | modifier : held_ & ~modifier;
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
        // Checked after the condition, which so gets at least one try even with a limit of 0.
        if (clock.elapsed() > milliseconds)
            return false;
    }
}

} // namespace TestSupport
