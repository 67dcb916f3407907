#pragma once

#include "plugin/ExportReadAhead.h"

namespace Render {
class RenderVideoWorker;
}

namespace Plugin {

// Export frames from the video render worker: each frame is read back on the thread that rendered it,
// and delivered in order. Any thread; holds no state of its own.
class RenderVideoExport : public ExportVideoRenderer {
public:
    explicit RenderVideoExport(Render::RenderVideoWorker& worker) : worker_(worker) {}

    void requestRenderingFrame(int32_t frame, uint32_t format, bool straightAlpha, Delivery deliver) override;
    void waitRendered() override;
    bool stopFrameScripts(int32_t frame) override;
    uint32_t framesAtOnce() const override;
    bool rendersDibRows() const override { return true; }

private:
    Render::RenderVideoWorker& worker_;
};

} // namespace Plugin
