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
#include <cassert>
#include <chrono>
#include <exception>

namespace Render {

namespace {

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
}

} // namespace

RenderVideoWorker::RenderVideoWorker(Edit::EditService& edit, Media::Direct3DService& gpu,
                                     System::IniFile& settings, const System::IniFile& systemConf,
                                     const System::IniFile& styleConf)
    : RenderWorkerBase("RenderVideoWorker"), edit_(edit), gpu_(gpu),
      temporaryImageCacheSize_(readCacheSize(systemConf)), binding_(config_, settings),
      clippingObjectMask_(readClippingMask(styleConf)) {
    objectThread_.bound().setMax(ObjectQueueBound);
}

RenderVideoWorker::~RenderVideoWorker() {
    stopRendering();
    objectThread_.stop();
}

void RenderVideoWorker::requestRenderingFrame(RenderTaskType kind, int32_t frame, FrameCallback callback) {
    const auto id = static_cast<uint32_t>(kind);
    if (kind == RenderTaskType::Edit)
        renderThread_.cancelTask(id);
    renderThread_.pushTask(
        id, [this, kind, frame, callback = std::move(callback)] { renderFrame(kind, frame, callback); });
}

Media::RenderBufferPtr RenderVideoWorker::makeFrameBuffer() const {
    auto buffer = std::make_unique<Media::RenderBuffer>();
    buffer->format = gpu_.pixelFormat;
    return buffer;
}

void RenderVideoWorker::renderFrame(RenderTaskType kind, int32_t frame, const FrameCallback& callback) {
    if (kind == RenderTaskType::Playback && frame < playbackPosition_.load())
        return;
    const auto started = std::chrono::steady_clock::now();
    const Media::RenderBufferPtr buffer = makeFrameBuffer();
    ResourceCache cache(temporaryImageCacheSize_);
    bool failed = false;
    {
        const Edit::ReadSection snapshot = edit_.beginRead();
        assert(snapshot.scene);
        // The anchors keep object handles, so they go while the lock is held; the pane's state is read
        // now, once, so the anchor pass sees one focus object and section throughout.
        anchors_.beginFrame(*snapshot.scene);
        anchors_.paneState().visibleClippingObject = viewSettings().visibleClippingObject != 0;
        beginRendering();
        Anchor::AnchorList* anchors = kind == RenderTaskType::Edit ? &anchors_ : nullptr;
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
        objectThread_.waitAll();
        if (failed) {
            anchors_.clear();
            clearFrame(*buffer, *snapshot.scene);
        }
        Media::Direct3DService::DrawScope scope(gpu_);
        gpu_.context->flush();
    }
    callback(frame, *buffer, anchors_, failed);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
    System::Log::verbose("Render::RenderVideoWorker::renderFrame", "rendered video frame [%d] %1.3lf ms",
                         frame, elapsed.count());
}

void RenderVideoWorker::renderSceneImage(const Edit::Scene& scene, int32_t frame, ImageCallback callback) {
    const std::shared_ptr<Media::RenderBuffer> buffer = makeFrameBuffer();
    const auto cache = std::make_shared<ResourceCache>(temporaryImageCacheSize_);
    std::exception_ptr failure;
    try {
        RenderSection section(*this, {scene, frame, *buffer, cache.get(), nullptr});
        section.run();
    } catch (...) {
        failure = std::current_exception();
    }
    // Queued on every path: it keeps the buffer alive for the section's tasks and always calls back.
    objectThread_.pushTask(0, [buffer, cache, callback = std::move(callback), failed = bool(failure)] {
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
                                                                  int32_t playOffset, int32_t lastLayer) {
    auto rendering = std::make_shared<RenderingBuffer>();
    rendering->buffer.format = gpu_.pixelFormat;
    const auto cache = std::make_shared<ResourceCache>(temporaryImageCacheSize_);
    std::exception_ptr failure;
    try {
        RenderSection section(
            *this, {scene, frame, rendering->buffer, cache.get(), nullptr, playOffset, lastLayer, true});
        section.run();
    } catch (...) {
        failure = std::current_exception();
    }
    // Keeps the buffer and the cache until the nested section's tasks have run.
    objectThread_.pushTask(0, [rendering, cache] {});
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
