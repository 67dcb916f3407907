#include "render/MoviePlayer.h"

#include "core/EventService.h"
#include "core/Log.h"
#include "media/AudioBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/PlaybackCursor.h"
#include "render/RenderWorkerBase.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <exception>

namespace Render {

namespace {

constexpr double Lead = 0.333;        // the clock starts this far before the start frame
constexpr double FillLead = 600.0;    // with afterFill only a full ring starts the clock
constexpr double EndMargin = 0.05;    // playback ends this long after the end frame's time
constexpr double AudioRestart = 1.0;  // after an underrun the sound starts again this far ahead
constexpr double SoundHold = 0.1;     // while the device opens, the clock stays this far before the start
constexpr double SoundOpenWait = 2.0; // the picture waits this long at most for the device
constexpr int32_t PerTick = 4;        // requests and presentations per tick
constexpr int32_t BytesPerPixel = 4;  // the ring holds RGBA8 images
constexpr uint32_t StereoFrameBytes = 8;
constexpr const char* TimerPlace = "Render::MoviePlayer::onTimer";
constexpr double Millisecond = 0.001;
constexpr double FrameSmoothing = 0.25; // the weight of the newest frame time in the average

int32_t roundToInt(double value) {
    return static_cast<int32_t>(std::lround(value));
}

float decibels(double amplitude) {
    if (amplitude <= 0.0)
        return LevelMeter::Floor;
    return static_cast<float>(std::clamp(20.0 * std::log10(amplitude), -60.0, 60.0));
}

} // namespace

void LevelMeter::setup(int32_t rate, int32_t scale) {
    assert(rate > 0 && scale > 0);
    std::lock_guard lock(mutex_);
    const int32_t perSecond = std::max(1, roundToInt(double(rate) / scale));
    decay_ = 60.0f / static_cast<float>(perSecond);
    holdLength_ = std::max(1, roundToInt(rate * 3.0 / scale));
    const auto window = static_cast<std::size_t>(std::max(1, roundToInt(rate * 0.4 / scale)));
    for (Channel* channel : {&left_, &right_}) {
        *channel = Channel{};
        channel->rmsValues.resize(window, 0.0f);
    }
}

ChannelLevels LevelMeter::measureChannel(Channel& channel, int32_t frame, const float* samples,
                                         uint32_t count, float decay, int32_t holdLength) {
    float peak = 0.0f;
    double squares = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        peak = std::max(peak, samples[i]);
        squares += double(samples[i]) * samples[i];
    }
    const double blockRms = squares > 0.0 ? std::sqrt(squares / std::max(count, 1u)) : 0.0;

    channel.displayed = std::max(channel.displayed - decay, decibels(peak));
    if (channel.displayed > channel.held || frame - channel.holdFrame > holdLength) {
        channel.held = channel.displayed;
        channel.holdFrame = frame;
    }
    auto& values = channel.rmsValues;
    values[static_cast<std::size_t>(channel.rmsPosition)] = static_cast<float>(blockRms * blockRms);
    channel.rmsPosition = (channel.rmsPosition + 1) % static_cast<int32_t>(values.size());
    double sum = 0.0;
    for (float value : values)
        sum += value;
    const float rms = sum > 0.0 ? decibels(std::sqrt(sum / double(values.size()))) : Floor;
    return {channel.displayed, rms, channel.held, Floor};
}

void LevelMeter::measure(int32_t frame, const Media::AudioBuffer& block) {
    const uint32_t count = block.samples();
    std::lock_guard lock(mutex_);
    LevelRecord record{frame, {}, {}};
    record.left = measureChannel(left_, frame, block.getChannel(0), count, decay_, holdLength_);
    record.right = measureChannel(right_, frame, block.getChannel(1), count, decay_, holdLength_);
    queue_.push_back(record);
}

LevelRecord LevelMeter::floorRecord(int32_t frame) {
    return {frame, {}, {}};
}

void LevelMeter::reset() {
    std::lock_guard lock(mutex_);
    queue_.clear();
    current_ = floorRecord(0);
    for (Channel* channel : {&left_, &right_}) {
        channel->held = Floor;
        channel->displayed = Floor;
        channel->holdFrame = 0;
        channel->rmsPosition = 0;
    }
}

LevelRecord LevelMeter::advance(int32_t frame) {
    std::lock_guard lock(mutex_);
    while (!queue_.empty() && queue_.front().frame <= frame) {
        current_ = queue_.front();
        queue_.pop_front();
    }
    return current_;
}

LevelRecord LevelMeter::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::size_t LevelMeter::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

MoviePlayer* MoviePlayerInstance::moviePlayer() {
    return System::findService<MoviePlayer>();
}

MoviePlayer::MoviePlayer(Edit::EditService& edit, Sources sources, PlayerSettings settings)
    : edit_(edit), events_(Event::EventService::instance()), sources_(sources), settings_(settings) {
    settings_.volume = std::clamp(settings_.volume, 0, 100);
    if (!events_)
        return;
    events_->objectUpdatedListeners.add(this, [this](const std::shared_ptr<Edit::Object>&) { stop(false); });
    events_->sceneListeners.add(this, [this](int) { stop(false); });
}

MoviePlayer::~MoviePlayer() {
    try {
        stop(false);
    } catch (const std::exception& error) {
        System::Log::error("Render::MoviePlayer::~MoviePlayer", "%s", error.what());
    }
    // A render still in flight would deliver to a player that is gone.
    sources_.video.cancelAndWait();
    sources_.audio.cancelAndWait();
    if (events_)
        events_->removeListeners(this);
}

void MoviePlayer::setVolume(int32_t volume) {
    settings_.volume = std::clamp(volume, 0, 100);
    sources_.sound.setVolume(settings_.volume);
}

bool MoviePlayer::currentScenePlaying() const {
    return playing_.load();
}

Edit::Scene* MoviePlayer::playingScene() const {
    Edit::Scene* scene = edit_.currentScene().get();
    return scene && scene->playing ? scene : nullptr;
}

double MoviePlayer::frameTime(int32_t frame) const {
    return static_cast<double>(scale_) * frame / rate_;
}

double MoviePlayer::now() const {
    const PlaybackClock& clock = sources_.clock;
    return static_cast<double>(clock.counter() - origin_) / static_cast<double>(clock.frequency());
}

void MoviePlayer::setClock(double seconds) {
    const PlaybackClock& clock = sources_.clock;
    // Rounded up, so that the time has been reached, not missed by a fraction of a count.
    origin_ = clock.counter() - static_cast<int64_t>(std::ceil(clock.frequency() * seconds));
}

void MoviePlayer::computeRingSizes(const Edit::Scene& scene) {
    const double ahead = std::max(settings_.bufferTime, 0) / 1000.0;
    const int32_t byTime = std::max(2, roundToInt(rate_ * ahead / scale_));
    // A long look-ahead of large frames would not fit in memory.
    const uint64_t frameBytes = uint64_t{static_cast<uint32_t>(std::max(scene.width, 1))} *
                                static_cast<uint32_t>(std::max(scene.height, 1)) * BytesPerPixel;
    const auto byMemory = static_cast<int32_t>(std::min<uint64_t>(VideoRingMemory / frameBytes, INT32_MAX));
    videoRingSize_ = std::max(2, std::min(byTime, byMemory));
    audioRingSize_ = std::max(2, roundToInt(std::max(ahead, 1.0) * rate_ / scale_));
}

void MoviePlayer::play(bool afterFill) {
    Edit::Scene* scene = edit_.currentScene().get();
    assert(scene);
    if (scene->playing)
        return;
    rate_ = std::max(scene->videoRate, 1);
    scale_ = std::max(scene->videoScale, 1);
    startFrame_ = scene->cursorFrame;
    endFrame_ = scene->lastFrame;
    {
        std::scoped_lock lock(videoMutex_, audioMutex_);
        nextVideo_ = startFrame_;
        nextAudio_ = startFrame_;
        // Each playback learns anew how long its frames take.
        frameSeconds_.reset();
    }
    startTime_ = frameTime(startFrame_);
    soundStartTime_ = startTime_;
    endTime_ = frameTime(endFrame_);
    computeRingSizes(*scene);
    levels_.setup(rate_, scale_);
    sources_.sound.createPlayer(static_cast<uint32_t>(std::max(scene->audioRate, 1)));
    sources_.sound.setVolume(settings_.volume);
    {
        std::lock_guard lock(videoMutex_);
        setClock(startTime_ - (afterFill ? FillLead : Lead));
    }
    soundOpening_ = sources_.sound.opening();
    holdingClock_ = soundOpening_;
    playCounter_ = sources_.clock.counter();
    sources_.video.setNewestFrame(0);
    timer_.set(TickMs, [this] { guarded(&MoviePlayer::tick); });
    scene->playFrame = startFrame_;
    scene->playing = true;
    playing_.store(true);
    if (events_)
        events_->playStateListeners.notify(true);
    showPlaybackCursor(true);
}

void MoviePlayer::stop(bool returnToStart) {
    Edit::Scene* scene = playingScene();
    if (!scene)
        return;
    scene->playing = false;
    playing_.store(false);
    timer_.clear();
    presentTimer_.clear();
    sources_.sound.stop();
    sources_.video.cancel();
    sources_.audio.cancel();
    {
        std::lock_guard lock(videoMutex_);
        ++videoGeneration_;
        videoRing_.clear();
        presented_.reset();
    }
    {
        std::lock_guard lock(audioMutex_);
        ++audioGeneration_;
        audioRing_.clear();
    }
    resetLevelMeter();
    sources_.sound.clearBuffer();
    if (events_)
        events_->playStateListeners.notify(false);
    edit_.setCurrentFrame(returnToStart ? startFrame_ : scene->playFrame);
    showPlaybackCursor(false);
}

void MoviePlayer::guarded(void (MoviePlayer::*step)()) {
    try {
        (this->*step)();
        return;
    } catch (const std::exception& error) {
        System::Log::error(TimerPlace, "%s", error.what());
    } catch (...) {
        System::Log::error(TimerPlace, "%s", "unknown error");
    }
    try {
        stop(false);
    } catch (const std::exception& error) {
        System::Log::error(TimerPlace, "%s", error.what());
    }
}

void MoviePlayer::tick() {
    holdClockForSound();
    updateVideo();
    submitAudio();
    Edit::Scene* scene = playingScene();
    if (!scene || now() <= endTime_ + EndMargin)
        return;
    scene->playFrame = endFrame_;
    stop(false);
}

void MoviePlayer::startClockWhenBuffered() {
    if (now() >= startTime_)
        return;
    if (sources_.video.pending() == 0 && sources_.audio.pending() == 0)
        setClock(holdingClock_ ? std::max(now(), startTime_ - SoundHold) : startTime_);
}

// Picture and sound start together: while the device opens, the clock stays short of the start, for a
// while at most. A voice that comes after the sound's start starts a second ahead, as after an underrun.
void MoviePlayer::holdClockForSound() {
    if (!soundOpening_)
        return;
    PlaybackSound& sound = sources_.sound;
    if (!sound.opening()) {
        soundOpening_ = false;
        holdingClock_ = false;
        if (sound.hasPlayer() && now() > soundStartTime_)
            restartAudio();
        return;
    }
    const PlaybackClock& clock = sources_.clock;
    if (clock.counter() - playCounter_ > static_cast<int64_t>(SoundOpenWait * clock.frequency()))
        holdingClock_ = false;
    if (!holdingClock_ || now() <= startTime_ - SoundHold)
        return;
    std::lock_guard lock(videoMutex_);
    setClock(startTime_ - SoundHold);
}

void MoviePlayer::requestVideo() {
    std::lock_guard lock(videoMutex_);
    if (nextVideo_ > endFrame_) {
        startClockWhenBuffered();
        return;
    }
    const auto held = static_cast<int32_t>(videoRing_.size());
    if (held >= videoRingSize_)
        startClockWhenBuffered();
    int32_t pending = sources_.video.pending();
    const int32_t free = videoRingSize_ - held - pending;
    for (int32_t i = 0; i < std::min(free, PerTick) && nextVideo_ <= endFrame_; ++i) {
        const std::optional<int32_t> frame = aimVideo(pending);
        if (!frame)
            return;
        const VideoAsk ask{sources_.clock.counter(), pending < sources_.video.lanes()};
        sources_.video.request(*frame, [this, generation = videoGeneration_,
                                        ask](int32_t delivered, std::shared_ptr<Media::DisplayImage> image) {
            pushVideoFrame(generation, ask, delivered, std::move(image));
        });
        ++pending;
        nextVideo_ = *frame + 1;
    }
}

int32_t MoviePlayer::videoLanes() const {
    // A ring that holds fewer frames than there are lanes keeps the rest idle.
    return std::clamp(sources_.video.lanes(), 1, videoRingSize_);
}

// While the lanes keep up, the frame after the last one. When they render fewer frames a second than the
// scene shows, the frames go where the clock will be once each is done, spaced by the time the lanes take
// between two finished frames: pictures come evenly at the rate the machine renders. The start frame is
// asked for alone: it shows as soon as one lane has rendered it, sharing the machine with no other, and
// tells how long frames take before any other is asked for; while they are that slow, no more frames are
// asked for than the lanes render at once: one asked for later aims from its own start.
std::optional<int32_t> MoviePlayer::aimVideo(int32_t pending) {
    const int32_t lanes = videoLanes();
    const double perFrame = double(scale_) / rate_;
    const double step = frameSeconds_ ? *frameSeconds_ / lanes / perFrame : 0.0;
    const bool slow = step > 1.0;
    if ((!frameSeconds_ && pending >= 1) || (slow && pending >= lanes))
        return std::nullopt;
    double target = nextVideo_;
    if (slow)
        target = std::max({target, aim_ + step, (now() + *frameSeconds_) / perFrame});
    aim_ = target;
    return std::min(static_cast<int32_t>(std::ceil(target)), endFrame_);
}

void MoviePlayer::updateVideo() {
    if (!playingScene())
        return;
    requestVideo();
    presentDue();
}

void MoviePlayer::presentFromTimer() {
    presentTimer_.clear();
    if (playingScene())
        presentDue();
}

void MoviePlayer::presentDue() {
    double untilDue = 0.0;
    for (int32_t i = 0; i < PerTick; ++i) {
        switch (presentNext(untilDue)) {
        case Front::Handled:
            continue;
        case Front::NotDue:
            armPresentation(untilDue);
            return;
        case Front::Empty:
            return;
        }
    }
}

// The UI thread never waits for a frame: one due before the next tick gets a timer of its own.
void MoviePlayer::armPresentation(double untilDue) {
    const auto delay = static_cast<int32_t>(std::lround(untilDue / Millisecond));
    if (delay >= TickMs)
        return;
    presentTimer_.set(std::max(delay, 1), [this] { guarded(&MoviePlayer::presentFromTimer); });
}

MoviePlayer::Front MoviePlayer::presentNext(double& untilDue) {
    std::lock_guard lock(videoMutex_);
    if (videoRing_.empty())
        return Front::Empty;
    Edit::Scene& scene = *edit_.currentScene();
    const int32_t frame = videoRing_.front().frame;
    const double current = now();
    // Timers count whole milliseconds: a frame within half of one is as due as it gets.
    untilDue = frameTime(frame) - current;
    if (untilDue >= Millisecond / 2)
        return Front::NotDue;
    if (videoRing_.size() >= 2 && current > frameTime(videoRing_[1].frame)) {
        // Late with a successor that is due: skipped, but playback has passed it.
        scene.playFrame = frame;
        videoRing_.pop_front();
        return Front::Handled;
    }
    scene.playFrame = frame;
    presented_ = videoRing_.front().image;
    presentedPrepared_ = videoRing_.front().prepared;
    if (events_)
        events_->videoRenderedListeners.notify(RenderTaskType::Playback, frame);
    presented_.reset();
    presentedPrepared_.reset();
    videoRing_.pop_front();
    return Front::Handled;
}

void MoviePlayer::setFramePreparer(FramePreparer preparer) {
    std::lock_guard lock(videoMutex_);
    preparer_ = std::move(preparer);
}

bool MoviePlayer::takesVideoFrame(uint64_t generation, int32_t frame) {
    if (generation != videoGeneration_)
        return false;
    const int32_t reached = roundToInt(now() * rate_ / scale_);
    sources_.video.setNewestFrame(reached);
    // The frames waiting before a late one are later still: it is shown instead of them.
    if (frame + 1 < reached)
        std::erase_if(videoRing_, [frame](const VideoEntry& entry) { return entry.frame < frame; });
    return true;
}

void MoviePlayer::measureFrame(VideoAsk ask) {
    // Only a frame that had a lane to itself from the start tells how long a lane takes.
    if (!ask.atOnce)
        return;
    const PlaybackClock& clock = sources_.clock;
    const double seconds =
        static_cast<double>(clock.counter() - ask.counter) / static_cast<double>(clock.frequency());
    frameSeconds_ = frameSeconds_ ? *frameSeconds_ + (seconds - *frameSeconds_) * FrameSmoothing : seconds;
}

void MoviePlayer::pushVideoFrame(uint64_t generation, VideoAsk ask, int32_t frame,
                                 std::shared_ptr<Media::DisplayImage> image) {
    FramePreparer preparer;
    {
        std::lock_guard lock(videoMutex_);
        if (!takesVideoFrame(generation, frame))
            return;
        preparer = preparer_;
    }
    // Outside the video mutex, which the UI thread takes at every tick.
    std::shared_ptr<const void> prepared;
    if (preparer && image) {
        std::lock_guard imageLock(image->mutex);
        prepared = preparer(image->image);
    }
    std::lock_guard lock(videoMutex_);
    if (!takesVideoFrame(generation, frame))
        return;
    measureFrame(ask);
    videoRing_.push_back({frame, std::move(image), std::move(prepared)});
}

void MoviePlayer::restartAudio() {
    sources_.sound.stop();
    sources_.sound.clearBuffer();
    sources_.audio.cancel();
    std::lock_guard lock(audioMutex_);
    ++audioGeneration_;
    audioRing_.clear();
    soundStartTime_ = now() + AudioRestart;
    nextAudio_ = roundToInt(soundStartTime_ * rate_ / scale_);
    resetLevelMeter();
}

void MoviePlayer::updateAudio() {
    if (!playingScene())
        return;
    PlaybackSound& sound = sources_.sound;
    if (sound.playing() && (!sound.hasPlayer() || sound.releasePlayedBuffers() == 0))
        restartAudio();
    std::lock_guard lock(audioMutex_);
    if (nextAudio_ > endFrame_)
        return;
    const int32_t free = audioRingSize_ - static_cast<int32_t>(audioRing_.size()) - sources_.audio.pending();
    for (int32_t i = 0; i < std::min(free, PerTick) && nextAudio_ <= endFrame_; ++i) {
        sources_.audio.request(nextAudio_, [this, generation = audioGeneration_](
                                               int32_t frame, const Media::AudioBuffer& block) {
            pushAudioBlock(generation, frame, block);
        });
        ++nextAudio_;
    }
}

void MoviePlayer::submitAudio() {
    if (!playingScene())
        return;
    updateAudio();
    PlaybackSound& sound = sources_.sound;
    if (!sound.playing() && now() >= soundStartTime_)
        sound.play();
    std::lock_guard lock(audioMutex_);
    while (!audioRing_.empty() && sound.hasPlayer()) {
        sound.releasePlayedBuffers();
        if (sound.queueLength() >= SoundQueueBlocks || sound.queuedBytes() >= SoundQueueBytes)
            return;
        sound.submitBuffer(std::move(audioRing_.front().block));
        audioRing_.pop_front();
    }
}

void MoviePlayer::measureLevels(int32_t frame, const Media::AudioBuffer& block) {
    if (visibleLevelMeter_.load())
        levels_.measure(frame, block);
}

void MoviePlayer::pushAudioBlock(uint64_t generation, int32_t frame, const Media::AudioBuffer& block) {
    const uint32_t samples = block.samples();
    auto stereo = std::make_unique<System::AlignedBuffer>();
    stereo->allocMemory(samples * StereoFrameBytes);
    if (samples > 0) {
        const float* left = block.getChannel(0);
        const float* right = block.getChannel(1);
        auto* out = reinterpret_cast<float*>(stereo->data());
        for (uint32_t i = 0; i < samples; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
    }
    std::lock_guard lock(audioMutex_);
    if (generation != audioGeneration_)
        return;
    // Measured under the audio mutex, so that a meter reset at a restart never sees an old block after it.
    measureLevels(frame, block);
    audioRing_.push_back({frame, std::move(stereo)});
}

} // namespace Render
