#pragma once

#include "core/Buffer.h"
#include "core/Provider.h"
#include "core/Timer.h"
#include "render/CacheHooks.h"
#include "render/MoviePlayerInstance.h"
#include "timeline/EditTargets.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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
class ImageBuffer;
} // namespace Media

namespace Render {

// The counter that paces playback. Any thread.
class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    virtual int64_t counter() const = 0;
    virtual int64_t frequency() const = 0;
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
    // Drops the queued requests at once and stops the running one's script runs; it may still deliver and
    // no longer counts as pending.
    virtual void cancel() = 0;
    // Drops the queued requests and returns once the running one has delivered.
    virtual void cancelAndWait() = 0;
    // The frame the clock has reached; requests behind it may be skipped.
    virtual void setNewestFrame(int32_t frame) = 0;
    // How many frames it renders at once; one that does not say renders all it is asked for at once.
    virtual int32_t lanes() const { return std::numeric_limits<int32_t>::max(); }
};

// The audio worker as playback sees it: requests of kind 2, never skipped.
class PlaybackAudioSource {
public:
    using Deliver = std::function<void(int32_t frame, const Media::AudioBuffer& block)>;
    virtual ~PlaybackAudioSource() = default;
    virtual void request(int32_t frame, Deliver deliver) = 0;
    virtual int32_t pending() const = 0;
    // As the video source's.
    virtual void cancel() = 0;
    virtual void cancelAndWait() = 0;
};

// The sound output. UI thread only.
class PlaybackSound {
public:
    virtual ~PlaybackSound() = default;
    // Makes the output ready for the rate; it may become ready only later, while `opening` says true.
    virtual void createPlayer(uint32_t sampleRate) = 0;
    // Takes over an output that has become ready; true while it is still being made ready.
    virtual bool opening() { return false; }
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
    int32_t bufferTime = 500;      // milliseconds of look-ahead
    int32_t visibleLevelMeter = 1; // levels are measured only when not 0
};

// One channel's levels in dB as the meter shows them; the fourth value is always the meter's floor.
struct ChannelLevels {
    float peak = -60.0f; // the displayed peak, falling after a loud block
    float rms = -60.0f;
    float held = -60.0f;
    float floor = -60.0f;
};

// The levels of the audio block of one frame.
struct LevelRecord {
    int32_t frame = 0;
    ChannelLevels left;
    ChannelLevels right;
};

// Peak and RMS levels of the audio blocks that playback renders, one record per block, read by the
// preview's meter. The audio render thread measures, the UI thread sets up and reads; mutex_ guards
// every member.
class LevelMeter {
public:
    static constexpr float Floor = -60.0f;

    // Both channels back to the floor; the decay, hold and RMS window follow the frame rate.
    void setup(int32_t rate, int32_t scale);
    // Adds the block's record; left is channel 0, right channel 1 (channel 0 for a one-channel block).
    void measure(int32_t frame, const Media::AudioBuffer& block);
    // Empties the queue; the current record and both channels go back to the floor.
    void reset();
    // Drops the records up to the frame; the last one dropped becomes the current record.
    LevelRecord advance(int32_t frame);
    LevelRecord current() const;
    std::size_t queued() const;

private:
    struct Channel {
        float held = Floor;
        float displayed = Floor;
        int32_t holdFrame = 0;
        int32_t rmsPosition = 0;
        std::vector<float> rmsValues = std::vector<float>(1, 0.0f);
    };

    static ChannelLevels measureChannel(Channel& channel, int32_t frame, const float* samples, uint32_t count,
                                        float decay, int32_t holdLength);
    static LevelRecord floorRecord(int32_t frame);

    mutable std::mutex mutex_;
    float decay_ = 2.0f; // dB per frame
    int32_t holdLength_ = 90;
    Channel left_;
    Channel right_;
    std::deque<LevelRecord> queue_;
    LevelRecord current_;
};

// Plays the current scene in the preview with sound. play, stop, the 12 ms tick and the presentation timer
// run on the UI thread; the render threads deliver frames and blocks. videoMutex_ guards the video ring,
// nextVideo_, videoGeneration_, frameSeconds_ and aim_, audioMutex_ the audio ring, nextAudio_ and
// audioGeneration_, the meter its own state; the clock origin is written on the UI thread, under videoMutex_
// while the video thread may read it. A delivery carries the generation it was asked in and is dropped when
// that has ended.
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
    // The cursor returns to the start frame, or stays on the frame shown last. Returns without waiting for
    // renders in flight: their deliveries belong to the ended playback and are dropped.
    void stop(bool returnToStart);

    // The output volume in percent, clamped to 0 … 100; the sound output follows at once.
    void setVolume(int32_t volume);
    int32_t volume() const { return settings_.volume; }

    void stopPlayback() override { stop(false); }
    // Whether the audio blocks are measured for the meter; any thread may ask while playback runs.
    void setVisibleLevelMeter(bool visible) { visibleLevelMeter_.store(visible); }
    bool currentScenePlaying() const override;

    // The frame being presented while the video-frame listeners run; null at other times or when the
    // worker gave no image.
    std::shared_ptr<Media::DisplayImage> presentedImage() const { return presented_; }

    // Runs on the video render thread for each frame that enters the ring, so that what the preview needs
    // to show the frame is made before the UI thread presents it. UI thread; empty stops it.
    using FramePreparer = std::function<std::shared_ptr<const void>(const Media::ImageBuffer& image)>;
    void setFramePreparer(FramePreparer preparer);
    // What the preparer made of the frame being presented; null at other times.
    std::shared_ptr<const void> presentedPrepared() const { return presentedPrepared_; }
    int32_t videoRingSize() const { return videoRingSize_; }
    int32_t audioRingSize() const { return audioRingSize_; }
    // Seconds on the playback clock.
    double now() const;
    // The preview's meter, read after each presented frame.
    LevelMeter& levels() { return levels_; }

private:
    struct VideoEntry {
        int32_t frame;
        std::shared_ptr<Media::DisplayImage> image;
        std::shared_ptr<const void> prepared;
    };
    struct AudioEntry {
        int32_t frame;
        std::unique_ptr<System::AlignedBuffer> block;
    };

    // What became of the front frame of the video ring.
    enum class Front { Handled, NotDue, Empty };

    // When a frame was asked for, and whether a lane was free for it then.
    struct VideoAsk {
        int64_t counter;
        bool atOnce;
    };

    Edit::Scene* playingScene() const;
    double frameTime(int32_t frame) const;
    void setClock(double seconds);
    // Runs a step from the UI loop: an error is logged and pauses playback.
    void guarded(void (MoviePlayer::*step)());
    void tick();
    void presentFromTimer();
    void updateVideo();
    void requestVideo();
    // The frame to ask for next with `pending` requests in flight; none while the lanes are all busy with
    // frames spread ahead. videoMutex_ held.
    std::optional<int32_t> aimVideo(int32_t pending);
    int32_t videoLanes() const;
    void presentDue();
    Front presentNext(double& untilDue);
    void armPresentation(double untilDue);
    void pushVideoFrame(uint64_t generation, VideoAsk ask, int32_t frame,
                        std::shared_ptr<Media::DisplayImage> image);
    // Whether a delivered frame still belongs in the ring: of this playback. A late one makes way for
    // itself, as the newest there is. Updates the newest frame reached; videoMutex_ held.
    bool takesVideoFrame(uint64_t generation, int32_t frame);
    // Learns from a delivery how long a lane takes for a frame; videoMutex_ held.
    void measureFrame(VideoAsk ask);
    void updateAudio();
    void restartAudio();
    void submitAudio();
    void pushAudioBlock(uint64_t generation, int32_t frame, const Media::AudioBuffer& block);
    void startClockWhenBuffered();
    void holdClockForSound();
    void measureLevels(int32_t frame, const Media::AudioBuffer& block);
    void resetLevelMeter() { levels_.reset(); }
    void computeRingSizes(const Edit::Scene& scene);

    Edit::EditService& edit_;
    Event::EventService* events_;
    Sources sources_;
    PlayerSettings settings_;
    std::mutex videoMutex_;
    std::mutex audioMutex_;
    int32_t nextVideo_ = 0;
    // Seconds from asking for a frame on a free lane to its delivery, averaged; none until measured.
    std::optional<double> frameSeconds_;
    double aim_ = 0.0; // the frame position the last request aimed at
    int32_t nextAudio_ = 0;
    uint64_t videoGeneration_ = 0; // a new one at every stop
    uint64_t audioGeneration_ = 0; // a new one at every stop and audio restart
    int32_t startFrame_ = 0;
    int32_t endFrame_ = 0;
    double startTime_ = 0.0;
    // When the sound starts: the clock's start, or a second after a voice that ran dry. Kept apart so that
    // a restart never moves the picture's clock.
    double soundStartTime_ = 0.0;
    double endTime_ = 0.0;
    // The scene's rate, copied at play for the render threads.
    int32_t rate_ = 30;
    int32_t scale_ = 1;
    int32_t videoRingSize_ = 2;
    int32_t audioRingSize_ = 2;
    int64_t origin_ = 0;
    int64_t playCounter_ = 0;          // the clock's counter at play
    bool soundOpening_ = false;        // the sound output was still opening at the last look
    bool holdingClock_ = false;        // the clock waits for it
    std::atomic<bool> playing_{false}; // mirrors the scene's flag for other threads
    std::atomic<bool> visibleLevelMeter_{settings_.visibleLevelMeter != 0}; // read by the audio thread
    System::Timer timer_;
    // Armed for a frame that falls due before the next tick; cleared when it fires.
    System::Timer presentTimer_;
    std::deque<VideoEntry> videoRing_;
    std::deque<AudioEntry> audioRing_;
    std::shared_ptr<Media::DisplayImage> presented_;
    std::shared_ptr<const void> presentedPrepared_;
    FramePreparer preparer_; // guarded by videoMutex_
    LevelMeter levels_;
    System::Provider<Edit::PlaybackControl> controlProvider_{*this};
    System::Provider<Cache::PlaybackState> stateProvider_{*this};
    System::Provider<MoviePlayer> playerProvider_{*this};
};

} // namespace Render
