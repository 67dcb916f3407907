#pragma once

#include "core/Config.h"
#include "core/Provider.h"
#include "core/Recycler.h"
#include "media/ResourceBuffer.h"
#include "render/MoviePlayer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Media {
class XAudio2Service;
}
namespace System {
class IniFile;
}

namespace Render {

class RenderAudioWorker;
class RenderVideoWorker;

// The monotonic clock of the system, in nanoseconds. Any thread.
class SteadyPlaybackClock final : public PlaybackClock {
public:
    int64_t counter() const override;
    int64_t frequency() const override { return 1000000000; }
};

// Counts the requests a worker still holds: each request carries a ticket that goes when the worker has
// run or dropped it, also when it skipped a late frame without a delivery. Tickets go on any thread; the
// counter is taken and read on the UI thread.
class PendingRequests {
public:
    std::shared_ptr<void> ticket();
    int32_t count() const { return count_->load(); }

private:
    std::shared_ptr<std::atomic<int32_t>> count_ = std::make_shared<std::atomic<int32_t>>(0);
};

// Playback requests of the video worker, each frame read back into an RGBA image on the render thread.
// Requests, counts and cancels come from the UI thread.
class WorkerPlaybackVideo final : public PlaybackVideoSource {
public:
    // Images kept for frames to come: the frames held ahead vary by a few while playback runs.
    static constexpr std::size_t SpareImages = 8;

    explicit WorkerPlaybackVideo(RenderVideoWorker& worker) : worker_(worker) {}
    void request(int32_t frame, Deliver deliver) override;
    int32_t pending() const override { return pending_.count(); }
    void cancel() override;
    void cancelAndWait() override;
    void setNewestFrame(int32_t frame) override;
    int32_t lanes() const override;

private:
    RenderVideoWorker& worker_;
    PendingRequests pending_;
    // A shown frame's image is let go on the UI thread; it comes back here rather than being freed there.
    std::shared_ptr<System::Recycler<Media::DisplayImage>> images_ =
        std::make_shared<System::Recycler<Media::DisplayImage>>(SpareImages);
};

// Playback requests of the audio worker.
class WorkerPlaybackAudio final : public PlaybackAudioSource {
public:
    explicit WorkerPlaybackAudio(RenderAudioWorker& worker) : worker_(worker) {}
    void request(int32_t frame, Deliver deliver) override;
    int32_t pending() const override { return pending_.count(); }
    void cancel() override;
    void cancelAndWait() override;

private:
    RenderAudioWorker& worker_;
    PendingRequests pending_;
};

// The sound output service. UI thread only.
class ServicePlaybackSound final : public PlaybackSound {
public:
    explicit ServicePlaybackSound(Media::XAudio2Service& service) : service_(service) {}
    // Opens the device on a thread of its own: playback does not wait for it.
    void createPlayer(uint32_t sampleRate) override;
    bool opening() override;
    void setVolume(int32_t volume) override;
    void play() override;
    void stop() override;
    bool playing() const override;
    bool hasPlayer() const override;
    uint32_t releasePlayedBuffers() override;
    std::size_t queueLength() const override;
    uint32_t queuedBytes() const override;
    void submitBuffer(std::unique_ptr<System::AlignedBuffer> block) override;
    void clearBuffer() override;

private:
    Media::XAudio2Service& service_;
};

// The player with the real clock, workers and sound output, and its settings group "Player", loaded from
// the settings document before the player starts and stored back when it goes. Made after both workers.
class PlayerPieces {
public:
    PlayerPieces(Edit::EditService& edit, RenderVideoWorker& video, RenderAudioWorker& audio,
                 Media::XAudio2Service& sound, System::IniFile& settings);
    ~PlayerPieces();
    PlayerPieces(const PlayerPieces&) = delete;
    PlayerPieces& operator=(const PlayerPieces&) = delete;

    // The meter's switch as the player measures and as "Player" stores it when this goes. UI thread.
    bool visibleLevelMeter() const { return settings_.visibleLevelMeter != 0; }
    void setVisibleLevelMeter(bool visible) {
        settings_.visibleLevelMeter = visible ? 1 : 0;
        player_.setVisibleLevelMeter(visible);
    }

private:
    // The meter's keys are kept for the preview, which reads them from the document.
    struct MeterSettings {
        int32_t onlyPlayback = 0;
        int32_t thresholdRed = -3;
        int32_t thresholdYellow = -20;
    };

    PlayerSettings settings_;
    MeterSettings meter_;
    System::Config config_{"Player"};
    System::Config::Int volume_{config_, "Volume", &settings_.volume, 100};
    System::Config::Int bufferTime_{config_, "BufferTime", &settings_.bufferTime, 500};
    System::Config::Int visible_{config_, "VisibleLevelMeter", &settings_.visibleLevelMeter, 1};
    System::Config::Int onlyPlayback_{config_, "LevelMeterOnlyPlayback", &meter_.onlyPlayback, 0};
    System::Config::Int red_{config_, "LevelMeterThresholdRed", &meter_.thresholdRed, -3};
    System::Config::Int yellow_{config_, "LevelMeterThresholdYellow", &meter_.thresholdYellow, -20};
    System::Config::Binding binding_;
    SteadyPlaybackClock clock_;
    WorkerPlaybackVideo video_;
    WorkerPlaybackAudio audio_;
    ServicePlaybackSound sound_;
    MoviePlayer player_;
    System::Provider<PlayerPieces> provider_{*this};
};

} // namespace Render
