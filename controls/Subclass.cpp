/*
 * Ties a handler to a window's events through the hook inside a Subclass; the hook's callback
 * keeps a reference to that object, which must outlive the attachment.
 */
#include "controls/Subclass.h"

#include "core/Error.h"

#include <cerrno>

namespace Window {

void Subclass::registerProc(Subclass& subclass, QObject* window, Handler handler) {
    bool attached = subclass.hook_.attach(
        window, [&subclass, handler = std::move(handler)](QObject* target, QEvent* event) {
            return handler(subclass, target, event);
        });
    if (!attached)
        throw System::Error::fromErrno("SetWindowSubclass", "Window::Subclass::registerProc", EINVAL);
}

void Subclass::removeProc(Subclass& subclass) {
    subclass.hook_.detach();
}

} // namespace Window
