/*
 * Paints a control as an optional brush fill and then the owner's callback, inside nested draw
 * scopes for its visible and its full rectangle.
 */
#include "controls/RectControl.h"

namespace Control {

void RectControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    if (fillBrush)
        fillRectangle(resources().brush(*fillBrush));
    if (onPaint)
        onPaint(*this);
}

} // namespace Control
