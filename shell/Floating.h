#pragma once

#include "shell/DockLayout.h"

#include <optional>
#include <vector>

namespace Window {

// A floating frame's smallest outer size.
inline constexpr int32_t MinFrameSize = 256;

// The frame a floating pane opens with: enlarged to at least 256 × 256, and moved onto the first screen
// when it lies off every screen, so that a frame kept from another desktop stays reachable.
Rect fitFloatingFrame(Rect frame, const std::vector<Rect>& screens);

// What the window system says when a floating frame was moved, sized, maximised or minimised.
struct FrameChange {
    bool maximised = false;
    bool minimised = false;
    std::optional<Point> position; // none when the frame did not move
    std::optional<Point> size;     // width and height; none when the size stayed
};

// Keeps the frame's placement in the pane's layout: "zoom" while maximised, else the position and size.
void keepFramePlacement(WindowClient::Layout& layout, const FrameChange& change);

// Detaches a docked pane into a floating frame at the screen place of its rectangle, or docks a floating
// pane back. A grouped pane leaves its group first, another member taking its place. False when the pane
// already was so. The caller then refreshes the layout and rebuilds the pane, which makes or drops the
// frame.
bool setPaneFloating(DockLayout& layout, DockPane& pane, bool floating, Point screenOrigin);

} // namespace Window
