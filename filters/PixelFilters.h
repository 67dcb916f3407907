#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// Mosaic, noise, noise reduction and deinterlace.
namespace Effect {

class MosaicFilter : public BuiltinEffect<MosaicFilter> {
public:
    ZELTO_EFFECT_HEAD(u"モザイク", 0x103, 1, u"加工")
    EffectItemNumber size{itemList(), u"サイズ", 12, 1, 2000, 1};
};

class NoiseFilter : public BuiltinEffect<NoiseFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ノイズ", 0x103, 1, u"加工")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 200, 0.1};
    EffectItemNumber speedX{itemList(), u"速度X", 0, -800, 800, 0.1};
    EffectItemNumber speedY{itemList(), u"速度Y", 0, -800, 800, 0.1};
    EffectItemNumber changeSpeed{itemList(), u"変化速度", 0, 0, 800, 0.1};
    EffectItemNumber periodX{itemList(), u"周期X", 1, 0, 100, 0.01};
    EffectItemNumber periodY{itemList(), u"周期Y", 1, 0, 100, 0.01};
    EffectItemNumber threshold{itemList(), u"しきい値", 0, 0, 100, 0.1};
    EffectItemInteger seed{itemList(), u"シード", 0, 0, 0, 100};
    EffectItemSelect blend{itemList(), u"合成モード", 0, OptionList::noiseBlendModes()};
    EffectItemSelect kind{itemList(), u"ノイズの種類", 0, OptionList::noiseKinds()};
};

class NoiseReductionFilter : public BuiltinEffect<NoiseReductionFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ノイズ除去", 0x103, 1, u"加工")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 100, 0.1};
    EffectItemNumber range{itemList(), u"範囲", 2, 1, 8, 1};
    EffectItemNumber threshold{itemList(), u"しきい値", 20, 0, 200, 1};
};

class DeinterlaceFilter : public BuiltinEffect<DeinterlaceFilter> {
public:
    ZELTO_EFFECT_HEAD(u"インターレース解除", 0x103, 1, u"加工")
    EffectItemSelect mode{itemList(), u"解除方法", 0, OptionList::deinterlaceModes()};
};

} // namespace Effect
