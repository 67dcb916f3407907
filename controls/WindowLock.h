#pragma once

#include <vector>

namespace Platform::Ui {
class TopWindow;
}

namespace Window {

// A top-level window as a modal scope sees it. UI thread only.
class LockableWindow {
public:
    virtual ~LockableWindow() = default;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setForeground() = 0;
    // The window that owns the boxes shown over it; null when it cannot own one.
    virtual Platform::Ui::TopWindow* topWindow() { return nullptr; }
};

// The program's top-level windows; the window service provides it (System::Provider). UI thread only.
class LockableWindows {
public:
    virtual ~LockableWindows() = default;
    // Null before the main window exists.
    virtual LockableWindow* mainWindow() = 0;
    // The frames of the floating panes.
    virtual std::vector<LockableWindow*> floatingFrames() = 0;
};

// While a message box or dialog is open: playback stopped and the program's windows disabled; at the end
// those that were enabled are enabled again, and the main window comes to the front. UI thread only.
class WindowLock {
public:
    WindowLock();
    ~WindowLock();
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;

    // The main window as the owner of a box shown under the lock; null without one.
    Platform::Ui::TopWindow* owner() const { return hasMain_ ? held_.front().window->topWindow() : nullptr; }

private:
    struct Held {
        LockableWindow* window;
        bool enabled;
    };

    std::vector<Held> held_; // the main window first, when there is one
    bool hasMain_ = false;
};

} // namespace Window
