#pragma once

#include <QPoint>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;
struct _XDisplay;

namespace TestSupport {

// An X window id (the headers of X11 stay out: their names clash with the program's).
using XWindowId = unsigned long;

struct XWindowState {
    bool exists = false;
    XWindowId parent = 0;
    bool viewable = false; // mapped, and every ancestor too
    int width = 0, height = 0;
};

// What the X server holds of the windows that a plug-in makes and the program adopts, seen through a
// connection of the test's own. Errors on it are expected (asking about a window that is gone): they are
// recorded instead of ending the program as the default handler would.
class XServerProbe {
public:
    XServerProbe();
    ~XServerProbe();
    XServerProbe(const XServerProbe&) = delete;
    XServerProbe& operator=(const XServerProbe&) = delete;

    bool connected() const { return display_ != nullptr; }
    XWindowId root() const { return root_; }

    // A top-level window of the plug-in's making (destroyed with the probe), mapped as plug-ins often
    // leave it.
    XWindowId makeWindow(bool mapped);
    // An id that names no window.
    XWindowId goneWindow();

    XWindowState state(XWindowId window);
    bool isInside(XWindowId window, XWindowId ancestor);
    // The window's top-left corner in device pixels of a widget of a shown top-level window.
    QPoint placeIn(XWindowId window, const QWidget& widget);
    // The top-level X window of the widget.
    static XWindowId topLevel(const QWidget& widget);

    // Presses or releases the key of the keysym name ("Alt_L", "Down") at the window holding the input focus,
    // as the server would send it, with the modifiers this probe holds down.
    void key(const char* name, bool press);

    // The toolkit talks to the server on a connection of its own: its requests are seen once it ran its
    // events and the server answered this connection's round trip. True when the condition came true.
    bool settle(const std::function<bool()>& condition, int milliseconds = 3000);
    void pump(int milliseconds) {
        settle([] { return false; }, milliseconds);
    }

private:
    _XDisplay* display_;
    int (*previous_)(_XDisplay*, void*) = nullptr;
    XWindowId root_ = 0;
    std::vector<XWindowId> made_;
    unsigned held_ = 0; // modifier mask of the keys pressed through key()
};

} // namespace TestSupport
