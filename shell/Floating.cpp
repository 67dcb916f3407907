/*
 * Works out where a floating pane's frame may stand, and keeps the layout fields that say whether
 * and where a pane floats. It changes rectangles, layout records and the dock layout, and leaves
 * making or moving a window to the caller. Detaching writes the docked rectangle over the kept
 * placement, which later frame changes then update.
 */
#include "shell/Floating.h"

#include <algorithm>

namespace Window {

namespace {

// Strict comparisons: a frame at x 1920 beside a screen spanning 0 to 1920 only touches it and
// does not count.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

int32_t clampInto(int32_t start, int32_t extent, int32_t areaStart, int32_t areaExtent) {
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    // In an area of 0 to 1920, a 256 wide frame at 3000 goes to 1664; one wider than the area goes
    // to its start.
    return std::clamp(start, areaStart, std::max(areaStart, areaStart + areaExtent - extent));
}

} // namespace

Rect fitFloatingFrame(Rect frame, const std::vector<Rect>& screens) {
    frame.width = std::max(frame.width, MinFrameSize);
    frame.height = std::max(frame.height, MinFrameSize);
    if (screens.empty())
        return frame;
    const bool seen = std::any_of(screens.begin(), screens.end(),
                                  [&frame](const Rect& screen) { return overlaps(frame, screen); });
    if (seen)
        return frame;
    const Rect& first = screens.front();
    frame.x = clampInto(frame.x, frame.width, first.x, first.width);
    frame.y = clampInto(frame.y, frame.height, first.y, first.height);
    return frame;
}

void keepFramePlacement(WindowClient::Layout& layout, const FrameChange& change) {
    if (change.maximised) {
        layout.zoom = 1;
        return;
    }
    // Zoom and placement stay, so a minimised frame keeps what it had before.
    if (change.minimised)
        return;
    layout.zoom = 0;
    if (change.position) {
        layout.x = change.position->x;
        layout.y = change.position->y;
    }
    if (change.size) {
        layout.w = change.size->x;
        layout.h = change.size->y;
    }
}

bool setPaneFloating(DockLayout& layout, DockPane& pane, bool floating, Point screenOrigin) {
    if ((pane.layout.floating != 0) == floating)
        return false;
    if (pane.grouped())
        layout.setGroup(pane, false);
    if (floating) {
        // The frame opens where the pane was, before the pane leaves the docked list.
        const Rect rect = pane.rect;
        pane.layout.floating = 1;
        pane.layout.x = screenOrigin.x;
        pane.layout.y = screenOrigin.y;
        pane.layout.w = rect.width;
        pane.layout.h = rect.height;
        layout.removeDocked(pane);
        return true;
    }
    pane.layout.floating = 0;
    if (!layout.isDocked(pane))
        layout.addDocked(pane);
    layout.dockClient(pane);
    return true;
}

} // namespace Window
