#pragma once

#include "core/Config.h"
#include "core/Provider.h"
#include "core/Sync.h"
#include "core/WorkerThread.h"
#include "media/RenderBuffer.h"
#include "render/AnchorList.h"
#include "render/ClipboardFrameSource.h"
#include "render/RenderObject.h"
#include "render/RenderWorkerBase.h"
#include "timeline/EditTargets.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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
    int32_t frameThreads = 0; // frames that export and playback render at once; 0: chosen by the cores
    int32_t frameDevices = 0; // devices the frame lanes share out; 0: one a lane on a CPU rasterizer
};

// The process-wide video renderer. Callers on any thread queue frame requests on the render thread
// "RenderVideoWorker". It renders edit requests itself, alone, with the per-object thread
// "RenderObjectWorkerVideo" drawing. With more than one frame thread it hands each export and playback
// request on to a free frame lane, a render thread and per-object thread of its own, so that several
// frames render at once, sharing the caches; with one it renders them itself. The lanes share the devices
// out among them: on a CPU rasterizer, whose one queue runs a device's work in order, two frames' device
// work runs at once only on two devices. A lane's anchor list, previous-object image and frame buffer are
// its own; the cache budget and the clipping colour are read only; the playback position is atomic;
// laneMutex_ guards idleLanes_.
class RenderVideoWorker : public RenderWorkerBase, public Edit::ViewSwitches {
public:
    // Called on the render thread after the edit lock was released. `failed` is set when the frame could
    // not be rendered: the buffer is then cleared, so that an export can stop.
    using FrameCallback = std::function<void(int32_t frame, Media::RenderBuffer& buffer,
                                             Anchor::AnchorList& anchors, bool failed)>;
    // Called on the thread that rendered the frame as soon as it is done, before the callback and, with
    // several lanes, before the frames ahead of it have called back: work that needs no order (waiting
    // for a read-back) runs there side by side, and the callbacks in order stay short.
    using FrameFinish = std::function<void(int32_t frame, Media::RenderBuffer& buffer, bool failed)>;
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
    // waiting, also one that waits for the lanes to finish.
    void requestRenderingFrame(RenderTaskType kind, int32_t frame, FrameCallback callback,
                               FrameFinish finish = {});
    // Renders a frame of another scene for the image cache, on the render thread inside the passes of
    // `chain`. The read-back runs on the per-object thread after the scene's tasks, and always calls back.
    void renderSceneImage(const Edit::Scene& scene, int32_t frame, const SceneChain& chain,
                          ImageCallback callback);
    // Renders the layers up to `lastLayer` of a scene ahead, on the render thread inside the passes of
    // `chain`.
    std::shared_ptr<PreInputBuffer> renderPreInput(const Edit::Scene& scene, int32_t frame,
                                                   int32_t playOffset, int32_t lastLayer,
                                                   const SceneChain& chain);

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
    // The per-object thread of the lane the calling thread belongs to; the first lane's from elsewhere.
    Worker::WorkerThread& objectThread() override { return *laneOfThisThread().objects; }
    bool stopThreads() override;
    // Also drops the requests handed on to the lanes, all but the oldest one not yet delivered: as with
    // one thread, that one runs on and the others wait, so they deliver nothing.
    void cancelRequests(RenderTaskType kind) override;

    // Export and playback frames rendered at once: the "FrameThreads" setting, 0 or less meaning three
    // quarters of the hardware threads on a CPU rasterizer, whose device work is most of a frame's, and
    // half of them on a GPU; at least 1.
    static uint32_t frameThreadsFor(int32_t setting, uint32_t hardwareThreads, bool cpuRasterizer);
    uint32_t frameThreads() const { return frameThreads_; }
    // Devices the lanes want: the "FrameDevices" setting, 0 or less meaning one per two lanes on a CPU
    // rasterizer, which runs a device's work one frame at a time but on every core, so that a second lane
    // fills its gaps while a device of its own would hold a copy of every compiled program; one on a GPU,
    // which runs several frames' work at once itself; at most one a lane.
    static uint32_t frameDevicesFor(int32_t setting, uint32_t lanes, bool cpuRasterizer);
    // The devices the lanes draw on: as many as wanted that started.
    uint32_t frameDevices() const { return frameDevices_; }

    // The filtered picture of the last ordinary object drawn, for the previous-object input; null after a
    // control object. Per-object thread only: each lane has its own.
    Media::RenderBuffer* previousObjectImage() { return laneOfThisThread().previousImage.get(); }
    void setPreviousObjectImage(Media::RenderBufferPtr image) {
        laneOfThisThread().previousImage = std::move(image);
    }
    Media::RenderBufferPtr takePreviousObjectImage() { return std::move(laneOfThisThread().previousImage); }

protected:
    std::vector<Lane> extraLanes() override;
    // The frame the lane renders passes its turn without a delivery, so that the frames after it are
    // delivered; it delivers nothing should it ever end.
    void laneGivenUp(Worker::WorkerThread& thread) override;

private:
    // A render thread with its per-object thread and what they alone use. The first lane is the render
    // thread itself; the others own their threads.
    class Turn;
    struct FrameLane {
        Worker::WorkerThread* render = nullptr;
        Worker::WorkerThread* objects = nullptr;
        Anchor::AnchorList* anchors = nullptr;
        std::unique_ptr<Worker::WorkerThread> ownRender;
        std::unique_ptr<Worker::WorkerThread> ownObjects;
        std::unique_ptr<Anchor::AnchorList> ownAnchors; // stays empty: lanes render no edit requests
        Media::RenderBufferPtr previousImage;           // per-object thread of the lane only
        size_t device = 0;                              // the index of the device its threads draw on
        Turn* turn = nullptr;                           // the request it renders now; under orderMutex_
    };

    using Clock = std::chrono::steady_clock;

    // A frame as a request left it; the buffer is cleared when it failed.
    struct Rendered {
        Media::RenderBufferPtr buffer;
        bool failed = false;
        bool replaced = false; // an edit frame that a newer request or a waiting edit replaced
        bool cutShort = false; // an edit frame whose script runs were stopped or objects skipped
    };

    // A request handed on to a lane: its callback and its place in the order of deliveries, which are
    // made in the order the requests were handed on, by whichever lane finished the frame that is due.
    class Turn {
    public:
        Turn(RenderVideoWorker& worker, RenderTaskType kind, FrameCallback callback);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        // A cancel counted it as waiting.
        bool dropped() const;
        // Delivers on the device the frame was rendered on; nothing once abandoned.
        void deliver(int32_t frame, Rendered rendered, Clock::time_point started, size_t device);
        // Its place in the order passes at once, without the frame; under orderMutex_. Returns what goes
        // in its place: the callback, dropped in its turn.
        std::function<void()> abandonLocked();
        uint64_t place() const { return place_; }

        const RenderTaskType kind;

    private:
        RenderVideoWorker& worker_;
        FrameCallback callback_;
        uint64_t place_ = 0;
        bool delivered_ = false; // under orderMutex_, as is abandoned_
        bool abandoned_ = false;
    };

    // Requests of a kind handed on in [first, end) that a cancel dropped.
    struct Drop {
        RenderTaskType kind;
        uint64_t first = 0;
        uint64_t end = 0;
    };

    FrameLane& laneOfThisThread();
    // The lanes past the first given up on whose request still runs: their places may never come back.
    size_t lanesGivenUp();
    // An idle lane of the device with the most idle lanes, so that the devices share the frames; under
    // laneMutex_.
    size_t takeIdleLaneLocked();
    // On the render thread: renders the request itself or hands it on to a free lane.
    // `cancels` is the kind's count of cancels when the request was queued.
    void dispatch(RenderTaskType kind, int32_t frame, uint64_t edit, uint64_t cancels, FrameCallback callback,
                  FrameFinish finish);
    // On a lane's render thread: renders and finishes the frame, then delivers it in its turn.
    void renderOnLane(FrameLane& lane, int32_t frame, Turn& turn, const FrameFinish& finish);
    // Renders, finishes and calls back on the calling thread, with the first lane's per-object thread.
    // An edit frame carries its request's generation (`edit`).
    void renderHere(RenderTaskType kind, int32_t frame, uint64_t edit, const FrameCallback& callback,
                    const FrameFinish& finish);
    // An edit frame that was cut short is rendered again, unless a newer edit request follows anyway or
    // its own limit cut it again: queued, it renders once the edit that waits for it has run.
    void renderAgain(int32_t frame, uint64_t edit, bool replaced, const FrameCallback& callback,
                     const FrameFinish& finish);
    // Nothing when a playback frame is already late.
    std::optional<Rendered> renderFrame(FrameLane& lane, RenderTaskType kind, int32_t frame);
    // Runs the deliveries that are due, this one among them once its turn comes.
    void deliverInOrder(uint64_t place, RenderTaskType kind, std::function<void()> delivery);
    bool droppedLocked(uint64_t place, RenderTaskType kind) const; // under orderMutex_
    Media::RenderBufferPtr makeFrameBuffer() const;

    Edit::EditService& edit_;
    Media::Direct3DService& gpu_;
    const int32_t temporaryImageCacheSize_;
    System::Config config_{"Render.video"};
    mutable std::mutex settingsMutex_; // guards settings_ once rendering runs
    RenderVideoSettings settings_;
    System::Config::Int gridXYParameter_{config_, "GridXY", &settings_.gridXY, 0};
    System::Config::Int cameraGridParameter_{config_, "CameraGrid", &settings_.cameraGrid, 1};
    System::Config::Int visibleClippingObjectParameter_{config_, "VisibleClippingObject",
                                                        &settings_.visibleClippingObject, 1};
    System::Config::Int cameraFreeViewParameter_{config_, "CameraFreeView", &settings_.cameraFreeView, 0};
    System::Config::Int frameThreadsParameter_{config_, "FrameThreads", &settings_.frameThreads, 0};
    System::Config::Int frameDevicesParameter_{config_, "FrameDevices", &settings_.frameDevices, 0};
    System::Config::Binding binding_;
    std::atomic<int32_t> playbackPosition_{0};
    const std::array<float, 4> clippingObjectMask_; // premultiplied
    Anchor::AnchorList anchors_;
    Worker::WorkerThread objectThread_{"RenderObjectWorkerVideo"};
    uint32_t frameThreads_ = 1;
    uint32_t frameDevices_ = 1;
    std::vector<std::unique_ptr<FrameLane>> lanes_; // made in the constructor, then fixed
    Sync::Semaphore freeLanes_;                     // one place per idle lane past the first
    std::mutex laneMutex_;
    std::vector<size_t> idleLanes_;
    std::atomic<uint64_t> editGeneration_{0};        // the newest edit request
    std::atomic<uint64_t> renderedAgain_{0};         // the edit request that renders a cut frame again
    std::array<std::atomic<uint64_t>, 4> cancels_{}; // cancels by kind
    mutable std::mutex orderMutex_;                  // guards the fields below
    uint64_t handed_ = 0;                            // places given to requests handed on
    uint64_t delivered_ = 0;                         // the next place to deliver
    bool delivering_ = false;                        // a thread runs the due deliveries
    std::map<uint64_t, std::pair<RenderTaskType, std::function<void()>>> ready_; // by place
    std::vector<Drop> drops_;
    System::Provider<RenderVideoWorker> provider_{*this};
    System::Provider<Edit::ViewSwitches> viewSwitchProvider_{*this};
    ClipboardFrameSource clipboardFrames_{*this};
};

} // namespace Render
