/*
 * Narrows a control's rectangle to fractions of its layout box: at width 400, left 0.25 and right
 * 0.75 span 100 to 300.
 */
#include "controls/LayoutControl.h"

namespace Control {

void LayoutControl::updateRect() {
    WindowControl::updateRect();
    const Window::Rect box = fullRect();
    auto part = [](int32_t size, float fraction) { return static_cast<int32_t>(float(size) * fraction); };
    setRect(box.x + part(box.width, left), box.y + part(box.height, top), box.x + part(box.width, right),
            box.y + part(box.height, bottom));
}

} // namespace Control
