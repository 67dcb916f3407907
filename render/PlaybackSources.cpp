#include "render/PlaybackSources.h"

#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/XAudio2Service.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"

#include <chrono>

namespace Render {

namespace {

constexpr auto PlaybackId = static_cast<uint32_t>(RenderTaskType::Playback);

} // namespace

int64_t SteadyPlaybackClock::counter() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<void> PendingRequests::ticket() {
    ++*count_;
    // The count is shared, so a ticket outliving its source still lands somewhere.
    return {nullptr, [count = count_](void*) { --*count; }};
}

void WorkerPlaybackVideo::request(int32_t frame, Deliver deliver) {
    // Any spare will do: its rows are kept where the frame fits in them.
    auto image = images_->take([](const Media::DisplayImage&) { return true; },
                               [] { return std::make_unique<Media::DisplayImage>(); });
    worker_.requestRenderingFrame(
        RenderTaskType::Playback, frame,
        [deliver = std::move(deliver), ticket = pending_.ticket(),
         image](int32_t rendered, Media::RenderBuffer&, Anchor::AnchorList&, bool failed) {
            deliver(rendered, failed ? nullptr : image);
        },
        // The read-back waits for the device: on the frame's own lane, so that the lanes wait side by side.
        [image](int32_t, Media::RenderBuffer& buffer, bool failed) {
            if (!failed)
                Media::RenderBuffer::readToImageBuffer(*image, buffer);
        });
}

void WorkerPlaybackVideo::cancel() {
    worker_.cancelRequests(RenderTaskType::Playback);
    // The running frame will not be shown: its script runs end now rather than at their own end.
    worker_.stopScripts(RenderTaskType::Playback);
    // The running request counts on in the old counter until it is done.
    pending_ = PendingRequests{};
}

void WorkerPlaybackVideo::cancelAndWait() {
    worker_.dropRequests(RenderTaskType::Playback);
}

void WorkerPlaybackVideo::setNewestFrame(int32_t frame) {
    worker_.setPlaybackPosition(frame);
}

int32_t WorkerPlaybackVideo::lanes() const {
    return static_cast<int32_t>(worker_.frameThreads());
}

void WorkerPlaybackAudio::request(int32_t frame, Deliver deliver) {
    worker_.requestRenderingAudio(RenderTaskType::Playback, frame,
                                  [deliver = std::move(deliver),
                                   ticket = pending_.ticket()](int32_t rendered, Media::AudioBuffer& block) {
                                      deliver(rendered, block);
                                  });
}

void WorkerPlaybackAudio::cancel() {
    worker_.renderThread().cancelTask(PlaybackId);
    worker_.stopScripts(RenderTaskType::Playback);
    pending_ = PendingRequests{};
}

void WorkerPlaybackAudio::cancelAndWait() {
    worker_.dropRequests(RenderTaskType::Playback);
}

void ServicePlaybackSound::createPlayer(uint32_t sampleRate) {
    service_.openPlayer(sampleRate);
}
bool ServicePlaybackSound::opening() {
    return service_.opening();
}
void ServicePlaybackSound::setVolume(int32_t volume) {
    service_.setVolume(volume);
}
void ServicePlaybackSound::play() {
    service_.play();
}
void ServicePlaybackSound::stop() {
    service_.stop();
}
bool ServicePlaybackSound::playing() const {
    return service_.playing();
}
bool ServicePlaybackSound::hasPlayer() const {
    return service_.hasPlayer();
}
uint32_t ServicePlaybackSound::releasePlayedBuffers() {
    return service_.releasePlayedBuffers();
}
std::size_t ServicePlaybackSound::queueLength() const {
    return service_.queueLength();
}
uint32_t ServicePlaybackSound::queuedBytes() const {
    return service_.queuedBytes();
}
void ServicePlaybackSound::submitBuffer(std::unique_ptr<System::AlignedBuffer> block) {
    service_.submitBuffer(std::move(block));
}
void ServicePlaybackSound::clearBuffer() {
    service_.clearBuffer();
}

PlayerPieces::PlayerPieces(Edit::EditService& edit, RenderVideoWorker& video, RenderAudioWorker& audio,
                           Media::XAudio2Service& sound, System::IniFile& settings)
    : binding_(config_, settings), video_(video), audio_(audio), sound_(sound),
      player_(edit, {clock_, video_, audio_, sound_}, settings_) {
}

PlayerPieces::~PlayerPieces() {
    // The volume button changes the player's copy; the binding stores this one.
    settings_.volume = player_.volume();
}

} // namespace Render
