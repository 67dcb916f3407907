#pragma once

#include "controls/WindowMouse.h"
#include "shell/DockLayout.h"

#include <functional>

namespace Window {

// The window's own mouse target under every pane, at depth 0 over the whole client area: it gets the
// pointer on the separators and gaps, shows the resize cursors there and drags the separators.
// UI thread only.
class SeparatorMouse : public WindowMouse {
public:
    SeparatorMouse(DockLayout& layout, HostWindow* window, Rect* clientRect)
        : WindowMouse(window, clientRect, 0), layout(layout) {}

    void onMouseMove(int32_t x, int32_t y) override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onCaptureLost() override;

    // Repaints the separators, which outline the panes of a drag.
    std::function<void()> repaintSeparators;

private:
    void repaint() const;

    DockLayout& layout;
};

} // namespace Window
