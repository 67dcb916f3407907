#pragma once

#include "platform/ui/EventHook.h"

#include <functional>

class QEvent;
class QObject;

namespace Window {

// A handler that sees the events of a standard control (an edit box of a dialog, say) before it does.
// Active from registerProc until removeProc or the control's end. UI thread only.
class Subclass {
public:
    // True when the handler used the event; the control then never sees it.
    using Handler = std::function<bool(Subclass& subclass, QObject* window, QEvent* event)>;

    Subclass() = default;
    Subclass(const Subclass&) = delete;
    Subclass& operator=(const Subclass&) = delete;

    // Throws for a null window.
    static void registerProc(Subclass& subclass, QObject* window, Handler handler);
    static void removeProc(Subclass& subclass);

    QObject* window() const { return hook_.target(); }

private:
    Platform::Ui::EventHook hook_;
};

} // namespace Window
