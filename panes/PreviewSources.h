#pragma once

#include "panes/PreviewPane.h"

namespace Render {
class MoviePlayer;
class RenderVideoWorker;
} // namespace Render

namespace Component {

// Edit frames from the video render worker, read back on its thread.
class WorkerPreviewRenderer : public PreviewRenderer {
public:
    explicit WorkerPreviewRenderer(Render::RenderVideoWorker& worker) : worker_(worker) {}

    void requestEditFrame(int32_t frame, FrameDelivery delivery) override;
    bool gridShown() const override;

private:
    Render::RenderVideoWorker& worker_;
};

// The frame the movie player presents.
class PlayerPreviewPlayback : public PreviewPlayback {
public:
    explicit PlayerPreviewPlayback(Render::MoviePlayer& player) : player_(player) {}

    void withPresentedImage(const std::function<void(const Media::ImageBuffer&)>& show) override;

private:
    Render::MoviePlayer& player_;
};

} // namespace Component
