#include "plugin/ExportReadAhead.h"

#include "core/Alarm.h"
#include "core/EventService.h"
#include "core/Log.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "render/RenderWorkerBase.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace Plugin {

namespace {

// Files keep straight alpha.
constexpr bool kStraightAlpha = true;

// A look-ahead of 0 means the default.
uint32_t lookAheadOf(uint32_t frames) {
    return std::max(frames, 1u);
}

// While a getter waits on its frame: once it has waited ScriptPatience, `stop` runs, and again every
// StopPeriod until the wait ends, since the frame may start one script run after another. A frame held
// up by another frame's run, which `stop` then stopped (true), gives its own runs ScriptPatience anew.
// The alarm runs a copy of its action each time: the time due is shared by the copies.
System::Alarm scriptPatience(std::function<bool()> stop) {
    using Render::RenderWorkerBase;
    using Clock = System::Alarm::Clock;
    const auto due = std::make_shared<Clock::time_point>(Clock::now() + RenderWorkerBase::ScriptPatience);
    return System::Alarm(*due, RenderWorkerBase::StopPeriod, [stop = std::move(stop), due] {
        const Clock::time_point now = Clock::now();
        if (now >= *due && stop())
            *due = now + RenderWorkerBase::ScriptPatience;
    });
}

} // namespace

std::shared_ptr<Media::ImageBuffer> ExportFrame::take() {
    std::lock_guard lock(mutex_);
    if (!pending_)
        return image_;
    try {
        image_ = pending_->wait();
    } catch (...) {
        System::Log::error("Plugin::ExportFrame::take", "%s",
                           Event::exceptionText(std::current_exception()).c_str());
    }
    pending_.reset();
    return image_;
}

std::shared_ptr<Media::RawAudioBuffer> silentAudioFrame(const ExportScene& scene, int32_t frame,
                                                        uint32_t formatTag) {
    auto block = std::make_shared<Media::RawAudioBuffer>();
    block->formatTag = formatTag;
    block->channels = 2;
    block->bitsPerSample = formatTag == 1 ? 16 : 32;
    block->blockAlign = block->bitsPerSample / 4;
    block->samples = uint32_t(sampleOfFrame(scene, frame + 1) - sampleOfFrame(scene, frame));
    block->data.allocMemory(size_t(block->samples) * block->blockAlign);
    std::memset(block->data.data(), 0, size_t(block->samples) * block->blockAlign);
    return block;
}

ExportReadAhead::ExportReadAhead(ExportVideoRenderer& video, std::function<ExportScene()> currentScene)
    : video_(video), currentScene_(std::move(currentScene)) {
    frames_.setLimit(videoLimit(1));
    audioBlocks_.setLimit(1);
}

// The loaders wait for the renderers, so the caches stop before the renderers may go. Requests made
// straight from the getter store here: they end first, as do the audio requests in flight.
ExportReadAhead::~ExportReadAhead() {
    if (sideBySide())
        video_.waitRendered();
    if (audio_)
        audio_->waitRendered();
    frames_.stop();
    audioBlocks_.stop();
}

void ExportReadAhead::reset() {
    // What a render given up on delivers from now on is not taken.
    {
        std::lock_guard lock(runMutex_);
        ++run_;
    }
    // Renders still on their way store into the cache from the renderers' threads, which clear does not
    // wait for: they end before it empties.
    if (sideBySide())
        video_.waitRendered();
    if (audio_)
        audio_->waitRendered();
    frames_.clear();
    audioBlocks_.clear();
    scene_ = currentScene_();
    setBufferSize(1, 1);
}

void ExportReadAhead::setBufferSize(uint32_t videoFrames, uint32_t audioFrames) {
    videoLookAhead_.store(lookAheadOf(videoFrames));
    audioLookAhead_.store(lookAheadOf(audioFrames));
    frames_.setLimit(videoLimit(lookAheadOf(videoFrames)));
    audioBlocks_.setLimit(lookAheadOf(audioFrames));
}

void ExportReadAhead::drain() {
    frames_.waitLoads();
    if (sideBySide())
        video_.waitRendered();
    audioBlocks_.waitLoads();
    if (audio_)
        audio_->waitRendered();
}

void ExportReadAhead::abandon() {
    frames_.release();
    audioBlocks_.release();
}

uint64_t ExportReadAhead::currentRun() {
    std::lock_guard lock(runMutex_);
    return run_;
}

void ExportReadAhead::storeFrame(uint64_t run, int32_t frame, std::shared_ptr<ExportFrame> rendered) {
    std::lock_guard lock(runMutex_);
    if (run == run_)
        frames_.store(frame, std::move(rendered), 1);
}

void ExportReadAhead::storeAudio(uint64_t run, int32_t frame, std::shared_ptr<Media::RawAudioBuffer> block) {
    std::lock_guard lock(runMutex_);
    if (run == run_)
        audioBlocks_.store(frame, std::move(block), 1);
}

int32_t ExportReadAhead::lastFrame() const {
    return std::max(scene_.lastFrame, 0);
}

int32_t ExportReadAhead::clamp(int32_t frame) const {
    return std::clamp(frame, 0, lastFrame());
}

uint32_t ExportReadAhead::videoAhead(uint32_t lookAhead) const {
    const uint32_t half = lookAhead / 2;
    return sideBySide() ? std::max(half, video_.framesAtOnce()) : half;
}

// Side by side, frames are stored out of order: one stored early stays the least recently used while
// the frames taken and stored after it pile up. Until it is taken, at most the window's frames are
// stored and as many taken, so twice the window and the frame being taken fit without evicting it.
uint64_t ExportReadAhead::videoLimit(uint32_t lookAhead) const {
    return sideBySide() ? std::max<uint64_t>(lookAhead, 2 * uint64_t(videoAhead(lookAhead)) + 3) : lookAhead;
}

std::shared_ptr<Media::ImageBuffer> ExportReadAhead::getVideoFrame(int32_t frame, uint32_t format) {
    const int32_t first = clamp(frame);
    const int32_t last =
        int32_t(std::min<int64_t>(lastFrame(), int64_t(first) + videoAhead(videoLookAhead())));
    const System::Alarm patience = scriptPatience([this, first] { return video_.stopFrameScripts(first); });
    if (!sideBySide()) {
        for (int32_t ahead = first; ahead <= last; ++ahead)
            frames_.preload(ahead, frameLoader(ahead, format));
        const auto rendered = frames_.get(first, frameLoader(first, format));
        return rendered ? rendered->take() : nullptr;
    }
    // The renderer delivers in request order, so the frames come in as the writer takes them.
    for (int32_t ahead = first; ahead <= last; ++ahead)
        requestFrame(ahead, format);
    const auto rendered = frames_.get(first, {});
    return rendered ? rendered->take() : nullptr;
}

void ExportReadAhead::requestFrame(int32_t frame, uint32_t format) {
    if (!frames_.reserve(frame))
        return;
    // Goes with the delivery, also one that never runs: a stored frame ends its load first.
    std::shared_ptr<void> pending(nullptr, [this, frame](void*) { frames_.abandon(frame); });
    try {
        video_.requestRenderingFrame(
            frame, format, kStraightAlpha,
            [this, frame, pending, run = currentRun()](std::shared_ptr<ExportFrame> rendered) {
                storeFrame(run, frame, std::move(rendered));
            });
    } catch (const std::exception& e) {
        System::Log::error("Plugin::ExportReadAhead::requestFrame", "export frame [%d] not requested.\n%s",
                           frame, e.what());
    }
}

std::shared_ptr<Media::RawAudioBuffer> ExportReadAhead::getAudioFrame(int32_t frame, uint32_t formatTag) {
    const int32_t first = clamp(frame);
    const int32_t last = int32_t(std::min<int64_t>(lastFrame(), int64_t(first) + audioLookAhead() / 2));
    for (int32_t ahead = first; ahead <= last; ++ahead)
        requestAudio(ahead, formatTag);
    const System::Alarm patience =
        scriptPatience([this, first] { return audio_ && audio_->stopFrameScripts(first); });
    // A block evicted before it was asked for loads again.
    return audioBlocks_.get(first, audioLoader(first, formatTag));
}

namespace {

// The reservation of one block until the renderer delivers it; a request that throws, delivers nothing
// or is dropped ends it empty, so that the getter never waits for a block that will not come.
class PendingBlock {
public:
    using Cache = System::PreLoadCache<int32_t, Media::RawAudioBuffer, System::IntegerKeyHash>;
    using Store = std::function<void(std::shared_ptr<Media::RawAudioBuffer>)>;

    PendingBlock(Cache& cache, int32_t frame, Store store)
        : cache_(cache), frame_(frame), store_(std::move(store)) {}
    ~PendingBlock() {
        if (!delivered_)
            cache_.abandon(frame_);
    }
    PendingBlock(const PendingBlock&) = delete;
    PendingBlock& operator=(const PendingBlock&) = delete;

    void deliver(std::shared_ptr<Media::RawAudioBuffer> block) {
        if (!block || delivered_)
            return;
        // Marked first: once stored, the key may be evicted and reserved by a newer request.
        delivered_ = true;
        store_(std::move(block));
    }

private:
    Cache& cache_;
    const int32_t frame_;
    const Store store_;
    bool delivered_ = false; // only the renderer's thread touches it once the request is queued
};

} // namespace

void ExportReadAhead::requestAudio(int32_t frame, uint32_t formatTag) {
    if (!audioBlocks_.reserve(frame))
        return;
    if (!audio_) {
        audioBlocks_.store(frame, silentAudioFrame(scene_, frame, formatTag), 1);
        return;
    }
    auto pending = std::make_shared<PendingBlock>(
        audioBlocks_, frame, [this, frame, run = currentRun()](std::shared_ptr<Media::RawAudioBuffer> block) {
            storeAudio(run, frame, std::move(block));
        });
    try {
        audio_->requestRenderingAudio(
            frame, formatTag,
            [pending](std::shared_ptr<Media::RawAudioBuffer> block) { pending->deliver(std::move(block)); });
    } catch (const std::exception& e) {
        System::Log::error("Plugin::ExportReadAhead::requestAudio", "export audio [%d] request failed.\n%s",
                           frame, e.what());
    }
}

// On the frame loader's thread: one request in flight, stored by the renderer's thread. A frame that
// does not render stores nothing, and the cache releases its waiters empty when the loader returns.
ExportReadAhead::FrameCache::Loader ExportReadAhead::frameLoader(int32_t frame, uint32_t format) {
    return [this, frame, format] {
        video_.requestRenderingFrame(
            frame, format, kStraightAlpha,
            [this, frame, run = currentRun()](std::shared_ptr<ExportFrame> rendered) {
                storeFrame(run, frame, std::move(rendered));
            });
        video_.waitRendered();
    };
}

ExportReadAhead::AudioCache::Loader ExportReadAhead::audioLoader(int32_t frame, uint32_t formatTag) {
    return [this, frame, formatTag] {
        if (!audio_) {
            audioBlocks_.store(frame, silentAudioFrame(scene_, frame, formatTag), 1);
            return;
        }
        audio_->requestRenderingAudio(
            frame, formatTag,
            [this, frame, run = currentRun()](std::shared_ptr<Media::RawAudioBuffer> block) {
                storeAudio(run, frame, std::move(block));
            });
        audio_->waitRendered();
    };
}

} // namespace Plugin
