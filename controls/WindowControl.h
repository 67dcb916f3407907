#pragma once

#include "controls/WindowMouse.h"

#include <cstdint>
#include <vector>

namespace Window {

class WindowClient;
class WindowControl;

// What controls are created in: a pane's control list, or a group tab strip's. Does not own the controls.
// UI thread only.
struct ControlHost {
    ControlHost(WindowClient& owner, uint32_t depth, const Rect* clip, const Rect* ownerRect);

    // The reference rectangle is the owner rectangle moved back by the origin (a scroll offset).
    void updateReference();

    WindowClient* owner;
    int32_t originX = 0;
    int32_t originY = 0;
    uint32_t depth; // of its controls, less one
    const Rect* clip;
    const Rect* ownerRect;
    Rect reference;
    std::vector<WindowControl*> controls; // creation order: the layout and paint order
};

// A control inside a pane, placed relative to its host or parent control and clipped to it. The visible
// (clipped) rectangle is its mouse rectangle. UI thread only.
class WindowControl : public WindowMouse {
public:
    // A negative x or y counts from the far edge of the reference; a width or height below 1 reaches the
    // far edge plus that value.
    WindowControl(ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);
    WindowControl(WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);
    ~WindowControl() override;

    virtual void procPaint() = 0;
    virtual void procMove() {}
    // Places the control by its layout values in the reference rectangle.
    virtual void updateRect();

    void setRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Changes the layout values; the caller lays the control out again.
    void setLayout(int32_t x, int32_t y, int32_t w, int32_t h) { layout = {x, y, w, h}; }

    ControlHost& host() const { return *host_; }
    const Rect& visibleRect() const { return visible_; }
    const Rect& fullRect() const { return full_; }

    Rect layout; // x, y, w, h as given

private:
    WindowControl(ControlHost& host, const Rect* clip, const Rect* reference, uint32_t depth, Rect layout);

    ControlHost* host_;
    Rect visible_;
    Rect full_;
    const Rect* clip_;
    const Rect* reference_;
};

} // namespace Window
