#pragma once

#include "core/PreLoadCache.h"
#include "media/RenderBuffer.h"
#include "plugin/OutputFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Media {
class ImageBuffer;
struct RawAudioBuffer;
} // namespace Media

namespace Plugin {

// A rendered frame whose read-back may still run on the device, so that the render thread draws the
// next frame meanwhile; the first `take` waits for it. Any thread; mutex_ guards pending_ and image_.
class ExportFrame {
public:
    explicit ExportFrame(std::shared_ptr<Media::ImageBuffer> image) : image_(std::move(image)) {}
    explicit ExportFrame(Media::ImageReadBack pending) : pending_(std::move(pending)) {}

    // The picture; empty when its read-back failed, which is logged.
    std::shared_ptr<Media::ImageBuffer> take();

private:
    std::mutex mutex_;
    std::optional<Media::ImageReadBack> pending_;
    std::shared_ptr<Media::ImageBuffer> image_;
};

// Renders export frames (request kind 3, never dropped). `deliver` runs on the renderer's thread with
// the frame in the format asked for, or not at all when the frame does not render.
class ExportVideoRenderer {
public:
    using Delivery = std::function<void(std::shared_ptr<ExportFrame>)>;
    virtual ~ExportVideoRenderer() = default;
    virtual void requestRenderingFrame(int32_t frame, uint32_t format, bool straightAlpha,
                                       Delivery deliver) = 0;
    // Returns when every request queued before the call has run.
    virtual void waitRendered() = 0;
    // Stops the script runs of the frame's render while it runs, so that it ends as with failed scripts.
    // When the frame waits for a script language that another frame's run holds, that run is stopped
    // instead, and true comes back. Does not wait. Any thread.
    virtual bool stopFrameScripts(int32_t frame) = 0;
    // Frames it renders side by side; with more than one, several requests are kept in flight.
    virtual uint32_t framesAtOnce() const { return 1; }
    // Whether it renders frames in Dxgi::DIB_B8G8R8.
    virtual bool rendersDibRows() const { return false; }
};

// Renders the audio of export frames (request kind 3): `deliver` runs with the frame's samples,
// interleaved stereo in the format tag asked for, or not at all when they cannot be made.
class ExportAudioRenderer {
public:
    using Delivery = std::function<void(std::shared_ptr<Media::RawAudioBuffer>)>;
    virtual ~ExportAudioRenderer() = default;
    virtual void requestRenderingAudio(int32_t frame, uint32_t formatTag, Delivery deliver) = 0;
    // Returns when every request queued before the call has run.
    virtual void waitRendered() = 0;
    // As ExportVideoRenderer::stopFrameScripts, for the frame's audio.
    virtual bool stopFrameScripts(int32_t frame) = 0;
};

// The frame's span of silence, interleaved stereo: 16-bit integer for tag 1, 32-bit float otherwise.
std::shared_ptr<Media::RawAudioBuffer> silentAudioFrame(const ExportScene& scene, int32_t frame,
                                                        uint32_t formatTag);

// The output service's two pre-load caches: pictures and audio of the frames an export asks for, with
// up to half the look-ahead rendered past the current frame while the writer encodes. A getter that has
// waited on its frame as long as the editor waits on a frame stops the frame's script runs, as the editor
// does. Made with the output service; `reset` runs on the UI thread while no export runs, the look-ahead
// and the getters on the export worker. The frame cache's loader thread queues the frame requests and waits
// for the renderer, whose threads store; a video renderer that renders several frames at once gets its
// requests straight from the getter instead, at least as many past the current frame as it renders at once.
// The audio getter queues every block of its window at once, so the audio renderer always has the next ones
// queued. The caches guard themselves; the counts are atomic; scene_ is written by reset only, which the
// export worker's start and end order against the getters.
class ExportReadAhead : public ExportSource {
public:
    // `currentScene` gives the scene an export starts from, read at each reset.
    ExportReadAhead(ExportVideoRenderer& video, std::function<ExportScene()> currentScene);
    ~ExportReadAhead() override;

    // Until an audio renderer is connected, each frame's audio is silence. Before the first export.
    void connectAudio(ExportAudioRenderer* audio) { audio_ = audio; }

    // Drains both loaders, empties both caches, sets both look-aheads to 1 and takes the current scene.
    void reset() override;
    // The writer's buffer sizes: 0 counts as 1; the caches hold as many frames.
    void setBufferSize(uint32_t videoFrames, uint32_t audioFrames) override;
    bool givesDibRows() const override { return video_.rendersDibRows(); }

    // Returns when the loads and audio requests queued so far have run, so that no render of the export
    // runs on after it; a render given up on may still, but what it delivers is no longer taken.
    void drain() override;
    void abandon() override;

    // The frame, clamped into the scene, after queuing the frames up to half the look-ahead past it.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t frame, uint32_t format) override;
    std::shared_ptr<Media::RawAudioBuffer> getAudioFrame(int32_t frame, uint32_t formatTag) override;

    uint32_t videoLookAhead() const { return videoLookAhead_.load(); }
    uint32_t audioLookAhead() const { return audioLookAhead_.load(); }

private:
    using FrameCache = System::PreLoadCache<int32_t, ExportFrame, System::IntegerKeyHash>;
    using AudioCache = System::PreLoadCache<int32_t, Media::RawAudioBuffer, System::IntegerKeyHash>;

    int32_t lastFrame() const;
    int32_t clamp(int32_t frame) const;
    bool sideBySide() const { return video_.framesAtOnce() > 1; }
    // Frames requested past the current one, and the frames the cache holds, for a look-ahead.
    uint32_t videoAhead(uint32_t lookAhead) const;
    uint64_t videoLimit(uint32_t lookAhead) const;
    // Queues the frame's render unless it is cached or on its way; a frame that does not render ends
    // its load empty, so that its waiters go on and the next request renders it again.
    void requestFrame(int32_t frame, uint32_t format);
    FrameCache::Loader frameLoader(int32_t frame, uint32_t format);
    AudioCache::Loader audioLoader(int32_t frame, uint32_t formatTag);
    // Asks the audio renderer for the frame's block unless it is cached or on its way; does not wait.
    void requestAudio(int32_t frame, uint32_t formatTag);
    // Caches what a render delivers unless a reset came after its request: a render given up on may end
    // in a later export.
    void storeFrame(uint64_t run, int32_t frame, std::shared_ptr<ExportFrame> rendered);
    void storeAudio(uint64_t run, int32_t frame, std::shared_ptr<Media::RawAudioBuffer> block);
    uint64_t currentRun();

    ExportVideoRenderer& video_;
    const std::function<ExportScene()> currentScene_;
    ExportAudioRenderer* audio_ = nullptr;
    ExportScene scene_;
    std::atomic<uint32_t> videoLookAhead_{1};
    std::atomic<uint32_t> audioLookAhead_{1};
    FrameCache frames_;
    AudioCache audioBlocks_;
    std::mutex runMutex_; // guards run_, and is held while a delivery is stored
    uint64_t run_ = 0;    // counts the resets
};

} // namespace Plugin
