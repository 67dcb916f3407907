/*
 * Lets panes and controls draw as render targets by building their Media::RenderTarget base from
 * the target that the pane's owner keeps for the pane's window.
 */
#include "controls/WindowRenderTarget.h"

#include <cassert>

namespace Window {

namespace {

Media::RenderTarget& hostTarget(const WindowClient& pane) {
    return pane.owner().windowTarget(pane.window());
}

} // namespace

// hostTarget reads the pane, so the WindowClient base has to be constructed before the render
// target base.
WindowClientRenderTarget::WindowClientRenderTarget(std::u16string title, const char* section,
                                                   const DefaultLayout& layout, uint32_t flags)
    : WindowClient(std::move(title), section, layout, flags), Media::RenderTarget(hostTarget(*this)) {
}

// beginDraw takes edges, not a size: x 10 with width 200 gives 10 and 210.
Media::RenderTarget::DrawScope WindowClientRenderTarget::beginClientDraw() {
    const Rect& area = clientRect();
    return beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
}

// host.owner is dereferenced here and must already be set.
WindowControlRenderTarget::WindowControlRenderTarget(ControlHost& host, int32_t x, int32_t y, int32_t w,
                                                     int32_t h)
    : WindowControl(host, x, y, w, h), Media::RenderTarget(hostTarget(*host.owner)) {
}

WindowControlRenderTarget::WindowControlRenderTarget(WindowControl& parent, int32_t x, int32_t y, int32_t w,
                                                     int32_t h)
    : WindowControl(parent, x, y, w, h), Media::RenderTarget(hostTarget(*parent.host().owner)) {
}

// Looked up at each call by the control's window, not stored.
WindowResourceSet& WindowControlRenderTarget::resources() const {
    WindowClient* pane = host().owner;
    assert(pane);
    return pane->owner().windowResources(window());
}

} // namespace Window
