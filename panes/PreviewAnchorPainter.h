#pragma once

#include "core/Provider.h"
#include "panes/AnchorControl.h"
#include "panes/PreviewView.h"

namespace Component {

// Draws the video surface's anchors through the anchor control, which takes the surface's list at each
// layout. The preview's owner makes it beside the pane. UI thread only.
class SurfaceAnchorPainter final : public AnchorPainter {
public:
    void updateLayout(PreviewVideoControl& surface, const FrameRectF& frame) override;
    void paintAnchors(PreviewVideoControl& surface) override;

    Anchor::AnchorControl& anchorControl() override { return control_; }

private:
    Anchor::AnchorControl control_;
    System::Provider<AnchorPainter> provider_{*this};
};

} // namespace Component
