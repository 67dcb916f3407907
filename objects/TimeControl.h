#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

// The time control.
namespace Effect {

class TimeControl : public BuiltinEffect<TimeControl> {
public:
    ZELTO_EFFECT_HEAD(u"時間制御(オブジェクト)", 0x304, 5, u"オブジェクト制御")

    EffectItemLayerRange& getLayerRange() override { return layers; }
    // A new time control maps time to itself: 位置 runs from 0 to 100 under time control.
    void initializeItems() override;

    EffectItemNumber position{itemList(), u"位置", 0, 0, 100, 0.001};
    EffectItemInteger repeat{itemList(), u"繰り返し", 1, 1, 1, 100};
    EffectItemInteger frameDrop{itemList(), u"コマ落ち", 1, 1, 1, 100};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};
};

} // namespace Effect
