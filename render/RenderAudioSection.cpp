/*
 * Walks a scene's layers once, in ascending order, and turns what sounds at one frame into tasks
 * for the audio worker's object thread. The pass keeps one running context: group controls set the
 * enclosing group in it, and a time control rewrites its frame, time and first sample for the
 * layers it governs. Controls therefore act on later layers, and each range is ended when a layer
 * beyond it is visited. Each object's task takes a copy of the context as it stood then, so later
 * changes in the pass do not reach it.
 */
#include "render/RenderAudioSection.h"

#include "core/BusyNote.h"
#include "core/EventService.h"
#include "core/Log.h"
#include "effect/EffectBase.h"
#include "effect/EffectItems.h"
#include "media/AudioBuffer.h"
#include "render/FrameSampleRange.h"
#include "render/OutputAudioEffect.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderSection.h"
#include "render/SectionRules.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <exception>
#include <string_view>

namespace Render {

namespace {

// Compared through isKey in dispatchControl; a control that matches neither key is queued as a
// plain one, without group or time handling.
constexpr std::u16string_view GroupAudioControlKey = u"グループ制御(音声)";
constexpr std::u16string_view TimeControlKey = u"時間制御(オブジェクト)";

using SectionRules::isKey;
using SectionRules::rangeEnd;

bool isAudioMedia(uint8_t media) {
    return media == Effect::kMediaAudio || media == Effect::kMediaBoth;
}

// Whether a layer's object takes part: an enabled one whose first effect deals in sound.
bool takesPart(const Edit::Object& object) {
    return SectionRules::isEnabled(object) && isAudioMedia(object.effects.front()->media());
}

// Runs a task's work; a failure is logged with the object's place and the frame goes on without it.
template <typename Work> void guarded(const RenderObject& context, Work&& work) {
    const System::BusyNote mixing(describeObject(context));
    try {
        work();
    } catch (...) {
        System::Log::error("Render::RenderAudioWorker::renderObjectTask",
                           "object task failed. layer=%d frame=%d\n%s", context.layer, context.frame,
                           Event::exceptionText(std::current_exception()).c_str());
    }
}

// The per-object sound task: input, filters, then the output effect mixes into the frame block.
void mixObject(RenderObject& context) {
    Media::AudioBufferPtr sound = context.object->effects.front()->inputAudio(context);
    // No block or an empty one means silence, so filters and output are skipped.
    if (!sound || sound->samples() == 0)
        return;
    sound = context.applyAudioFilters(std::move(sound));
    context.outputAudio(std::move(sound));
}

} // namespace

RenderAudioSection::RenderAudioSection(RenderAudioWorker& worker, const Edit::Scene& scene, int32_t frame,
                                       Media::AudioBuffer& target)
    : worker_(worker), scene_(scene), frame_(frame), target_(target) {
}

RenderAudioSection::~RenderAudioSection() {
    // Only a pass that entered the scene may leave it. A refused recursive pass would otherwise
    // remove the key of the outer pass still in progress.
    if (entered_)
        worker_.leaveScene(scene_.id);
}

void RenderAudioSection::run() {
    context_.scene = &scene_;
    context_.frame = frame_;
    context_.time = frame_;
    context_.audioTarget = &target_;
    context_.sampleRate = static_cast<uint32_t>(scene_.audioRate);
    context_.sampleStart = sampleOfFrame(scene_, frame_);
    // The count is the distance between two frame starts, so neighbouring blocks meet without gap
    // or overlap even where frames differ in length: starts 1601 and 3203 give 1602 samples.
    // Widening before the addition keeps the last int32_t frame from overflowing.
    context_.sampleCount =
        static_cast<uint32_t>(sampleOfFrame(scene_, int64_t{frame_} + 1) - context_.sampleStart);

    // Queued before the recursion check, so that a refused scene still yields a sized, silent
    // block.
    worker_.objectThread().pushTask(0, [target = &target_, count = context_.sampleCount] {
        target->allocate(count, 2);
        target->clear();
    });

    if (!worker_.enterScene(scene_.id)) {
        warnRecursiveScene(scene_.id, worker_.scenesInProgress());
        return;
    }
    entered_ = true;

    for (int32_t layer = 0; layer <= scene_.lastUsedLayer; ++layer)
        visitLayer(layer);
}

void RenderAudioSection::visitLayer(int32_t layer) {
    const Edit::LayerSlot& slot = scene_.getLayer(layer);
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
    // Ranges need not nest, so the whole list is searched: with an outer group ending at layer 4
    // and an inner one at 9, layer 5 drops the outer and keeps the inner.
    std::erase_if(groups_, [layer](const GroupEntry& entry) { return entry.lastLayer < layer; });
    context_.setAudioGroup(groups_.empty() ? nullptr : groups_.back().object);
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

void RenderAudioSection::restoreTime() {
    context_.frame = frame_;
    context_.time = frame_;
    context_.sampleStart = sampleOfFrame(scene_, frame_);
    timeActive_ = false;
}

void RenderAudioSection::dispatchControl(const std::shared_ptr<Edit::Object>& object) {
    Effect::EffectBase& control = *object->effects.front();
    if (isKey(control, GroupAudioControlKey)) {
        // Done while the context still names the outer group, so the control learns its parent and
        // not itself; -1 means there is none. The queued copy below depends on the same order.
        if (auto* group = dynamic_cast<Effect::AudioGainSource*>(&control))
            group->setEnclosingGroupLayer(context_.audioGroup ? context_.audioGroup->layer : -1);
        queueControl(context_, object);
        context_.setAudioGroup(object);
        groups_.push_back({object, rangeEnd(*object)});
        return;
    }
    if (isKey(control, TimeControlKey)) {
        // Time controls do not stack: a second one starts from the requested frame, not from the
        // time the first one set.
        if (timeActive_)
            restoreTime();
        // Rewrites the section's frame, time and first sample for the layers it governs.
        setObject(context_, object);
        // Called on the running context itself, unlike in queueControl, because its changes must
        // last for the following layers.
        control.preInputAudio(context_);
        timeActive_ = true;
        timeLastLayer_ = rangeEnd(*object);
        return;
    }
    queueControl(context_, object);
}

void RenderAudioSection::dispatchInput(const std::shared_ptr<Edit::Object>& object) {
    // The input needs a sound effect after it. The size test comes first to keep index 1 in range.
    if (object->effects.size() < 2 || !isAudioMedia(object->effects[1]->media()))
        return;
    queueObject(context_, object);
}

void RenderAudioSection::setObject(RenderObject& context, const std::shared_ptr<Edit::Object>& object) const {
    context.setObject(object);
    // Offset of the block from the object's start, in samples: a first sample of 48000 and a start
    // at 16000 give 32000. It follows a time control, since sampleStart may have been rewritten.
    context.samplePosition = context.sampleStart - sampleOfFrame(scene_, object->start);
}

void RenderAudioSection::queueControl(RenderObject context, const std::shared_ptr<Edit::Object>& object) {
    setObject(context, object);
    // Runs now, on the pass's thread, before the task copies the context; controlAudio follows
    // later on the object thread, ahead of the tasks of later layers.
    object->effects.front()->preInputAudio(context);
    worker_.objectThread().pushTask(0, [context]() mutable {
        guarded(context, [&] { context.object->effects.front()->controlAudio(context); });
    });
}

void RenderAudioSection::queueObject(RenderObject context, const std::shared_ptr<Edit::Object>& object) {
    setObject(context, object);
    // These steps fill the context before the lambda copies it; anything set after the capture
    // would not reach the task.
    RenderWorkerBase::RenderSection::createObjectList(context, Effect::kMediaAudio);
    context.addAudioGroupObjects();
    context.prepareAudioInput();
    worker_.objectThread().pushTask(0,
                                    [context]() mutable { guarded(context, [&] { mixObject(context); }); });
}

} // namespace Render
