/*
 * Runs the effects of a timeline object, and of the group objects around it, over a picture or a
 * sound and hands the result to the output effect. Most runners go through `forEachEffect`, which
 * walks `objectList` in order, makes each object current with `ObjectSwitch` and calls the enabled
 * effects that a predicate selects. `object`, `objectFrames` and `section` are therefore rewritten
 * during a walk and put back after it. The object that draws stands first in the list; group
 * objects are appended behind it, and must be there before the filters run to take part. The
 * matrix functions depend on the view passed in, not on this state.
 */
#include "render/RenderObject.h"

#include "core/BusyNote.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/RenderMath.h"
#include "media/RenderBuffer.h"
#include "render/ControlSources.h"
#include "render/OutputAudioEffect.h"
#include "render/OutputShaderEffect.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <cassert>
#include <optional>
#include <string_view>
#include <utility>

namespace Render {

using Effect::EffectBase;
using Effect::Matrix;

namespace {

// A filter may write its picture in place by any means: the picture is no longer known to be one colour.
Media::RenderBufferPtr filterOnce(EffectBase& effect, RenderObject& render, Media::RenderBufferPtr image) {
    // Done before the call, because the picture is moved into the filter and another one may come
    // back.
    image->dropOneColour();
    image = effect.filterVideo(render, std::move(image));
    // One mark for each filter that returns, so a long chain shows progress between its filters; a
    // filter that throws leaves none.
    System::markProgress();
    return image;
}

// Compared with the `name()` of an object's first effect, not with its display name, to recognise
// the group controls while walking outwards.
constexpr std::u16string_view kGroupControlKey = u"グループ制御";
constexpr std::u16string_view kGroupAudioControlKey = u"グループ制御(音声)";

// Makes another object current for the calls of one object's effects and puts the previous one back
// afterwards, also when an effect throws.
class ObjectSwitch {
public:
    // Does nothing when `next` is already current, so `section` keeps its present value instead of
    // being computed again.
    ObjectSwitch(RenderObject& render, const std::shared_ptr<Edit::Object>& next) : render_(render) {
        if (render.object == next)
            return;
        // Saved before `setObject` overwrites it. It may be null, which is why `switched_` and not
        // this pointer records that a switch took place.
        previous_ = render.object;
        render.setObject(next);
        switched_ = true;
    }
    ~ObjectSwitch() {
        if (!switched_)
            return;
        // Going back through `setObject` computes `section` afresh from the `frame` and `time`
        // that hold now; it does not restore a saved copy.
        if (previous_) {
            render_.setObject(std::move(previous_));
            return;
        }
        // `setObject` demands an object, so the state of having none is put back field by field.
        render_.object.reset();
        render_.objectFrames = {};
        render_.section = {};
    }
    ObjectSwitch(const ObjectSwitch&) = delete;
    ObjectSwitch& operator=(const ObjectSwitch&) = delete;

private:
    RenderObject& render_;
    std::shared_ptr<Edit::Object> previous_;
    bool switched_ = false;
};

bool isVideo(const EffectBase& effect) {
    return effect.media() == Effect::kMediaVideo || effect.media() == Effect::kMediaBoth;
}

bool isFilter(const EffectBase& effect) {
    return effect.kind() == Effect::kKindFilter;
}

bool isVideoFilter(const EffectBase& effect) {
    return isFilter(effect) && isVideo(effect);
}

bool isAudio(const EffectBase& effect) {
    return effect.media() == Effect::kMediaAudio || effect.media() == Effect::kMediaBoth;
}

bool isAudioFilter(const EffectBase& effect) {
    return isFilter(effect) && isAudio(effect);
}

// Camera and light filters have a media value of their own, so `isVideoFilter` does not select
// them and the picture runners pass them over.
bool isLightFilter(const EffectBase& effect) {
    return isFilter(effect) && effect.media() == Effect::kMediaCameraLight;
}

// Looks at the kind and not at the media: the picture and the sound preparation both reach audio
// and video effects alike.
bool isPreparedEffect(const EffectBase& effect) {
    return effect.kind() == Effect::kKindInput || effect.kind() == Effect::kKindFilter;
}

bool startsWithControl(const Edit::Object* object) {
    return object && !object->effects.empty() && object->effects.front()->kind() == Effect::kKindControl;
}

bool isGroupControl(const Edit::Object& object) {
    return !object.effects.empty() && object.effects.front()->name() == kGroupControlKey;
}

bool isGroupAudioControl(const Edit::Object& object) {
    return !object.effects.empty() && object.effects.front()->name() == kGroupAudioControlKey;
}

// The group must have at least one effect. The result points into that effect, so it is good only
// while the group keeps it; null means the first effect is no gain source.
const Effect::AudioGainSource* gainSourceOf(const Edit::Object& group) {
    return dynamic_cast<const Effect::AudioGainSource*>(group.effects.front().get());
}

// -1 means that no group encloses this one, or that the first effect is not a group source; either
// ends the walk outwards.
int32_t enclosingGroupLayer(const Edit::Object& group) {
    const auto* source = dynamic_cast<const GroupSource*>(group.effects.front().get());
    return source ? source->enclosingGroupLayer() : -1;
}

// Calls `call` on every enabled effect of the object list that `which` selects, with the effect's
// object current. The list is held for the walk, so an effect may replace `objectList` meanwhile.
template <typename Which, typename Call> void forEachEffect(RenderObject& render, Which which, Call call) {
    // This copy of the pointer keeps the objects alive for the walk. It shares the list itself, so
    // it guards against a replaced pointer, not against a list that is changed in place.
    const Edit::ObjectListPtr list = render.objectList;
    if (!list)
        return;
    for (const std::shared_ptr<Edit::Object>& owner : *list) {
        ObjectSwitch current(render, owner);
        for (const std::shared_ptr<EffectBase>& effect : owner->effects) {
            // `disabled` is read just before the call, so a change made by an earlier effect of
            // the same walk counts.
            if (!effect->disabled && which(*effect))
                call(*effect);
        }
    }
}

// The object that draws: the first of the list, whose second effect is the output.
const std::shared_ptr<Edit::Object>* outputOwner(const RenderObject& render) {
    // The result points at the list's own element, so it must not outlive the list or a change to
    // its front.
    if (!render.objectList || render.objectList->empty())
        return nullptr;
    const std::shared_ptr<Edit::Object>& owner = render.objectList->front();
    assert(owner->effects.size() >= 2);
    return &owner;
}

// The output effect of the object that draws, unless it is switched off.
EffectBase* enabledOutput(const std::shared_ptr<Edit::Object>* owner) {
    if (!owner)
        return nullptr;
    // Index 1 relies on the size check in `outputOwner`: the first effect is the input, the second
    // the output.
    EffectBase* effect = (*owner)->effects[1].get();
    return effect->disabled ? nullptr : effect;
}

// Only the default camera reads the size, and every view the section hands out has its frame.
std::pair<float, float> targetSize(const OutputView& view) {
    if (!view.frame)
        return {0.0f, 0.0f};
    return {static_cast<float>(view.frame->width), static_cast<float>(view.frame->height)};
}

using Vector3 = std::array<float, 3>;

} // namespace

void RenderObject::copyFrameInfo(const Edit::ObjectFrame& head) {
    // Assigns the base part alone; the view, anchors, gains and the other members of the render
    // context stay as they are.
    static_cast<Edit::ObjectFrame&>(*this) = head;
}

// Set `frame` and `time` first, since the section is computed from them. The frames are read
// through `object`, because `next` is empty after the move.
void RenderObject::setObject(std::shared_ptr<Edit::Object> next) {
    assert(next);
    object = std::move(next);
    objectFrames = object->frames();
    Effect::getSectionPosition(section, objectFrames, frame, time);
}

// The parameter hides the member `object`; being static, this answers for any object without
// making it current.
int32_t RenderObject::getSectionPosition(Effect::SectionPosition& out, const Edit::Object& object,
                                         int32_t frame, double time) {
    return Effect::getSectionPosition(out, object.frames(), frame, time);
}

// Appends the groups from the innermost outwards, so their filters run after the object's own. The
// drawing object must already be in the list, or a group would take the front place that
// `outputOwner` reads.
void RenderObject::addGroupObjects() {
    if (!view.group)
        return;
    assert(scene && objectList);
    // A group with nothing but its control has no filters to add, yet the walk still goes on
    // through it to the groups outside.
    if (view.group->effects.size() > 1)
        objectList->push_back(view.group);
    int32_t visited = view.group->layer;
    int32_t next = enclosingGroupLayer(*view.group);
    // Layers must fall at each step, which guarantees an end even if a control names its own layer
    // or a later one. From a group on layer 6 enclosed by layer 3, `next` is 3 and 3 < 6 goes on;
    // if layer 3 then names 3 again, 3 < 3 stops.
    while (next != -1 && next < visited) {
        const Edit::ObjectHandle& outer = scene->findActiveObject(next, frame, Effect::kMediaVideo);
        // A gap at this frame, or an object that is no group control, ends the chain; groups
        // further out are not searched for.
        if (!outer || !isGroupControl(*outer))
            return;
        if (outer->effects.size() > 1)
            objectList->push_back(outer);
        visited = next;
        next = enclosingGroupLayer(*outer);
    }
}

// Sets both members together, because `groupAudio` points into the first effect of `audioGroup`
// and is kept valid by it. Null clears both.
void RenderObject::setAudioGroup(std::shared_ptr<Edit::Object> group) {
    audioGroup = std::move(group);
    groupAudio = audioGroup ? gainSourceOf(*audioGroup) : nullptr;
}

// The same walk as `addGroupObjects`, over audio objects and the audio group control, with the
// same falling layers to make it end.
void RenderObject::addAudioGroupObjects() {
    if (!audioGroup)
        return;
    assert(scene && objectList);
    if (audioGroup->effects.size() > 1)
        objectList->push_back(audioGroup);
    int32_t visited = audioGroup->layer;
    const Effect::AudioGainSource* source = gainSourceOf(*audioGroup);
    int32_t next = source ? source->enclosingGroupLayer() : -1;
    while (next != -1 && next < visited) {
        const Edit::ObjectHandle& outer = scene->findActiveObject(next, frame, Effect::kMediaAudio);
        if (!outer || !isGroupAudioControl(*outer))
            return;
        if (outer->effects.size() > 1)
            objectList->push_back(outer);
        visited = next;
        source = gainSourceOf(*outer);
        next = source ? source->enclosingGroupLayer() : -1;
    }
}

void RenderObject::prepareAudioInput() {
    forEachEffect(*this, isPreparedEffect, [this](EffectBase& effect) { effect.preInputAudio(*this); });
}

Media::AudioBufferPtr RenderObject::applyAudioFilters(Media::AudioBufferPtr sound) {
    forEachEffect(*this, isAudioFilter, [this, &sound](EffectBase& effect) {
        // The walk itself runs to the end; once the sound is null or empty this test skips the
        // remaining filters, and that sound is what the caller gets.
        if (sound && sound->samples() > 0)
            sound = effect.filterAudio(*this, std::move(sound));
    });
    return sound;
}

void RenderObject::outputAudio(Media::AudioBufferPtr sound) {
    if (!sound || sound->samples() == 0)
        return;
    const std::shared_ptr<Edit::Object>* owner = outputOwner(*this);
    EffectBase* effect = enabledOutput(owner);
    if (!effect)
        return;
    // Checked this late because a context without a mix block is acceptable as long as there is no
    // sound or no enabled output.
    assert(audioTarget);
    ObjectSwitch current(*this, *owner);
    effect->outputAudio(*this, *audioTarget, std::move(sound));
}

void RenderObject::prepareInput() {
    forEachEffect(*this, isPreparedEffect, [this](EffectBase& effect) { effect.preInputVideo(*this); });
}

Media::RenderBufferPtr RenderObject::applyFilters(Media::RenderBufferPtr image) {
    forEachEffect(*this, isVideoFilter, [this, &image](EffectBase& effect) {
        // A filter may return no picture; the later ones are then skipped and null is returned.
        if (image)
            image = filterOnce(effect, *this, std::move(image));
    });
    return image;
}

Media::RenderBufferPtr RenderObject::applyFilters(Media::RenderBufferPtr image, const EffectBase& startAfter,
                                                  RenderObject* parent) {
    // The piece's anchors would repeat those of the filter that made it.
    struct AnchorsOff {
        // Takes the anchor list away for the length of the call; the destructor puts it back also
        // when a filter throws.
        explicit AnchorsOff(Anchor::AnchorList*& slot) : slot(slot), saved(std::exchange(slot, nullptr)) {}
        ~AnchorsOff() { slot = saved; }
        Anchor::AnchorList*& slot;
        Anchor::AnchorList* const saved;
    } anchorsOff(anchors);
    bool passed = false;
    forEachEffect(*this, isVideoFilter, [&](EffectBase& effect) {
        if (!passed) {
            // Matched by address, so `startAfter` must be the very instance in the list. With
            // filters A, B, C and `startAfter` B, A and B are skipped and C runs. If it is
            // disabled or not in the list, no filter runs and the picture comes back unchanged.
            passed = &effect == &startAfter;
            return;
        }
        if (image)
            image = filterOnce(effect, *this, std::move(image));
    });
    // Only a true value is passed up, so a piece that drew nothing does not undo what an earlier
    // piece reported.
    if (parent && drawn)
        parent->drawn = true;
    return image;
}

void RenderObject::output(Media::RenderBuffer* image) {
    // A null picture is still worth drawing when a vertex list is set, as that replaces the quad.
    if (!image && !vertexList)
        return;
    // An object that begins with a control has no output effect in second place, so leave before
    // `outputOwner` is used.
    if (startsWithControl(object.get()))
        return;
    const std::shared_ptr<Edit::Object>* owner = outputOwner(*this);
    EffectBase* effect = enabledOutput(owner);
    if (!effect)
        return;
    assert(view.frame);
    ObjectSwitch current(*this, *owner);
    effect->outputVideo(*this, *view.frame, image);
}

OutputView RenderObject::getOutputView() {
    if (startsWithControl(object.get()))
        return object->effects.front()->getOutputView(*this);
    // The filter objects over a control object that filters the frame have no output of their own: the
    // control places them.
    if (objectList && !objectList->empty() && startsWithControl(objectList->front().get())) {
        // After the switch `object` is the control object, so the next line asks its first effect;
        // the filter object becomes current again on return.
        ObjectSwitch current(*this, objectList->front());
        return object->effects.front()->getOutputView(*this);
    }
    const std::shared_ptr<Edit::Object>* owner = outputOwner(*this);
    EffectBase* effect = enabledOutput(owner);
    // Without an enabled output nothing adds to the placement, so the view is returned as the
    // filters left it.
    if (!effect)
        return view;
    ObjectSwitch current(*this, *owner);
    return effect->getOutputView(*this);
}

void RenderObject::drawFilterAnchors(int32_t width, int32_t height) {
    if (!anchors)
        return;
    forEachEffect(*this, isVideoFilter, [&](EffectBase& effect) { effect.drawAnchor(*this, width, height); });
}

void RenderObject::drawOutputAnchors(int32_t width, int32_t height) {
    if (!anchors || startsWithControl(object.get()))
        return;
    const std::shared_ptr<Edit::Object>* owner = outputOwner(*this);
    EffectBase* effect = enabledOutput(owner);
    if (!effect)
        return;
    ObjectSwitch current(*this, *owner);
    effect->drawAnchor(*this, width, height);
}

// Reaches filters of all media, sound and camera light included, unlike `applyFilters`.
void RenderObject::controlFilters() {
    forEachEffect(*this, isFilter, [this](EffectBase& effect) { effect.controlVideo(*this); });
}

void RenderObject::drawLightAnchors(int32_t width, int32_t height) {
    if (!anchors)
        return;
    forEachEffect(*this, isLightFilter, [&](EffectBase& effect) { effect.drawAnchor(*this, width, height); });
}

Matrix RenderObject::getObjectMatrix(const OutputView& view) {
    // The `Render::` prefix selects the free function; the bare name would find this static member
    // and call itself without end.
    return Render::getObjectMatrix(view);
}

// Works on a copy with position and centre set to zero, so a direction can be turned without being
// moved; the view's other values still act.
Matrix RenderObject::getRotationMatrix(const OutputView& view) {
    OutputView turned = view;
    turned.x = turned.y = turned.z = 0.0f;
    turned.centerX = turned.centerY = turned.centerZ = 0.0f;
    return Render::getObjectMatrix(turned);
}

Matrix RenderObject::getViewMatrix(const OutputView& view) {
    // The `FoundControls` temporary lives until the whole expression ends, so whatever `view()`
    // refers to in it lasts through the call.
    return Render::getViewMatrix(view, FoundControls(view).view());
}

Matrix RenderObject::getViewProjection(const OutputView& view) {
    const auto [width, height] = targetSize(view);
    return Render::getViewProjection(view, FoundControls(view).view(), width, height);
}

Matrix RenderObject::makeDefaultCamera(const OutputView& view, float width, float height) {
    return Render::makeDefaultCamera(view, width, height);
}

Matrix RenderObject::getTransformMatrix(const OutputView& view) {
    const FoundControls found(view);
    const auto [width, height] = targetSize(view);
    // View before projection, as row vectors are multiplied from the left. One `found` serves both
    // factors, so they rest on the same controls.
    return Render::getViewMatrix(view, found.view()) *
           Render::getViewProjection(view, found.view(), width, height);
}

Matrix RenderObject::getCameraMatrix(const OutputView& view) {
    const auto [width, height] = targetSize(view);
    return Render::getPositionSpaceMatrix(view, FoundControls(view).view(), width, height);
}

// Looks from the target point plus `offset` back at the target, with a parallel projection. The
// view must have a camera control, `size` and `depth` must not be zero, and a zero `offset` would
// leave no direction to look in.
Matrix RenderObject::getLightMatrix(const OutputView& view, const std::array<float, 3>& offset, float size,
                                    float depth) {
    const CameraSource* camera = findCamera(view);
    assert(camera);
    const Vector3 target = camera->targetPoint(view);
    const Vector3 eye{target[0] + offset[0], target[1] + offset[1], target[2] + offset[2]};
    const Vector3 direction{-offset[0], -offset[1], -offset[2]};
    Matrix projection;
    // Maps a square of side `size` to -1..1 with Y flipped: for size 1000, x = 500 gives 1 and y =
    // 500 gives -1.
    projection.m[0] = {2.0f / size, 0.0f, 0.0f, 0.0f};
    projection.m[1] = {0.0f, -2.0f / size, 0.0f, 0.0f};
    projection.m[2] = {0.0f, 0.0f, 1.0f / depth, 0.0f};
    // The half shift puts the eye in the middle of the depth range: for depth 4000, z = -2000
    // gives 0, z = 0 gives 0.5 and z = 2000 gives 1. Points behind the eye thus stay in range.
    projection.m[3] = {0.0f, 0.0f, 0.5f, 1.0f};
    return Effect::lookToMatrix(eye, direction, {0.0f, 1.0f, 0.0f}) * projection;
}

CameraSource* RenderObject::findCamera(const OutputView& view) {
    if (!view.camera || view.camera->effects.empty())
        return nullptr;
    // Null also when the first effect is of another type. The pointer is borrowed from the view's
    // object and must not outlive it.
    return dynamic_cast<CameraSource*>(view.camera->effects.front().get());
}

GroupSource* RenderObject::findGroup(const OutputView& view) {
    if (!view.group || view.group->effects.empty())
        return nullptr;
    return dynamic_cast<GroupSource*>(view.group->effects.front().get());
}

std::u16string describeObject(const RenderObject& context) {
    const Edit::Object* object = context.object.get();
    // Without an object or effects there is just the context's layer to name: layer 4 gives
    // "Layer5". Layers are shown from one, while the start and end frames below are shown as
    // stored.
    if (!object || object->effects.empty())
        return System::String::format(u"Layer%d", int(context.layer + 1));
    return System::String::format(u"Layer%d [%d-%d] : %s", int(object->layer + 1), int(object->start),
                                  int(object->end), object->effects.front()->getDisplayName().c_str());
}

} // namespace Render
