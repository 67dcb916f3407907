#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

// The blur filters.
namespace Effect {

class BokashiFilter : public BuiltinEffect<BokashiFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ぼかし", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lightStrength{itemList(), u"光の強さ", 0, 0, 60, 0.1};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};
};

class BokehFilter : public BuiltinEffect<BokehFilter> {
public:
    ZELTO_EFFECT_HEAD(u"レンズブラー", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 1000, 1};
    EffectItemNumber lightStrength{itemList(), u"光の強さ", 32, 0, 60, 0.1};
    EffectItemSelect shape{itemList(), u"形状", 1, EffectItemFigureSelect::getFigureList()};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};
};

class BlurFilter : public BuiltinEffect<BlurFilter> {
public:
    ZELTO_EFFECT_HEAD(u"放射ブラー", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 20, 0, 80, 0.01};
    EffectItemNumber x{itemList(), u"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{itemList(), u"Y", 0, -2000, 2000, 0.1};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};
};

class BlurDirectionFilter : public BuiltinEffect<BlurDirectionFilter> {
public:
    ZELTO_EFFECT_HEAD(u"方向ブラー", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 20, 0, 1000, 1};
    EffectItemNumber angle{itemList(), u"角度", 50, -3600, 3600, 0.01};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};
};

class BorderBlurFilter : public BuiltinEffect<BorderBlurFilter> {
public:
    ZELTO_EFFECT_HEAD(u"境界ぼかし", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemCheck blurAlpha{itemList(), u"透明度の境界をぼかす", false};
};

} // namespace Effect
