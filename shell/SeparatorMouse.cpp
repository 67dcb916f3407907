/*
 * Turns pointer events on the separators into calls on the dock layout, which keeps the state of
 * the drag. A press starts it, each step answers with a cursor and perhaps a moved press point,
 * and it ends when the capture is lost or a step reports the end.
 */
#include "shell/SeparatorMouse.h"

#include "controls/WindowMouseService.h"

namespace Window {

namespace {

int cursorOf(DragCursor cursor) {
    switch (cursor) {
    case DragCursor::SizeNS:
        return Cursor::SizeNS;
    case DragCursor::SwapNS:
        return Cursor::ScrollNS;
    case DragCursor::SwapWE:
        return Cursor::ScrollWE;
    case DragCursor::SizeWE:
        break;
    }
    return Cursor::SizeWE;
}

int resizeCursor(const Separator& separator) {
    return separator.horizontal ? Cursor::SizeNS : Cursor::SizeWE;
}

} // namespace

void SeparatorMouse::repaint() const {
    if (repaintSeparators)
        repaintSeparators();
}

void SeparatorMouse::onMouseMove(int32_t x, int32_t y) {
    if (const std::optional<Separator> separator = layout.hitSeparator(x, y))
        mouseService().cursor.asked = resizeCursor(*separator);
}

void SeparatorMouse::onLButtonDown(int32_t x, int32_t y) {
    const std::optional<Separator> separator = layout.hitSeparator(x, y);
    // A press beside the separators, or on one the layout will not drag, leaves the router
    // untouched.
    if (!separator || !layout.beginDrag(*separator))
        return;
    mouseService().startDrag(x, y, resizeCursor(*separator));
    repaint();
}

void SeparatorMouse::onMouseDrag(int32_t dx, int32_t dy) {
    WindowMouseService& router = mouseService();
    const DragStep step = layout.drag(dx, dy);
    if (step.ended) {
        // No draggable separator is left after the exchange.
        pressed = false;
        router.pressTarget = nullptr;
        router.dragging = false;
        router.cursor.asked = router.cursor.defaultCursor;
        repaint();
        return;
    }
    router.cursor.asked = cursorOf(step.cursor);
    // The press point is relative to this target's rectangle, the anchor is not: with rect().x 10
    // and pressX 5 the anchor's x becomes 15.
    if (step.pressMoved)
        router.dragAnchor = {rect().x + step.pressX, rect().y + step.pressY};
}

void SeparatorMouse::onCaptureLost() {
    layout.endDrag();
    repaint();
}

} // namespace Window
