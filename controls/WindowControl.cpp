/*
 * Turns a control's layout values into two rectangles: the full one, and the part of it inside the
 * clip. Reference and clip are kept as pointers into the host or the parent control, so a change
 * there takes effect only when the control is laid out again. A parent has to be laid out before
 * its children, which creation order gives, since a child needs an existing parent. The host's
 * list holds plain pointers, added on construction and erased on destruction.
 */
#include "controls/WindowControl.h"

#include "controls/WindowClient.h"

#include <algorithm>

namespace Window {

ControlHost::ControlHost(WindowClient& owner, uint32_t depth, const Rect* clip, const Rect* ownerRect)
    : owner(&owner), depth(depth), clip(clip), ownerRect(ownerRect) {
    updateReference();
}

void ControlHost::updateReference() {
    reference = {ownerRect->x - originX, ownerRect->y - originY, ownerRect->width, ownerRect->height};
}

WindowControl::WindowControl(ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControl(host, host.clip, &host.reference, host.depth + 1, {x, y, w, h}) {
}

WindowControl::WindowControl(WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControl(*parent.host_, &parent.visible_, &parent.full_, parent.depth() + 1, {x, y, w, h}) {
}

WindowControl::WindowControl(ControlHost& host, const Rect* clip, const Rect* reference, uint32_t depth,
                             Rect layoutValues)
    : WindowMouse(host.owner->window(), &visible_, depth), layout(layoutValues), host_(&host), clip_(clip),
      reference_(reference) {
    host.controls.push_back(this);
    // Not the virtual call: a derived control is not built yet, and the base rule is the one it starts with.
    WindowControl::updateRect();
}

WindowControl::~WindowControl() {
    std::erase(host_->controls, this);
}

void WindowControl::updateRect() {
    // With a reference at x 100 and width 200, a layout x of -30 gives left 270, a width of -10
    // gives right 290, and a width of 0 reaches the far edge at 300.
    const Rect& origin = *reference_;
    int32_t left = origin.x + layout.x + (layout.x < 0 ? origin.width : 0);
    int32_t top = origin.y + layout.y + (layout.y < 0 ? origin.height : 0);
    int32_t right = layout.width < 1 ? origin.x + origin.width + layout.width : left + layout.width;
    int32_t bottom = layout.height < 1 ? origin.y + origin.height + layout.height : top + layout.height;
    // A far edge that falls before the near one gives an empty rectangle instead of a negative
    // size.
    setRect(left, top, std::max(right, left), std::max(bottom, top));
}

void WindowControl::setRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    full_ = {left, top, right - left, bottom - top};
    const Rect& clip = *clip_;
    // std::clamp requires its low bound not to exceed the high one, so a negative clip size counts
    // as zero.
    auto clampX = [&](int32_t x) { return std::clamp(x, clip.x, clip.x + std::max(clip.width, 0)); };
    auto clampY = [&](int32_t y) { return std::clamp(y, clip.y, clip.y + std::max(clip.height, 0)); };
    int32_t clippedLeft = clampX(left);
    int32_t clippedTop = clampY(top);
    visible_ = {clippedLeft, clippedTop, clampX(right) - clippedLeft, clampY(bottom) - clippedTop};
}

} // namespace Window
