#pragma once

#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

#include <array>

namespace Render {
struct RenderObject;
}

namespace Effect {

// The camera's target layer ("目標レイヤー"): a number item of layer numbers counted from 1 (0 names
// none), one per section boundary, that also gives the point the camera aims at. Changed on the UI thread
// under the exclusive edit lock; getTargetPoint writes the private point items, so one item's calls must
// not overlap (the camera control calls it from the render of its own object).
class EffectItemLayerObject : public EffectItemNumber {
public:
    EffectItemLayerObject(ItemList& list, double defaultValue, double minimum, double maximum, double step);
    EffectItemLayerObject(const EffectItemLayerObject&) = delete;
    EffectItemLayerObject& operator=(const EffectItemLayerObject&) = delete;

    // Where the objects named per boundary are now, run through the item's own movement.
    std::array<float, 3> getTargetPoint(const Render::RenderObject& render);

private:
    ItemList pointItems; // never the effect's list: the points are not saved, shown or scripted
    EffectItemNumber pointX{pointItems, u"X", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumber pointY{pointItems, u"Y", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumber pointZ{pointItems, u"Z", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumberGroup pointGroup{pointItems, u"Group", {&pointX, &pointY, &pointZ}};
};

} // namespace Effect
