#pragma once

#include "plugin/ExportReadAhead.h"

namespace Render {
class RenderAudioWorker;
}

namespace Plugin {

// Export sound from the audio render worker: each request converts the frame's mix to the writer's
// interleaved format on the render thread. Any thread; holds no state of its own.
class RenderAudioExport : public ExportAudioRenderer {
public:
    explicit RenderAudioExport(Render::RenderAudioWorker& worker) : worker_(worker) {}

    void requestRenderingAudio(int32_t frame, uint32_t formatTag, Delivery deliver) override;
    void waitRendered() override;
    bool stopFrameScripts(int32_t frame) override;

private:
    Render::RenderAudioWorker& worker_;
};

} // namespace Plugin
