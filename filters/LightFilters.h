#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// Glow, bloom, flash, diffusion and light.
namespace Effect {

class GlowFilter : public BuiltinEffect<GlowFilter> {
public:
    ZELTO_EFFECT_HEAD(u"グロー", 0x103, 1, u"光効果")
    EffectItemNumber strength{itemList(), u"強さ", 40, 0, 500, 0.01};
    EffectItemNumber spread{itemList(), u"拡散", 50, 0, 500, 1};
    EffectItemNumber angle{itemList(), u"角度", 25, -3600, 3600, 0.01};
    EffectItemNumber threshold{itemList(), u"しきい値", 80, 0, 200, 0.1};
    EffectItemNumber ratio{itemList(), u"比率", 100, 0, 100, 0.1};
    EffectItemNumber blur{itemList(), u"ぼかし", 1, 0, 50, 1};
    EffectItemSelect shape{itemList(), u"形状", 1, OptionList::glowShapes()};
    EffectItemColor color{itemList(), u"光色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemCheck lightOnly{itemList(), u"光成分のみ", false};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};
};

class BloomFilter : public BuiltinEffect<BloomFilter> {
public:
    ZELTO_EFFECT_HEAD(u"発光", 0x103, 1, u"光効果")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 500, 0.1};
    EffectItemNumber spread{itemList(), u"拡散", 250, 10, 1000, 1};
    EffectItemNumber threshold{itemList(), u"しきい値", 80, 0, 200, 0.1};
    EffectItemNumber spreadSpeed{itemList(), u"拡散速度", 0, 0, 60, 1};
    EffectItemColor color{itemList(), u"光色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};
};

class FlashFilter : public BuiltinEffect<FlashFilter> {
public:
    ZELTO_EFFECT_HEAD(u"閃光", 0x103, 1, u"光効果")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 100, 0.1};
    EffectItemNumber x{itemList(), u"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{itemList(), u"Y", 0, -2000, 2000, 0.1};
    EffectItemSelect blend{itemList(), u"合成モード", 0, OptionList::flashModes()};
    EffectItemColor color{itemList(), u"光色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};
};

class DiffusionFilter : public BuiltinEffect<DiffusionFilter> {
public:
    ZELTO_EFFECT_HEAD(u"拡散光", 0x103, 1, u"光効果")
    EffectItemNumber strength{itemList(), u"強さ", 50, 0, 100, 0.1};
    EffectItemNumber spread{itemList(), u"拡散", 12, 0, 500, 1};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};
};

class LightFilter : public BuiltinEffect<LightFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ライト", 0x103, 1, u"光効果")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 300, 0.1};
    EffectItemNumber spread{itemList(), u"拡散", 25, 0, 500, 1};
    EffectItemNumber ratio{itemList(), u"比率", 0, -100, 100, 0.1};
    EffectItemCheck backLight{itemList(), u"逆光", false};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
};

} // namespace Effect
