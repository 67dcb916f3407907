/*
 * Connects the preview pane to the render workers and the movie player. Edit requests go to the
 * video and audio workers, each wrapped in a callback that turns the worker's result into what the
 * pane's delivery takes. Playback calls go to the player, whose level records pass through
 * meterValueOf.
 */
#include "panes/PreviewSources.h"

#include "media/AudioBuffer.h"
#include "media/Dxgi.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/MoviePlayer.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"

#include <mutex>
#include <utility>

namespace Component {

namespace {

// Here rms becomes the average, held the peak hold, and floor travels in spare.
LevelMeterValue::Channel meterChannel(const Render::ChannelLevels& levels) {
    return {.level = levels.peak, .average = levels.rms, .peakHold = levels.held, .spare = levels.floor};
}

} // namespace

LevelMeterValue meterValueOf(const Render::LevelRecord& record) {
    LevelMeterValue value;
    value.frame = record.frame;
    value.channels = {meterChannel(record.left), meterChannel(record.right)};
    return value;
}

void WorkerPreviewRenderer::requestEditFrame(int32_t frame, FrameDelivery delivery) {
    video_.requestRenderingFrame(
        Render::RenderTaskType::Edit, frame,
        [delivery = std::move(delivery)](int32_t rendered, Media::RenderBuffer& buffer,
                                         Anchor::AnchorList& anchors, bool failed) {
            // A failed render ends here: the pane isn't told, posts no command and keeps the
            // picture it has.
            if (failed)
                return;
            // Read into an image of its own, so that the UI thread never waits for the device.
            delivery(rendered, buffer.readImage(Media::Dxgi::R8G8B8A8_UNORM, false), anchors);
        });
}

void WorkerPreviewRenderer::requestEditAudio(int32_t frame, AudioDelivery delivery) {
    audio_.requestRenderingAudio(
        Render::RenderTaskType::Edit, frame,
        [delivery = std::move(delivery)](int32_t rendered, Media::AudioBuffer& block) {
            delivery(rendered, block);
        });
}

bool WorkerPreviewRenderer::gridShown() const {
    return video_.viewSettings().gridXY != 0;
}

void PlayerPreviewPlayback::withPresentedImage(const std::function<void(const Media::ImageBuffer&)>& show) {
    // The local pointer keeps the frame alive while show runs, even if the player presents another
    // meanwhile. It is declared before the lock, so the mutex is unlocked before the frame can be
    // released.
    const std::shared_ptr<Media::DisplayImage> presented = player_.presentedImage();
    if (!presented)
        return;
    std::lock_guard lock(presented->mutex);
    show(presented->image);
}

void PlayerPreviewPlayback::setFramePreparer(FramePreparer preparer) {
    player_.setFramePreparer(std::move(preparer));
}

std::shared_ptr<const void> PlayerPreviewPlayback::presentedPrepared() {
    return player_.presentedPrepared();
}

LevelMeterValue PlayerPreviewPlayback::levelsUpTo(int32_t frame) {
    return meterValueOf(player_.levels().advance(frame));
}

} // namespace Component
