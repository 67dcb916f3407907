#include "panes/PreviewAnchorPainter.h"

#include <cmath>

namespace Component {

void SurfaceAnchorPainter::updateLayout(PreviewVideoControl& surface, const FrameRectF& frame) {
    // The control shares the surface's items, whose screen points the layout writes; the list it held
    // before goes here, on the UI thread.
    AnchorItems items = surface.anchors;
    control_.anchors().swapItems(items);
    const Anchor::FrameRect pixels{
        static_cast<int32_t>(std::lround(frame.left)), static_cast<int32_t>(std::lround(frame.top)),
        static_cast<int32_t>(std::lround(frame.right)), static_cast<int32_t>(std::lround(frame.bottom))};
    control_.updateLayout(surface.fullRect().width, pixels);
}

void SurfaceAnchorPainter::paintAnchors(PreviewVideoControl& surface) {
    control_.paintAnchors(surface, surface.resources());
}

} // namespace Component
