#pragma once

#include "core/Buffer.h"
#include "core/Provider.h"
#include "core/Timer.h"
#include "render/CacheHooks.h"
#include "timeline/EditTargets.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Edit {
class EditService;
class Scene;
} // namespace Edit
namespace Event {
class EventService;
}
namespace Media {
class AudioBuffer;
class DisplayImage;
} // namespace Media

namespace Render {

// The counter that paces playback. Any thread.
class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    virtual int64_t counter() const = 0;
    virtual int64_t frequency() const = 0;
    // Called in the short spin before a frame that is due within one tick.
    virtual void relax() = 0;
};

// The video worker as playback sees it: requests of kind 2. Requests from the UI thread, deliveries on
// the render thread.
class PlaybackVideoSource {
public:
    using Deliver = std::function<void(int32_t frame, std::shared_ptr<Media::DisplayImage> image)>;
    virtual ~PlaybackVideoSource() = default;
    virtual void request(int32_t frame, Deliver deliver) = 0;
    // Requests queued or running whose delivery has not been made yet.
    virtual int32_t pending() const = 0;
    // Drops the queued requests and returns once the running one has delivered.
    virtual void cancelAndWait() = 0;
    // The frame the clock has reached; requests behind it may be skipped.
    virtual void setNewestFrame(int32_t frame) = 0;
};

// The audio worker as playback sees it: requests of kind 2, never skipped.
class PlaybackAudioSource {
public:
    using Deliver = std::function<void(int32_t frame, const Media::AudioBuffer& block)>;
    virtual ~PlaybackAudioSource() = default;
    virtual void request(int32_t frame, Deliver deliver) = 0;
    virtual int32_t pending() const = 0;
    virtual void cancelAndWait() = 0;
};

// The sound output. UI thread only.
class PlaybackSound {
public:
    virtual ~PlaybackSound() = default;
    virtual void createPlayer(uint32_t sampleRate) = 0;
    virtual void setVolume(int32_t volume) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    virtual bool hasPlayer() const = 0;
    // Frees what the voice has played; returns how many blocks it still holds.
    virtual uint32_t releasePlayedBuffers() = 0;
    virtual std::size_t queueLength() const = 0;
    virtual uint32_t queuedBytes() const = 0;
    virtual void submitBuffer(std::unique_ptr<System::AlignedBuffer> block) = 0;
    virtual void clearBuffer() = 0;
};

// The section "Player" as the player uses it.
struct PlayerSettings {
    int32_t volume = 100;
    int32_t bufferTime = 500; // milliseconds of look-ahead
};

// Plays the current scene in the preview with sound. play, stop and the 12 ms tick run on the UI thread;
// the render threads deliver frames and blocks. videoMutex_ guards the video ring and nextVideo_,
// audioMutex_ the audio ring and nextAudio_; the clock origin is written on the UI thread, under videoMutex_
// while the video thread may read it.
class MoviePlayer : public Edit::PlaybackControl, public Cache::PlaybackState {
public:
    static constexpr int TickMs = 12;
    // Frames the video ring may hold together, whatever BufferTime asks for.
    static constexpr uint64_t VideoRingMemory = uint64_t{1} << 30;
    static constexpr std::size_t SoundQueueBlocks = 64;
    static constexpr uint32_t SoundQueueBytes = 3840000;

    struct Sources {
        PlaybackClock& clock;
        PlaybackVideoSource& video;
        PlaybackAudioSource& audio;
        PlaybackSound& sound;
    };

    MoviePlayer(Edit::EditService& edit, Sources sources, PlayerSettings settings = {});
    ~MoviePlayer() override;
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Starts at the cursor frame; with afterFill the clock waits until the rings are filled.
    void play(bool afterFill);
    // The cursor returns to the start frame, or stays on the frame shown last.
    void stop(bool returnToStart);

    void stopPlayback() override { stop(false); }
    bool currentScenePlaying() const override;

    // The frame being presented while the video-frame listeners run; null at other times or when the
    // worker gave no image.
    std::shared_ptr<Media::DisplayImage> presentedImage() const { return presented_; }
    int32_t videoRingSize() const { return videoRingSize_; }
    int32_t audioRingSize() const { return audioRingSize_; }
    // Seconds on the playback clock.
    double now() const;

private:
    struct VideoEntry {
        int32_t frame;
        std::shared_ptr<Media::DisplayImage> image;
    };
    struct AudioEntry {
        int32_t frame;
        std::unique_ptr<System::AlignedBuffer> block;
    };

    Edit::Scene* playingScene() const;
    double frameTime(int32_t frame) const;
    void setClock(double seconds);
    void onTimer();
    void tick();
    void updateVideo();
    void requestVideo();
    bool presentNext();
    void pushVideoFrame(int32_t frame, std::shared_ptr<Media::DisplayImage> image);
    void updateAudio();
    void restartAudio();
    void submitAudio();
    void pushAudioBlock(int32_t frame, const Media::AudioBuffer& block);
    void startClockWhenBuffered();
    void computeRingSizes(const Edit::Scene& scene);

    Edit::EditService& edit_;
    Event::EventService* events_;
    Sources sources_;
    PlayerSettings settings_;
    std::mutex videoMutex_;
    std::mutex audioMutex_;
    int32_t nextVideo_ = 0;
    int32_t nextAudio_ = 0;
    int32_t startFrame_ = 0;
    int32_t endFrame_ = 0;
    double startTime_ = 0.0;
    double endTime_ = 0.0;
    // The scene's rate, copied at play for the render threads.
    int32_t rate_ = 30;
    int32_t scale_ = 1;
    int32_t videoRingSize_ = 2;
    int32_t audioRingSize_ = 2;
    int64_t origin_ = 0;
    std::atomic<bool> playing_{false}; // mirrors the scene's flag for the render threads
    System::Timer timer_;
    std::deque<VideoEntry> videoRing_;
    std::deque<AudioEntry> audioRing_;
    std::shared_ptr<Media::DisplayImage> presented_;
    System::Provider<Edit::PlaybackControl> controlProvider_{*this};
    System::Provider<Cache::PlaybackState> stateProvider_{*this};
};

} // namespace Render
