#include "render/RenderVideoWorker.h"

#include "core/EventService.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "media/Color.h"
#include "media/Direct3DService.h"
#include "render/RenderSection.h"
#include "render/ResourceCache.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

namespace Render {

namespace {

// How often an edit frame that waits for the lanes looks whether one was given up on meanwhile.
constexpr std::chrono::milliseconds LanePeriod{100};

int32_t readCacheSize(const System::IniFile& systemConf) {
    return systemConf.findSection("Config").findValue("TemporaryImageCacheSize").toInt();
}

// Stored premultiplied, as the tint pass draws it.
std::array<float, 4> readClippingMask(const System::IniFile& styleConf) {
    const Media::Color c = Media::toRGBA(styleConf.findSection("Color").findValue("ClippingObjectMask"));
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

// The whole frame transparent at the scene's size, on the calling thread.
void clearFrame(Media::RenderBuffer& frame, const Edit::Scene& scene) {
    static constexpr float transparent[4] = {0, 0, 0, 0};
    if (!frame.texture)
        frame.createTexture2D(static_cast<uint32_t>(std::max(scene.width, 1)),
                              static_cast<uint32_t>(std::max(scene.height, 1)));
    if (!frame.renderTargetView)
        frame.createRenderTargetView();
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->clearRenderTarget(*frame.renderTargetView, transparent);
    frame.markOneColour({});
}

// A failed frame is delivered cleared. When not even that can be made (a frame larger than the device's
// pictures), it goes without a picture: the frame fails, never the worker or the editor.
void clearFailedFrame(Media::RenderBuffer& frame, const Edit::Scene& scene, int32_t number) {
    try {
        clearFrame(frame, scene);
    } catch (...) {
        System::Log::error("Render::RenderVideoWorker::renderFrame", "video frame [%d] not cleared.\n%s",
                           number, Event::exceptionText(std::current_exception()).c_str());
    }
}

void logRendered(int32_t frame, std::chrono::steady_clock::time_point started) {
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
    System::Log::verbose("Render::RenderVideoWorker::renderFrame", "rendered video frame [%d] %1.3lf ms",
                         frame, elapsed.count());
}

} // namespace

RenderVideoWorker::RenderVideoWorker(Edit::EditService& edit, Media::Direct3DService& gpu,
                                     System::IniFile& settings, const System::IniFile& systemConf,
                                     const System::IniFile& styleConf)
    : RenderWorkerBase("RenderVideoWorker"), edit_(edit), gpu_(gpu),
      temporaryImageCacheSize_(readCacheSize(systemConf)), binding_(config_, settings),
      clippingObjectMask_(readClippingMask(styleConf)) {
    objectThread_.bound().setMax(ObjectQueueBound);
    const bool cpuRasterizer = gpu_.device->info().cpuRasterizer;
    frameThreads_ =
        frameThreadsFor(settings_.frameThreads, std::thread::hardware_concurrency(), cpuRasterizer);
    auto first = std::make_unique<FrameLane>();
    first->render = &renderThread_;
    first->objects = &objectThread_;
    first->anchors = &anchors_;
    lanes_.push_back(std::move(first));
    if (frameThreads_ < 2)
        return;
    const uint32_t wanted = frameDevicesFor(settings_.frameDevices, frameThreads_, cpuRasterizer);
    // The service may hold more devices than this worker wants (another worker asked for them).
    frameDevices_ = static_cast<uint32_t>(std::min<size_t>(gpu_.openDevices(wanted), wanted));
    for (uint32_t i = 0; i < frameThreads_; ++i) {
        auto lane = std::make_unique<FrameLane>();
        lane->device = i % frameDevices_;
        lane->ownRender = std::make_unique<Worker::WorkerThread>("RenderFrameWorkerVideo");
        lane->ownObjects = std::make_unique<Worker::WorkerThread>("RenderObjectWorkerVideo");
        lane->ownObjects->bound().setMax(ObjectQueueBound);
        lane->ownAnchors = std::make_unique<Anchor::AnchorList>();
        lane->render = lane->ownRender.get();
        lane->objects = lane->ownObjects.get();
        lane->anchors = lane->ownAnchors.get();
        // The lane's threads draw on its device from their first task on.
        for (Worker::WorkerThread* thread : {lane->render, lane->objects})
            thread->pushTask(0, [&gpu = gpu_, device = lane->device] { gpu.useDevice(device); });
        lanes_.push_back(std::move(lane));
        idleLanes_.push_back(frameThreads_ - i);
    }
    freeLanes_.setMax(frameThreads_);
}

RenderVideoWorker::~RenderVideoWorker() {
    stopRendering();
    stopThreads();
}

uint32_t RenderVideoWorker::frameThreadsFor(int32_t setting, uint32_t hardwareThreads, bool cpuRasterizer) {
    if (setting > 0)
        return static_cast<uint32_t>(setting);
    return std::max(cpuRasterizer ? hardwareThreads * 3 / 4 : hardwareThreads / 2, 1u);
}

uint32_t RenderVideoWorker::frameDevicesFor(int32_t setting, uint32_t lanes, bool cpuRasterizer) {
    if (setting > 0)
        return std::min(static_cast<uint32_t>(setting), std::max(lanes, 1u));
    return cpuRasterizer ? std::max((lanes + 1) / 2, 1u) : 1u;
}

bool RenderVideoWorker::stopThreads() {
    // The render thread may wait for a lane; closing the places lets it go.
    freeLanes_.close();
    if (!stopRendering())
        return false;
    for (const auto& lane : lanes_)
        lane->render->stop();
    for (const auto& lane : lanes_)
        lane->objects->stop();
    return true;
}

void RenderVideoWorker::laneGivenUp(Worker::WorkerThread& thread) {
    std::function<void()> inItsPlace;
    uint64_t place = 0;
    RenderTaskType kind = RenderTaskType::Export;
    {
        std::lock_guard lock(orderMutex_);
        for (const auto& lane : lanes_) {
            if (lane->render != &thread || !lane->turn)
                continue;
            place = lane->turn->place();
            kind = lane->turn->kind;
            inItsPlace = lane->turn->abandonLocked();
        }
    }
    if (inItsPlace)
        deliverInOrder(place, kind, std::move(inItsPlace));
}

size_t RenderVideoWorker::lanesGivenUp() {
    size_t stuck = 0;
    for (size_t i = 1; i < lanes_.size(); ++i)
        stuck += stuckOn(*lanes_[i]->render) ? 1 : 0;
    return stuck;
}

std::vector<RenderWorkerBase::Lane> RenderVideoWorker::extraLanes() {
    std::vector<Lane> lanes;
    for (size_t i = 1; i < lanes_.size(); ++i)
        lanes.push_back({lanes_[i]->render, lanes_[i]->objects});
    return lanes;
}

RenderVideoWorker::FrameLane& RenderVideoWorker::laneOfThisThread() {
    const std::thread::id self = std::this_thread::get_id();
    for (size_t i = 1; i < lanes_.size(); ++i) {
        FrameLane& lane = *lanes_[i];
        if (lane.render->threadId() == self || lane.objects->threadId() == self)
            return lane;
    }
    return *lanes_.front();
}

void RenderVideoWorker::requestRenderingFrame(RenderTaskType kind, int32_t frame, FrameCallback callback,
                                              FrameFinish finish) {
    const auto id = static_cast<uint32_t>(kind);
    uint64_t edit = 0;
    if (kind == RenderTaskType::Edit) {
        renderThread_.cancelTask(id);
        edit = ++editGeneration_;
        replaceEditFrame();
    }
    const uint64_t cancels = cancels_[id].load();
    renderThread_.pushTask(id, [this, kind, frame, edit, cancels, callback = std::move(callback),
                                finish = std::move(finish)]() mutable {
        dispatch(kind, frame, edit, cancels, std::move(callback), std::move(finish));
    });
}

void RenderVideoWorker::dispatch(RenderTaskType kind, int32_t frame, uint64_t edit, uint64_t cancels,
                                 FrameCallback callback, FrameFinish finish) {
    if (lanes_.size() == 1) {
        renderHere(kind, frame, edit, callback, finish);
        return;
    }
    if (kind == RenderTaskType::Edit) {
        // An edit frame renders alone, as it did with one thread: it takes every lane's place first, but
        // for the places of lanes given up on, which may never come back.
        uint32_t taken = 0;
        bool alone = false;
        while (!alone && !freeLanes_.closed()) {
            alone = taken + lanesGivenUp() >= frameThreads_;
            if (!alone && freeLanes_.acquireFor(LanePeriod))
                ++taken;
        }
        struct Places {
            Sync::Semaphore& free;
            uint32_t count;
            ~Places() { free.release(count); }
        } places{freeLanes_, taken};
        // A newer edit request came while this one waited: it is still waiting, so it gives way.
        if (alone && edit == editGeneration_.load())
            renderHere(kind, frame, edit, callback, finish);
        return;
    }
    if (!freeLanes_.acquire())
        return;
    // Cancelled while it waited for a lane: it counts as waiting still.
    if (cancels != cancels_[static_cast<uint32_t>(kind)].load()) {
        freeLanes_.release();
        return;
    }
    size_t index = 0;
    {
        std::lock_guard lock(laneMutex_);
        index = takeIdleLaneLocked();
    }
    // The place comes back when the lane's task goes: after it ran, or when it was dropped.
    std::shared_ptr<void> place(nullptr, [this, index](void*) {
        {
            std::lock_guard lock(laneMutex_);
            idleLanes_.push_back(index);
        }
        freeLanes_.release();
    });
    auto turn = std::make_shared<Turn>(*this, kind, std::move(callback));
    FrameLane& lane = *lanes_[index];
    lane.render->pushTask(static_cast<uint32_t>(kind),
                          [this, &lane, frame, turn, finish = std::move(finish), place = std::move(place)] {
                              renderOnLane(lane, frame, *turn, finish);
                          });
}

size_t RenderVideoWorker::takeIdleLaneLocked() {
    std::array<uint32_t, Media::Direct3DService::MaxDevices> idlePerDevice{};
    for (const size_t lane : idleLanes_)
        ++idlePerDevice[lanes_[lane]->device];
    // Of the device with the most idle lanes, the lane idle longest: frames take the devices in turn even
    // when every lane is idle.
    auto best = idleLanes_.begin();
    for (auto it = idleLanes_.begin(); it != idleLanes_.end(); ++it)
        if (idlePerDevice[lanes_[*it]->device] > idlePerDevice[lanes_[*best]->device])
            best = it;
    const size_t index = *best;
    idleLanes_.erase(best);
    return index;
}

void RenderVideoWorker::renderOnLane(FrameLane& lane, int32_t frame, Turn& turn, const FrameFinish& finish) {
    if (turn.dropped())
        return;
    {
        std::lock_guard lock(orderMutex_);
        lane.turn = &turn;
    }
    struct Rendering {
        std::mutex& order;
        FrameLane& lane;
        ~Rendering() {
            std::lock_guard lock(order);
            lane.turn = nullptr;
        }
    } rendering{orderMutex_, lane};
    const auto started = Clock::now();
    std::optional<Rendered> rendered = renderFrame(lane, turn.kind, frame);
    if (!rendered || turn.dropped())
        return;
    if (finish)
        finish(frame, *rendered->buffer, rendered->failed);
    turn.deliver(frame, std::move(*rendered), started, lane.device);
}

void RenderVideoWorker::renderHere(RenderTaskType kind, int32_t frame, uint64_t edit,
                                   const FrameCallback& callback, const FrameFinish& finish) {
    const auto started = Clock::now();
    FrameLane& lane = *lanes_.front();
    std::optional<Rendered> rendered = renderFrame(lane, kind, frame);
    if (!rendered)
        return;
    // A replaced frame is not shown when the newer request follows, nor is a frame cut short.
    if (rendered->replaced && edit != editGeneration_.load())
        return;
    if (rendered->cutShort) {
        renderAgain(frame, edit, rendered->replaced, callback, finish);
        return;
    }
    if (finish)
        finish(frame, *rendered->buffer, rendered->failed);
    callback(frame, *rendered->buffer, *lane.anchors, rendered->failed);
    logRendered(frame, started);
}

void RenderVideoWorker::renderAgain(int32_t frame, uint64_t edit, bool replaced,
                                    const FrameCallback& callback, const FrameFinish& finish) {
    // Rendered again, the frame would only be cut the same way.
    if (!replaced && renderedAgain_.load() == edit) {
        System::Log::warn("Render::RenderVideoWorker::renderHere",
                          "preview frame [%d] is not shown: its scripts were stopped.", frame);
        return;
    }
    // Claimed only while no newer request came, which shows the newest picture itself.
    uint64_t expected = edit;
    if (!editGeneration_.compare_exchange_strong(expected, edit + 1))
        return;
    renderedAgain_ = edit + 1;
    const auto id = static_cast<uint32_t>(RenderTaskType::Edit);
    renderThread_.pushTask(
        id, [this, frame, again = edit + 1, cancels = cancels_[id].load(), callback, finish]() mutable {
            dispatch(RenderTaskType::Edit, frame, again, cancels, std::move(callback), std::move(finish));
        });
}

RenderVideoWorker::Turn::Turn(RenderVideoWorker& worker, RenderTaskType kind, FrameCallback callback)
    : kind(kind), worker_(worker), callback_(std::move(callback)) {
    std::lock_guard lock(worker_.orderMutex_);
    place_ = worker_.handed_++;
}

// Gone without a delivery (skipped, dropped or failed): the callback still goes in its turn, so that
// whatever it holds lasts as long as the requests before it.
RenderVideoWorker::Turn::~Turn() {
    {
        std::lock_guard lock(worker_.orderMutex_);
        if (delivered_ || abandoned_)
            return;
    }
    worker_.deliverInOrder(place_, kind, [callback = std::move(callback_)] {});
}

std::function<void()> RenderVideoWorker::Turn::abandonLocked() {
    if (delivered_ || abandoned_)
        return {};
    abandoned_ = true;
    return [callback = std::move(callback_)] {};
}

bool RenderVideoWorker::Turn::dropped() const {
    std::lock_guard lock(worker_.orderMutex_);
    return worker_.droppedLocked(place_, kind);
}

void RenderVideoWorker::Turn::deliver(int32_t frame, Rendered rendered, Clock::time_point started,
                                      size_t device) {
    FrameCallback callback;
    {
        std::lock_guard lock(worker_.orderMutex_);
        if (abandoned_)
            return;
        delivered_ = true;
        callback = std::move(callback_);
    }
    auto buffer = std::shared_ptr<Media::RenderBuffer>(std::move(rendered.buffer));
    worker_.deliverInOrder(place_, kind,
                           [&gpu = worker_.gpu_, callback = std::move(callback), frame, buffer,
                            failed = rendered.failed, started, device] {
                               // Whichever lane delivers, the callback works on the frame's device.
                               const Media::Direct3DService::UseDevice use(gpu, device);
                               // Edit requests alone collect anchors; these get an empty list.
                               Anchor::AnchorList none;
                               callback(frame, *buffer, none, failed);
                               logRendered(frame, started);
                           });
}

bool RenderVideoWorker::droppedLocked(uint64_t place, RenderTaskType kind) const {
    for (const Drop& drop : drops_)
        if (drop.kind == kind && place >= drop.first && place < drop.end)
            return true;
    return false;
}

void RenderVideoWorker::deliverInOrder(uint64_t place, RenderTaskType kind, std::function<void()> delivery) {
    std::unique_lock lock(orderMutex_);
    ready_.emplace(place, std::make_pair(kind, std::move(delivery)));
    // One thread at a time delivers, whichever finished the frame that was due.
    if (delivering_)
        return;
    delivering_ = true;
    std::exception_ptr failure;
    while (!ready_.empty() && ready_.begin()->first == delivered_) {
        const bool dropped = droppedLocked(delivered_, ready_.begin()->second.first);
        std::function<void()> next = std::move(ready_.begin()->second.second);
        ready_.erase(ready_.begin());
        ++delivered_;
        std::erase_if(drops_, [&](const Drop& drop) { return drop.end <= delivered_; });
        lock.unlock();
        try {
            if (!dropped)
                next();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        next = nullptr;
        lock.lock();
    }
    delivering_ = false;
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

void RenderVideoWorker::cancelRequests(RenderTaskType kind) {
    RenderWorkerBase::cancelRequests(kind);
    if (lanes_.size() == 1)
        return;
    ++cancels_[static_cast<uint32_t>(kind)];
    {
        // Of the requests on the lanes the oldest one not delivered is the running one; the rest count
        // as waiting and deliver nothing.
        std::lock_guard lock(orderMutex_);
        if (delivered_ + 1 < handed_)
            drops_.push_back({kind, delivered_ + 1, handed_});
    }
    for (size_t i = 1; i < lanes_.size(); ++i)
        lanes_[i]->render->cancelTask(static_cast<uint32_t>(kind));
}

Media::RenderBufferPtr RenderVideoWorker::makeFrameBuffer() const {
    auto buffer = std::make_unique<Media::RenderBuffer>();
    buffer->format = gpu_.pixelFormat;
    return buffer;
}

std::optional<RenderVideoWorker::Rendered>
RenderVideoWorker::renderFrame(FrameLane& lane, RenderTaskType kind, int32_t frame) {
    if (kind == RenderTaskType::Playback && frame < playbackPosition_.load())
        return std::nullopt;
    const FrameMark mark(*this, kind, frame);
    Media::RenderBufferPtr buffer = makeFrameBuffer();
    ResourceCache cache(temporaryImageCacheSize_);
    bool failed = false;
    bool replaced = false;
    bool cutShort = false;
    {
        const Edit::ReadSection snapshot = edit_.beginRead();
        assert(snapshot.scene);
        std::optional<EditFrameWatch> watch;
        if (kind == RenderTaskType::Edit)
            watch.emplace(*this);
        // The anchors keep object handles, so they go while the lock is held; the pane's state is read
        // now, once, so the anchor pass sees one focus object and section throughout.
        lane.anchors->beginFrame(*snapshot.scene);
        lane.anchors->paneState().visibleClippingObject = viewSettings().visibleClippingObject != 0;
        Anchor::AnchorList* anchors = kind == RenderTaskType::Edit ? lane.anchors : nullptr;
        RenderSection section(*this, {*snapshot.scene, frame, *buffer, &cache, anchors});
        try {
            if (auto* listener = System::findService<FrameStartListener>())
                listener->startNewFrame();
            section.run();
        } catch (...) {
            failed = true;
            System::Log::error("Render::RenderVideoWorker::renderFrame", "video frame [%d] failed.\n%s",
                               frame, Event::exceptionText(std::current_exception()).c_str());
        }
        // On every path: the tasks finish, then the section's contexts go, then the lock.
        lane.objects->waitAll();
        if (failed) {
            lane.anchors->clear();
            clearFailedFrame(*buffer, *snapshot.scene, frame);
        }
        Media::Direct3DService::DrawScope scope(gpu_);
        gpu_.context->flush();
        replaced = watch && watch->replaced();
        cutShort = watch && watch->cutShort();
    }
    return Rendered{std::move(buffer), failed, replaced, cutShort};
}

void RenderVideoWorker::renderSceneImage(const Edit::Scene& scene, int32_t frame, const SceneChain& chain,
                                         ImageCallback callback) {
    const std::shared_ptr<Media::RenderBuffer> buffer = makeFrameBuffer();
    const auto cache = std::make_shared<ResourceCache>(temporaryImageCacheSize_);
    std::exception_ptr failure;
    try {
        RenderSection section(
            *this, {scene, frame, *buffer, cache.get(), nullptr, 0, RenderSection::AllLayers, false, chain});
        section.run();
    } catch (...) {
        failure = std::current_exception();
    }
    // Queued on every path: it keeps the buffer alive for the section's tasks and always calls back.
    queueObjectTask([buffer, cache, callback = std::move(callback), failed = bool(failure)] {
        std::shared_ptr<Media::ImageBuffer> image;
        try {
            if (!failed)
                image = buffer->readImageBuffer();
        } catch (...) {
            System::Log::error("Render::RenderVideoWorker::renderSceneImage", "%s",
                               Event::exceptionText(std::current_exception()).c_str());
        }
        callback(std::move(image));
    });
    if (failure)
        std::rethrow_exception(failure);
}

std::shared_ptr<PreInputBuffer> RenderVideoWorker::renderPreInput(const Edit::Scene& scene, int32_t frame,
                                                                  int32_t playOffset, int32_t lastLayer,
                                                                  const SceneChain& chain) {
    auto rendering = std::make_shared<RenderingBuffer>();
    rendering->buffer.format = gpu_.pixelFormat;
    const auto cache = std::make_shared<ResourceCache>(temporaryImageCacheSize_);
    std::exception_ptr failure;
    try {
        RenderSection section(*this, {scene, frame, rendering->buffer, cache.get(), nullptr, playOffset,
                                      lastLayer, true, chain});
        section.run();
    } catch (...) {
        failure = std::current_exception();
    }
    // Keeps the buffer and the cache until the nested section's tasks have run.
    queueObjectTask([rendering, cache] {});
    if (failure)
        std::rethrow_exception(failure);
    return rendering;
}

namespace {

int32_t& switchField(RenderVideoSettings& settings, Edit::ViewSwitches::Switch which) {
    using Switch = Edit::ViewSwitches::Switch;
    switch (which) {
    case Switch::GridXY:
        return settings.gridXY;
    case Switch::CameraGrid:
        return settings.cameraGrid;
    case Switch::CameraFreeView:
        return settings.cameraFreeView;
    case Switch::VisibleClippingObject:
        return settings.visibleClippingObject;
    }
    assert(false);
    return settings.gridXY;
}

} // namespace

RenderVideoSettings RenderVideoWorker::viewSettings() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

bool RenderVideoWorker::viewSwitch(Switch which) const {
    RenderVideoSettings settings = viewSettings();
    return switchField(settings, which) != 0;
}

void RenderVideoWorker::setViewSwitch(Switch which, bool value) {
    std::lock_guard lock(settingsMutex_);
    switchField(settings_, which) = value ? 1 : 0;
}

} // namespace Render
