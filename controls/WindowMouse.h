#pragma once

#include "platform/ui/HostWindow.h"
#include "platform/ui/Message.h"

#include <cstdint>
#include <string>

namespace Window {

class WindowMouseService;

using Platform::Ui::DropRecord;
using Platform::Ui::HostWindow;
using Platform::Ui::Point;
using Platform::Ui::Rgb;

// A rectangle in client coordinates of a top-level window.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Rect&) const = default;
    bool contains(int32_t px, int32_t py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// The router's input-method state: whether the input method serves the window it names.
struct ImeState {
    bool associated = true;
    HostWindow* window = nullptr;
};

// A target of the mouse and keyboard router: a rectangle at a depth inside one top-level window, with
// handlers that the router calls. UI thread only.
class WindowMouse {
public:
    // Joins the router's target list; a router must exist.
    WindowMouse(HostWindow* window, Rect* rect, uint32_t depth);
    // Leaves the list and every role the router gave the target.
    virtual ~WindowMouse();
    WindowMouse(const WindowMouse&) = delete;
    WindowMouse& operator=(const WindowMouse&) = delete;

    virtual void onMouseMove(int32_t x, int32_t y) {}
    // The pointer moved while this target holds the press and drags: the pointer minus the drag anchor.
    virtual void onMouseDrag(int32_t dx, int32_t dy) {}
    // A shortcut ran during this target's press; the router has ended the press already.
    virtual void onDragCancel() {}
    virtual bool onDragKeyDown(uint32_t key) { return false; }
    // The key this target waits for as key-hold target was released.
    virtual void onKeyRelease() {}
    virtual void onLButtonDown(int32_t x, int32_t y) {}
    virtual void onLButtonUp(int32_t x, int32_t y) {}
    virtual void onRButtonDown(int32_t x, int32_t y) {}
    virtual void onRButtonUp(int32_t x, int32_t y) {}
    virtual void onMouseEnter() {}
    virtual void onMouseLeave() {}
    // The press ended: released, taken away, or another target pressed.
    virtual void onCaptureLost() {}
    virtual void onMouseWheel(int32_t x, int32_t y, int32_t delta) {}
    virtual bool canReceiveWheel() { return true; }
    virtual bool onKeyDown(uint32_t key) { return false; }
    virtual bool onChar(char16_t unit) { return false; }
    // Feeds every unit of the committed string to onChar in order.
    virtual void onImeComposition(const std::u16string& result);
    // The composition being typed, shown by the target but not yet its text; empty when it ended.
    virtual void onImePreedit(const std::u16string& text) {}
    // The keyboard focus goes to next (null when no target takes it).
    virtual void onKillFocus(WindowMouse* next) {}
    virtual void onContextMenu(int32_t x, int32_t y) {}
    // True keeps the input method attached while this target has the keyboard focus.
    virtual bool procFocusIme(ImeState& state) { return false; }
    virtual bool onDragOver(int32_t x, int32_t y, DropRecord& drop) { return false; }
    virtual bool onDrop(int32_t x, int32_t y, DropRecord& drop) { return false; }
    virtual void onDragLeave() {}
    // The picked colour, or null when the pick was cancelled.
    virtual void onPickColor(const Rgb* color) {}
    virtual void onMouseHover() {}

    // Asks the window for the next hover and leave messages while this target is the hovered one.
    void trackMouseEvent();
    // The router drags and this target holds the press.
    bool isDragging() const;

    HostWindow* window() const { return window_; }
    const Rect& rect() const { return *rect_; }
    uint32_t depth() const { return depth_; }
    WindowMouseService& mouseService() const { return *service_; }

    bool pressed = false;
    bool hovered = false;
    bool focused = false; // holds the keyboard focus; the router clears it when the focus moves on
    bool enabled = true;  // a disabled target is found by the hit test but receives nothing
    bool hitTestable = true;
    bool receivesContextMenu = false;
    bool receivesRButton = false; // right-button presses and releases
    bool receivesWheel = false;
    bool acceptsFiles = false;

protected:
    // A pane moves between windows when it floats or docks again.
    void setWindow(HostWindow* window) { window_ = window; }

private:
    WindowMouseService* service_;
    Rect* rect_;
    uint32_t depth_;
    HostWindow* window_;
};

} // namespace Window
