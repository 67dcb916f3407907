#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "render/MoveEffect.h"

// The group control and the group audio control.
namespace Effect {

class GroupControl : public BuiltinEffect<GroupControl, MoveEffect> {
public:
    ZELTO_EFFECT_HEAD(u"グループ制御", 0x104, 1, u"オブジェクト制御")

    EffectItemLayerRange& getLayerRange() override { return layers; }

    EffectItemNumber x{itemList(), u"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{itemList(), u"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y, &z}};
    EffectItemNumber angleX{itemList(), u"X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber angleY{itemList(), u"Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber angleZ{itemList(), u"Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};
};

class GroupAudioControl : public BuiltinEffect<GroupAudioControl> {
public:
    ZELTO_EFFECT_HEAD(u"グループ制御(音声)", 0x204, 2, u"オブジェクト制御")

    EffectItemLayerRange& getLayerRange() override { return layers; }

    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{itemList(), u"左右", 0, -100, 100, 0.01};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};
};

} // namespace Effect
