#include "render/RenderSection.h"

#include "core/BusyNote.h"
#include "core/EventService.h"
#include "core/Log.h"
#include "effect/EffectBase.h"
#include "effect/EffectItems.h"
#include "media/Buffers.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderList.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "render/ControlSources.h"
#include "render/RenderVideoWorker.h"
#include "render/SectionRules.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <initializer_list>
#include <string_view>

namespace Render {

namespace {

constexpr std::u16string_view GroupControlKey = u"グループ制御";
constexpr std::u16string_view CameraControlKey = u"カメラ制御";
constexpr std::u16string_view TimeControlKey = u"時間制御(オブジェクト)";
constexpr std::u16string_view BasicOutputKey = u"基本出力";
constexpr std::u16string_view ExpandedColorKey = u"拡張色設定";

// Translucent and blended 3D objects are drawn after every opaque one of their camera.
constexpr float TranslucentDepthShift = 10000.0f;
constexpr float UnsortedDepth = 1000000000.0f;
// Blend states of the clip end: the run's mask chooses between frame and snapshot, then the tint goes over.
constexpr size_t MaskChooseBlend = 5;
constexpr size_t PremultipliedOverBlend = 0;

using SectionRules::isKey;
using SectionRules::rangeEnd;

bool isVideoMedia(uint8_t media) {
    return media == Effect::kMediaVideo || media == Effect::kMediaBoth;
}

// The last layer a control-kind effect governs: its range for a control object, else its own layer.
int32_t governedEnd(const Edit::Object& object) {
    return object.isControl ? rangeEnd(object) : object.layer;
}

// Whether a layer's object takes part: an enabled one whose first effect is not audio only.
bool takesPart(const Edit::Object& object) {
    return SectionRules::isEnabled(object) && object.effects.front()->media() != Effect::kMediaAudio;
}

bool hasEnabledEffect(const Edit::ObjectListPtr& list, std::u16string_view key) {
    if (!list)
        return false;
    for (const auto& object : *list)
        for (const auto& effect : object->effects)
            if (!effect->disabled && isKey(*effect, key))
                return true;
    return false;
}

bool drawsIn3D(const Edit::Object& object) {
    return object.camera && !object.clipping && object.effects.size() > 1 &&
           !isKey(*object.effects[1], BasicOutputKey);
}

// Runs a task's work; a failure is logged with the object's place and the frame goes on without it.
// The target stays marked one colour only when the work itself marked it last: effects may write it
// in ways the mark cannot see. A cancelled edit frame begins no more objects: it is never shown.
template <typename Work> void guarded(RenderWorkerBase& worker, const RenderObject& context, Work&& work) {
    if (worker.editFrameCancelled())
        return;
    Media::RenderBuffer* target = context.view.frame;
    const uint64_t marks = target ? target->oneColourMarks() : 0;
    const System::BusyNote drawing(describeObject(context));
    try {
        work();
    } catch (...) {
        System::Log::error("Render::RenderWorkerBase::RenderSection",
                           "object task failed. layer=%d frame=%d\n%s", context.layer, context.frame,
                           Event::exceptionText(std::current_exception()).c_str());
        if (target)
            target->dropOneColour();
    }
    if (target && target->oneColourMarks() == marks)
        target->dropOneColour();
}

// The per-object video task.
void drawObject(RenderVideoWorker& worker, RenderObject& context) {
    if (context.object->clipping)
        context.view.camera.reset();
    context.expandedColor = hasEnabledEffect(context.objectList, ExpandedColorKey);
    // Everything below reads the picture through its views or drops its mark first, so a one-colour
    // input may leave its clear to the first of them.
    struct DeferredClears {
        explicit DeferredClears(RenderObject& render) : render(render) { render.clearsDeferredFor = &render; }
        ~DeferredClears() { render.clearsDeferredFor = nullptr; }
        RenderObject& render;
    };
    Media::RenderBufferPtr image;
    {
        const DeferredClears deferred(context);
        image = context.object->effects.front()->inputVideo(context);
    }
    if (!image)
        return;
    worker.setPreviousObjectImage(nullptr);
    image = context.applyFilters(std::move(image));
    if (!image)
        return;
    context.output(image.get());
    const auto width = static_cast<int32_t>(image->width);
    const auto height = static_cast<int32_t>(image->height);
    if (!context.alternateDraw)
        context.drawFilterAnchors(width, height);
    context.drawOutputAnchors(width, height);
    worker.setPreviousObjectImage(std::move(image));
}

void runControl(RenderVideoWorker& worker, RenderObject& context) {
    worker.setPreviousObjectImage(nullptr);
    Effect::EffectBase& control = *context.object->effects.front();
    control.controlVideo(context);
    if (!context.anchors)
        return;
    context.drawn = true;
    control.drawAnchor(context, 0, 0);
}

// A full-frame pass into the target with the given sources in slots 0, 1, ...; under the caller's scope.
void drawFullFrame(Media::RenderBuffer& target, Media::PixelShader& shader,
                   std::initializer_list<std::shared_ptr<Gpu::View>> sources, size_t blend,
                   const std::shared_ptr<Gpu::Buffer>* constants) {
    Media::Direct3DService& gpu = Media::Direct3DService::Get();
    const Resource::SharedShaderLists& lists = Resource::sharedShaderLists();
    auto& context = *gpu.context;
    if (constants)
        context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, *constants);
    gpu.setRenderTarget(target);
    uint32_t slot = 0;
    for (const auto& view : sources)
        context.setShaderResource(Gpu::ShaderStage::Pixel, slot++, view);
    shader.binder(shader, (*lists.blendStates)[blend].createResource().get(), nullptr);
    for (slot = 0; slot < sources.size(); ++slot)
        context.setShaderResource(Gpu::ShaderStage::Pixel, slot, nullptr);
    context.setRenderTargets({}, {}, 0, 0);
}

void clearTarget(Media::RenderBuffer& target) {
    static constexpr float transparent[4] = {0, 0, 0, 0};
    if (!target.renderTargetView)
        target.createRenderTargetView();
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->clearRenderTarget(*target.renderTargetView, transparent);
    target.markOneColour({});
}

// A whole pass by its scene id; a nested pass by the id plus NestedKey, whatever layers it draws, so
// that a scene change on the first layer is no recursion of its scene's whole pass.
int64_t recursionKey(const RenderWorkerBase::RenderSection::Request& request) {
    return int64_t{request.scene.id} + (request.nested ? RenderWorkerBase::RenderSection::NestedKey : 0);
}

} // namespace

// The mask a clipping run draws into and the frame as it was before the run. Made and sized on the render
// thread, filled and drawn by the per-object thread's tasks, which keep it alive.
struct RenderWorkerBase::RenderSection::ClipBuffers {
    Media::RenderBuffer mask;
    std::unique_ptr<Media::ResourceBuffer> snapshot;
    int32_t lastLayer = 0; // 0 until the first object after the run's clipping objects; render thread
};

RenderWorkerBase::RenderSection::RenderSection(RenderVideoWorker& worker, const Request& request)
    : worker_(worker), request_(request), key_(recursionKey(request)) {
}

void RenderWorkerBase::RenderSection::run() {
    context_.scene = &request_.scene;
    context_.frame = request_.frame;
    context_.time = request_.frame;
    context_.playOffset = request_.playOffset;
    context_.inFrameBefore = request_.nested;
    context_.view.frame = &request_.target;
    context_.anchors = request_.anchors;
    context_.cache = request_.cache;

    // The target is the caller's new buffer, in no task yet: it is sized here, so that this thread may
    // read its size (the depth keys do) while the tasks draw into it.
    request_.target.createTexture2D(static_cast<uint32_t>(std::max(request_.scene.width, 1)),
                                    static_cast<uint32_t>(std::max(request_.scene.height, 1)));
    worker_.queueObjectTask([target = &request_.target] { clearTarget(*target); });

    if (!admitsScene(request_.chain, key_))
        return;
    context_.sceneChain = request_.chain;
    context_.sceneChain.push_back(key_);

    const int32_t last = std::min(request_.scene.lastUsedLayer, request_.lastLayer);
    for (int32_t layer = 0; layer <= last; ++layer)
        visitLayer(layer);

    flushCamera();
    endClipping();
    worker_.queueObjectTask([&worker = worker_] { worker.setPreviousObjectImage(nullptr); });
}

void RenderWorkerBase::RenderSection::visitLayer(int32_t layer) {
    const Edit::LayerSlot& slot = request_.scene.getLayer(layer);
    if (slot.layer && slot.layer->hide)
        return;
    // The time control's range ends before the lookup, so that the layer's object is found at the
    // requested frame.
    if (timeActive_ && timeLastLayer_ < layer)
        restoreTime();
    const std::shared_ptr<Edit::Object>& object = slot.findObject(context_.frame);
    if (!object || !takesPart(*object))
        return;
    context_.layer = layer;
    closeRanges(layer);
    switch (object->effects.front()->kind()) {
    case Effect::kKindControl:
        dispatchControl(object);
        break;
    case Effect::kKindInput:
        dispatchInput(object);
        break;
    default:
        break;
    }
}

void RenderWorkerBase::RenderSection::closeRanges(int32_t layer) {
    std::erase_if(groups_, [layer](const GroupEntry& entry) { return entry.lastLayer < layer; });
    context_.view.group = groups_.empty() ? nullptr : groups_.back().object;
    if (context_.view.camera && rangeEnd(*context_.view.camera) < layer)
        flushCamera();
    if (clip_ && clip_->lastLayer != 0 && clip_->lastLayer < layer)
        endClipping();
}

void RenderWorkerBase::RenderSection::restoreTime() {
    context_.frame = request_.frame;
    context_.time = request_.frame;
    timeActive_ = false;
}

void RenderWorkerBase::RenderSection::limitClipping(int32_t lastLayer) {
    if (clip_ && clip_->lastLayer == 0)
        clip_->lastLayer = lastLayer;
}

void RenderWorkerBase::RenderSection::dispatchControl(const std::shared_ptr<Edit::Object>& object) {
    limitClipping(governedEnd(*object));
    Effect::EffectBase& control = *object->effects.front();
    if (isKey(control, GroupControlKey)) {
        if (auto* group = dynamic_cast<GroupSource*>(&control))
            group->setEnclosingGroupLayer(context_.view.group ? context_.view.group->layer : -1);
        queueControl(context_, object);
        context_.view.group = object;
        groups_.push_back({object, rangeEnd(*object)});
        return;
    }
    if (isKey(control, CameraControlKey)) {
        flushCamera();
        queueControl(context_, object);
        context_.view.camera = object;
        return;
    }
    if (isKey(control, TimeControlKey)) {
        if (timeActive_)
            restoreTime();
        // Rewrites the section's frame and time for the layers it governs; nothing is drawn for it.
        context_.setObject(object);
        control.preInputVideo(context_);
        timeActive_ = true;
        timeLastLayer_ = governedEnd(*object);
        return;
    }
    // The other controls read the frame drawn so far: in a camera's range the layers below them are drawn
    // first, and the layers above them go on in a new batch.
    if (context_.view.camera)
        drawCameraBatch(true);
    queueControl(context_, object);
}

void RenderWorkerBase::RenderSection::dispatchInput(const std::shared_ptr<Edit::Object>& object) {
    if (object->effects.size() < 2 || !isVideoMedia(object->effects[1]->media()))
        return;
    if (object->clipping) {
        if (!clip_)
            startClipping();
        RenderObject masked = context_;
        masked.view.frame = &clip_->mask;
        queueObject(std::move(masked), object, clip_);
        context_.firstClipping = false;
        return;
    }
    limitClipping(object->layer);
    if (context_.view.camera) {
        batch_.push_back({context_, object, UnsortedDepth});
        return;
    }
    queueObject(context_, object);
}

void RenderWorkerBase::RenderSection::queueControl(RenderObject context,
                                                   const std::shared_ptr<Edit::Object>& object) {
    context.layer = object->layer;
    context.setObject(object);
    object->effects.front()->preInputVideo(context);
    worker_.queueObjectTask([&worker = worker_, context]() mutable {
        guarded(worker, context, [&] { runControl(worker, context); });
    });
}

void RenderWorkerBase::RenderSection::queueObject(RenderObject context,
                                                  const std::shared_ptr<Edit::Object>& object,
                                                  std::shared_ptr<const void> keepAlive) {
    context.setObject(object);
    createObjectList(context, Effect::kMediaVideo);
    context.addGroupObjects();
    context.prepareInput();
    worker_.queueObjectTask([&worker = worker_, context, keepAlive]() mutable {
        guarded(worker, context, [&] { drawObject(worker, context); });
    });
}

void RenderWorkerBase::RenderSection::createObjectList(RenderObject& context, uint8_t media) {
    auto list = std::make_shared<std::vector<std::shared_ptr<Edit::Object>>>();
    list->push_back(context.object);
    const Edit::Scene& scene = *context.scene;
    for (int32_t layer = context.layer + 1; layer <= scene.lastUsedLayer; ++layer) {
        const std::shared_ptr<Edit::Object>& found = scene.findActiveObject(layer, context.frame, media);
        if (!found)
            continue;
        if (found->effects.front()->kind() != Effect::kKindFilter)
            break;
        list->push_back(found);
    }
    context.objectList = std::move(list);
}

void RenderWorkerBase::RenderSection::flushCamera() {
    if (!context_.view.camera)
        return;
    drawCameraBatch(false);
}

void RenderWorkerBase::RenderSection::drawCameraBatch(bool cameraGoesOn) {
    std::vector<CameraItem> solid, flat;
    for (CameraItem& item : batch_)
        (drawsIn3D(*item.object) ? solid : flat).push_back(std::move(item));
    batch_.clear();
    for (CameraItem& item : solid) {
        item.context.setObject(item.object);
        const OutputView view = item.object->effects[1]->getOutputView(item.context);
        const auto p = RenderObject::getTransformMatrix(view).transform({0, 0, 0, 1});
        item.depth = p[2] > 0 ? p[2] / p[3] : p[2];
        if (view.alpha < 1.0f || view.blend != 0)
            item.depth -= TranslucentDepthShift;
    }
    std::stable_sort(solid.begin(), solid.end(),
                     [](const CameraItem& a, const CameraItem& b) { return a.depth > b.depth; });
    for (CameraItem& item : solid)
        queueObject(std::move(item.context), item.object);
    if (cameraGoesOn) {
        if (!solid.empty())
            queueSettle();
    } else {
        // The camera's second call, with itself as the camera: after its 3D objects, before its flat ones.
        queueControl(context_, context_.view.camera);
        context_.view.camera.reset();
        context_.firstCamera = false;
    }
    for (CameraItem& item : flat) {
        item.context.view.camera.reset();
        queueObject(std::move(item.context), item.object);
    }
}

void RenderWorkerBase::RenderSection::queueSettle() {
    const std::shared_ptr<Edit::Object>& camera = context_.view.camera;
    auto* source = dynamic_cast<CameraSource*>(camera->effects.front().get());
    if (!source)
        return;
    // The task's context holds the camera's object, and with it the effect.
    RenderObject context = context_;
    context.layer = camera->layer;
    context.setObject(camera);
    worker_.queueObjectTask([&worker = worker_, source, context]() mutable {
        guarded(worker, context, [&] { source->settle(context); });
    });
}

void RenderWorkerBase::RenderSection::startClipping() {
    // Sized here like the frame: the clipping objects' pre-input steps may read their target's size.
    clip_ = std::make_shared<ClipBuffers>();
    clip_->mask.format = Media::Direct3DService::Get().maskFormat;
    clip_->mask.createTexture2D(request_.target.width, request_.target.height);
    worker_.queueObjectTask([clip = clip_, frame = &request_.target] {
        const uint32_t width = std::min(frame->width, Media::ResourceBuffer::maxSize);
        const uint32_t height = std::min(frame->height, Media::ResourceBuffer::maxSize);
        clip->snapshot = Media::ResourceBuffer::makeUnique(width, height, frame->format);
        {
            Media::Direct3DService::DrawScope scope;
            Media::Direct3DService::Get().context->copyTexture(clip->snapshot->texture, frame->texture);
        }
        clearTarget(clip->mask);
    });
}

void RenderWorkerBase::RenderSection::endClipping() {
    if (!clip_)
        return;
    const bool tint = context_.anchors && worker_.viewSettings().visibleClippingObject != 0;
    worker_.queueObjectTask(
        [clip = std::move(clip_), frame = &request_.target, tint, color = worker_.clippingObjectMask()] {
            Shader::ShaderList& shaders = *Resource::sharedShaderLists().shaderList;
            Media::Direct3DService::DrawScope scope;
            if (!clip->snapshot->shaderResourceView)
                clip->snapshot->createShaderResourceView();
            const auto& maskView = clip->mask.createShaderResourceView();
            drawFullFrame(*frame, shaders.copyTwo, {clip->snapshot->shaderResourceView, maskView},
                          MaskChooseBlend, nullptr);
            if (!tint)
                return;
            shaders.smallConstants.update(color.data());
            drawFullFrame(*frame, shaders.colorFromAlpha, {maskView}, PremultipliedOverBlend,
                          &shaders.smallConstants.buffer);
        });
    clip_.reset();
}

} // namespace Render
