/*
 * Turns layer numbers into a point in space for the camera to aim at. For each stored value it
 * finds the object on that layer at the current frame, takes the position from the object's output
 * view, and writes it to three point items. These borrow the movement settings of the layer item,
 * so the movement runs between positions and not between layer numbers. The point items are
 * rewritten on every call.
 */
#include "timeline/EffectItemLayerObject.h"

#include "effect/EffectBase.h"
#include "effect/RenderObject.h"
#include "timeline/Scene.h"

#include <cmath>

namespace Effect {
namespace {

// The object the camera aims at for one stored layer number, or null when the target is missing.
const Edit::Object* findTarget(const Edit::Scene& scene, int32_t layerIndex, int32_t frame) {
    if (layerIndex < 0 || layerIndex > scene.lastUsedLayer)
        return nullptr;
    const Edit::LayerSlot& slot = scene.getLayer(layerIndex);
    if (slot.layer->hide)
        return nullptr;
    const Edit::ObjectHandle& object = slot.findObject(frame);
    // The caller reads effects[1], so an object with fewer than two effects cannot be a target.
    if (!object || object->effects.size() < 2)
        return nullptr;
    const EffectBase& first = *object->effects.front();
    if (first.kind() == kKindFilter) {
        bool anyEnabled = false;
        for (const auto& effect : object->effects)
            anyEnabled = anyEnabled || !effect->disabled;
        if (!anyEnabled)
            return nullptr;
    } else if (first.disabled) {
        return nullptr;
    }
    if ((first.media() != kMediaVideo && first.media() != kMediaBoth) || first.kind() != kKindInput)
        return nullptr;
    return object.get();
}

// Rounds to the nearest unit instead of cutting off: at a scale of 100, 1.239 becomes 124.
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
        // One point value for each stored layer value, so that the sections of both line up.
        point->values.resize(values.size(), 0);
        point->movement = movement;
        point->timeCurve = timeCurve;
        point->movementParams = movementParams;
        point->flags = flags;
    }
    Render::RenderObject work = render;
    // A neutral view in the copy keeps the caller's own position, rotation and zoom out of the
    // target's view.
    work.view.x = work.view.y = work.view.z = 0.0f;
    work.view.rotationX = work.view.rotationY = work.view.rotationZ = 0.0f;
    work.view.scaleX = work.view.scaleY = work.view.scaleZ = 1.0f;
    work.view.centerX = work.view.centerY = work.view.centerZ = 0.0f;
    work.view.alpha = 1.0f;
    const Edit::Object* current = nullptr;
    for (size_t i = 0; i < values.size(); ++i) {
        // Layers are numbered from 1 and indexed from 0: at a scale of 100, a stored 300 is layer
        // 3, index 2. A stored 0 gives index -1 and so no target.
        const int32_t layer = values[i] / scale;
        const Edit::Object* target =
            render.scene ? findTarget(*render.scene, layer - 1, render.frame) : nullptr;
        if (!target) {
            // Without a target this value aims at the origin; the other values keep their own
            // targets.
            for (EffectItemNumber* point : points)
                point->values[i] = 0;
            continue;
        }
        // Set up again only when the target changes: layers 3, 3, 5 with an object on each need
        // two set-ups, not three.
        if (target != current) {
            current = target;
            work.object = render.scene->getLayer(layer - 1).findObject(render.frame);
            work.objectFrames = target->frames();
            getSectionPosition(work.section, work.objectFrames, render.frame, render.time);
        }
        const OutputView view = target->effects[1]->getOutputView(work);
        pointX.values[i] = toPointUnits(view.x, pointX.scale);
        pointY.values[i] = toPointUnits(view.y, pointY.scale);
        pointZ.values[i] = toPointUnits(view.z, pointZ.scale);
    }
    // Evaluated with the caller's render, not the copy, whose section now belongs to a target.
    return {static_cast<float>(pointX.getValue(render)), static_cast<float>(pointY.getValue(render)),
            static_cast<float>(pointZ.getValue(render))};
}

} // namespace Effect
