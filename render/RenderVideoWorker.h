#pragma once

#include "core/Config.h"
#include "core/Provider.h"
#include "core/WorkerThread.h"
#include "media/RenderBuffer.h"
#include "render/AnchorList.h"
#include "render/ClipboardFrameSource.h"
#include "render/RenderObject.h"
#include "render/RenderWorkerBase.h"
#include "timeline/EditTargets.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Edit {
class EditService;
class Scene;
} // namespace Edit
namespace Media {
class Direct3DService;
class ImageBuffer;
} // namespace Media
namespace System {
class IniFile;
}

namespace Render {

// The settings group "Render.video". The UI thread changes it inside an edit update scope (edit lock
// held exclusively); the render thread reads it under the lock held shared.
struct RenderVideoSettings {
    int32_t gridXY = 0;
    int32_t cameraGrid = 1;
    int32_t visibleClippingObject = 1; // edit renders show clipping masks and their anchor
    int32_t cameraFreeView = 0;
};

// The process-wide video renderer. Callers on any thread queue frame requests; the render thread
// "RenderVideoWorker" runs one request at a time and its render section, the per-object thread
// "RenderObjectWorkerVideo" draws. The anchor list, the cache budget and the clipping colour belong to
// the render thread; the previous-object image to the per-object thread; the playback position is
// atomic.
class RenderVideoWorker : public RenderWorkerBase, public Edit::ViewSwitches {
public:
    // Called on the render thread after the edit lock was released. `failed` is set when the frame could
    // not be rendered: the buffer is then cleared, so that an export can stop.
    using FrameCallback = std::function<void(int32_t frame, Media::RenderBuffer& buffer,
                                             Anchor::AnchorList& anchors, bool failed)>;
    // Called on the per-object thread; the image is null when the frame could not be rendered.
    using ImageCallback = std::function<void(std::shared_ptr<Media::ImageBuffer>)>;

    // A part of a scene rendered ahead for a scene change.
    class RenderingBuffer : public PreInputBuffer {
    public:
        Media::RenderBuffer buffer;
    };

    static constexpr uint32_t ObjectQueueBound = 8;

    // `settings` holds the group "Render.video"; `systemConf` and `styleConf` are the option files.
    // A missing or malformed TemporaryImageCacheSize or ClippingObjectMask fails.
    RenderVideoWorker(Edit::EditService& edit, Media::Direct3DService& gpu, System::IniFile& settings,
                      const System::IniFile& systemConf, const System::IniFile& styleConf);
    // Stops the render thread, then the per-object thread; what is still queued is dropped.
    ~RenderVideoWorker() override;

    static RenderVideoWorker* instance() { return System::findService<RenderVideoWorker>(); }

    // Queues a request and returns at once; an edit request first removes the edit requests still
    // waiting.
    void requestRenderingFrame(RenderTaskType kind, int32_t frame, FrameCallback callback);
    // Renders a frame of another scene for the image cache, on the render thread inside a section. The
    // read-back runs on the per-object thread after the scene's tasks, and always calls back.
    void renderSceneImage(const Edit::Scene& scene, int32_t frame, ImageCallback callback);
    // Renders the layers up to `lastLayer` of a scene ahead, on the render thread inside a section.
    std::shared_ptr<PreInputBuffer> renderPreInput(const Edit::Scene& scene, int32_t frame,
                                                   int32_t playOffset, int32_t lastLayer);

    // The frame playback shows now; a playback request behind it is skipped.
    void setPlaybackPosition(int32_t frame) { playbackPosition_.store(frame); }
    int32_t playbackPosition() const { return playbackPosition_.load(); }

    // The settings group, for start-up and tests while nothing renders.
    RenderVideoSettings& settings() { return settings_; }
    // A copy of the switches as they are now; render threads read them so while the UI thread flips them.
    RenderVideoSettings viewSettings() const;
    bool viewSwitch(Switch which) const override;
    void setViewSwitch(Switch which, bool value) override;
    const std::array<float, 4>& clippingObjectMask() const { return clippingObjectMask_; }
    int32_t temporaryImageCacheSize() const { return temporaryImageCacheSize_; }
    Worker::WorkerThread& objectThread() override { return objectThread_; }

    // The filtered picture of the last ordinary object drawn, for the previous-object input; null after a
    // control object. Per-object thread only.
    Media::RenderBuffer* previousObjectImage() { return previousImage_.get(); }
    void setPreviousObjectImage(Media::RenderBufferPtr image) { previousImage_ = std::move(image); }
    Media::RenderBufferPtr takePreviousObjectImage() { return std::move(previousImage_); }

private:
    void renderFrame(RenderTaskType kind, int32_t frame, const FrameCallback& callback);
    Media::RenderBufferPtr makeFrameBuffer() const;

    Edit::EditService& edit_;
    Media::Direct3DService& gpu_;
    const int32_t temporaryImageCacheSize_;
    Media::RenderBufferPtr previousImage_;
    System::Config config_{"Render.video"};
    mutable std::mutex settingsMutex_; // guards settings_ once rendering runs
    RenderVideoSettings settings_;
    System::Config::Int gridXYParameter_{config_, "GridXY", &settings_.gridXY, 0};
    System::Config::Int cameraGridParameter_{config_, "CameraGrid", &settings_.cameraGrid, 1};
    System::Config::Int visibleClippingObjectParameter_{config_, "VisibleClippingObject",
                                                        &settings_.visibleClippingObject, 1};
    System::Config::Int cameraFreeViewParameter_{config_, "CameraFreeView", &settings_.cameraFreeView, 0};
    System::Config::Binding binding_;
    std::atomic<int32_t> playbackPosition_{0};
    const std::array<float, 4> clippingObjectMask_; // premultiplied
    Anchor::AnchorList anchors_;
    Worker::WorkerThread objectThread_{"RenderObjectWorkerVideo"};
    System::Provider<RenderVideoWorker> provider_{*this};
    System::Provider<Edit::ViewSwitches> viewSwitchProvider_{*this};
    ClipboardFrameSource clipboardFrames_{*this};
};

} // namespace Render
