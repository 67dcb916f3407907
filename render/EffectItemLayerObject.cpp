/*
 * Works out the point a camera aims at from layer numbers stored one per section boundary. For
 * each boundary, getTargetPoint finds the object on the named layer, asks its second effect for
 * its position and writes the coordinates into three private number items. Those items borrow this
 * item's movement settings, so evaluating them at the render's time moves the point between
 * targets as the item's own movement dictates. They are rewritten on each call.
 */
#include "render/EffectItemLayerObject.h"

#include "effect/EffectBase.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <cmath>

namespace Effect {
namespace {

// The object the camera aims at for one stored layer number, or an empty handle when the target is missing.
const Edit::ObjectHandle& findTarget(const Edit::Scene& scene, int32_t layerIndex, int32_t frame) {
    // A stored layer of 0 arrives here as -1 and so finds no target.
    if (layerIndex < 0 || layerIndex > scene.lastUsedLayer)
        return Edit::Object::empty();
    const Edit::ObjectHandle& object = scene.findActiveObject(layerIndex, frame, 0);
    // getTargetPoint reads effects[1], so an object with fewer than two effects cannot be a
    // target.
    if (!object || object->effects.size() < 2)
        return Edit::Object::empty();
    const EffectBase& first = *object->effects.front();
    if ((first.media() != kMediaVideo && first.media() != kMediaBoth) || first.kind() != kKindInput)
        return Edit::Object::empty();
    return object;
}

// Number items hold integers in units of 1/scale: with a scale of 100, 12.34 is stored as 1234.
int32_t toPointUnits(float value, int32_t scale) {
    return static_cast<int32_t>(std::lround(double(value) * scale));
}

} // namespace

EffectItemLayerObject::EffectItemLayerObject(ItemList& list, double defaultValue, double minimum,
                                             double maximum, double step)
    : EffectItemNumber(list, u"目標レイヤー", defaultValue, minimum, maximum, step) {
    pointGroup.grouped = true;
    for (EffectItemNumber* point : {&pointX, &pointY, &pointZ})
        point->group = &pointGroup;
}

std::array<float, 3> EffectItemLayerObject::getTargetPoint(const Render::RenderObject& render) {
    EffectItemNumber* points[] = {&pointX, &pointY, &pointZ};
    for (EffectItemNumber* point : points) {
        point->values.resize(values.size(), 0);
        point->movement = movement;
        point->timeCurve = timeCurve;
        point->movementParams = movementParams;
        point->flags = flags;
    }
    Render::RenderObject work = render;
    // The copy keeps the frame and time but starts from a neutral view, so that the calling
    // object's own position, rotation and scale do not mix into the target's.
    work.view.x = work.view.y = work.view.z = 0.0f;
    work.view.rotationX = work.view.rotationY = work.view.rotationZ = 0.0f;
    work.view.scaleX = work.view.scaleY = work.view.scaleZ = 1.0f;
    work.view.centerX = work.view.centerY = work.view.centerZ = 0.0f;
    work.view.alpha = 1.0f;
    const Edit::Object* current = nullptr;
    for (size_t i = 0; i < values.size(); ++i) {
        const int32_t layer = values[i] / scale;
        const Edit::ObjectHandle& target =
            render.scene ? findTarget(*render.scene, layer - 1, render.frame) : Edit::Object::empty();
        // A boundary without a target counts as the origin, so the movement still has a value
        // there.
        if (!target) {
            for (EffectItemNumber* point : points)
                point->values[i] = 0;
            continue;
        }
        // Neighbouring boundaries often name the same object; its frames and section position are
        // then reused.
        if (target.get() != current) {
            current = target.get();
            work.object = target;
            work.objectFrames = target->frames();
            getSectionPosition(work.section, work.objectFrames, render.frame, render.time);
        }
        const OutputView view = target->effects[1]->getOutputView(work);
        pointX.values[i] = toPointUnits(view.x, pointX.scale);
        pointY.values[i] = toPointUnits(view.y, pointY.scale);
        pointZ.values[i] = toPointUnits(view.z, pointZ.scale);
    }
    return {static_cast<float>(pointX.getValue(render)), static_cast<float>(pointY.getValue(render)),
            static_cast<float>(pointZ.getValue(render))};
}

} // namespace Effect
