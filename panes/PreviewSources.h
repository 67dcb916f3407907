#pragma once

#include "panes/PreviewPane.h"

namespace Render {
struct LevelRecord;
class MoviePlayer;
class RenderAudioWorker;
class RenderVideoWorker;
} // namespace Render

namespace Component {

// The player's record of one block as the meter shows it.
LevelMeterValue meterValueOf(const Render::LevelRecord& record);

// Edit frames from the render workers, the pictures read back on the video worker's thread.
class WorkerPreviewRenderer : public PreviewRenderer {
public:
    WorkerPreviewRenderer(Render::RenderVideoWorker& video, Render::RenderAudioWorker& audio)
        : video_(video), audio_(audio) {}

    void requestEditFrame(int32_t frame, FrameDelivery delivery) override;
    void requestEditAudio(int32_t frame, AudioDelivery delivery) override;
    bool gridShown() const override;

private:
    Render::RenderVideoWorker& video_;
    Render::RenderAudioWorker& audio_;
};

// The frame the movie player presents.
class PlayerPreviewPlayback : public PreviewPlayback {
public:
    explicit PlayerPreviewPlayback(Render::MoviePlayer& player) : player_(player) {}

    void withPresentedImage(const std::function<void(const Media::ImageBuffer&)>& show) override;
    LevelMeterValue levelsUpTo(int32_t frame) override;
    void setFramePreparer(FramePreparer preparer) override;
    std::shared_ptr<const void> presentedPrepared() override;

private:
    Render::MoviePlayer& player_;
};

} // namespace Component
