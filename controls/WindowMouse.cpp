/*
 * Ties a target's time in the router's list to its own lifetime, and asks the router who is
 * hovered or dragging.
 */
#include "controls/WindowMouse.h"

#include "controls/WindowMouseService.h"

#include <cassert>

namespace Window {

WindowMouse::WindowMouse(HostWindow* window, Rect* rect, uint32_t depth)
    : service_(WindowMouseService::instance()), rect_(rect), depth_(depth), window_(window) {
    assert(service_ && "mouse targets need the router");
    service_->registerMouse(*this);
}

WindowMouse::~WindowMouse() {
    service_->unregisterMouse(*this);
}

void WindowMouse::onImeComposition(const std::u16string& result) {
    // The result of onChar is ignored, so a unit that the target refuses does not stop the ones
    // after it.
    for (char16_t unit : result)
        onChar(unit);
}

void WindowMouse::trackMouseEvent() {
    if (service_->hoverTarget == this && window_)
        window_->trackMouse(true);
}

bool WindowMouse::isDragging() const {
    return service_->dragging && service_->pressTarget == this;
}

} // namespace Window
