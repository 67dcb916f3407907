#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "render/MoveEffect.h"

// The camera control.
namespace Effect {

class CameraControl : public BuiltinEffect<CameraControl, MoveEffect> {
public:
    ZELTO_EFFECT_HEAD(u"カメラ制御", 0x104, 4, u"オブジェクト制御")

    CameraControl() {
        targetLayer.zeroText = u"---";
        fieldOfView.zeroText = u"既定値";
    }

    EffectItemLayerRange& getLayerRange() override { return layers; }

    EffectItemNumber x{itemList(), u"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{itemList(), u"Z", -1024, -100000, 100000, 0.01};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y, &z}};
    EffectItemNumber targetX{itemList(), u"目標X", 0, -100000, 100000, 0.01};
    EffectItemNumber targetY{itemList(), u"目標Y", 0, -100000, 100000, 0.01};
    EffectItemNumber targetZ{itemList(), u"目標Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup targetGroup{itemList(), u"Group2", {&targetX, &targetY, &targetZ}};
    // The target-layer item follows the objects on the layers it names once that item exists; until
    // then a plain number holds its values.
    EffectItemNumber targetLayer{itemList(), u"目標レイヤー", 0, 0, 1000, 1};
    EffectItemNumber tilt{itemList(), u"傾き", 0, -3600, 3600, 0.01};
    EffectItemNumber fieldOfView{itemList(), u"視野角", 0, 0, 120, 0.01};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};
};

} // namespace Effect
