#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// The colour keys.
namespace Effect {

class ChromaKeyFilter : public BuiltinEffect<ChromaKeyFilter> {
public:
    ZELTO_EFFECT_HEAD(u"クロマキー", 0x103, 1, u"抽出")
    EffectItemNumber hueRange{itemList(), u"色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{itemList(), u"彩度範囲", 96, 0, 256, 1};
    EffectItemNumber edge{itemList(), u"境界補正", 1, 0, 8, 1};
    EffectItemColor keyColor{itemList(), u"基準色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemCheck colorCorrection{itemList(), u"色彩補正", false};
    EffectItemCheck alphaCorrection{itemList(), u"透過補正", false};
};

class ColorKeyFilter : public BuiltinEffect<ColorKeyFilter> {
public:
    ZELTO_EFFECT_HEAD(u"カラーキー", 0x103, 1, u"抽出")
    EffectItemNumber luminanceRange{itemList(), u"輝度範囲", 400, 0, 4096, 1};
    EffectItemNumber chromaRange{itemList(), u"色差範囲", 400, 0, 4096, 1};
    EffectItemNumber edge{itemList(), u"境界補正", 1, 0, 80, 1};
    EffectItemColor keyColor{itemList(), u"基準色", 0, 0, 0, true, kItemOptionalColor};
};

class LuminanceKeyFilter : public BuiltinEffect<LuminanceKeyFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ルミナンスキー", 0x103, 1, u"抽出")
    EffectItemNumber reference{itemList(), u"基準輝度", 2048, -4096, 8192, 1};
    EffectItemNumber range{itemList(), u"輝度範囲", 512, 0, 4096, 1};
    EffectItemSelect mode{itemList(), u"モード", 0, OptionList::luminanceKeyModes()};
};

} // namespace Effect
