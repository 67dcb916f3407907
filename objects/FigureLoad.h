#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

// The figure object.
namespace Effect {

class FigureLoad : public BuiltinEffect<FigureLoad> {
public:
    ZELTO_EFFECT_HEAD(u"図形", 0x101, 1, u"")

    EffectItemFigureSelect figure{itemList(), u"図形の種類"};
    EffectItemNumber size{itemList(), u"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lineWidth{itemList(), u"ライン幅", 4000, 0, 4000, 1};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
    EffectItemCheck roundCorners{itemList(), u"角を丸くする", false};
};

} // namespace Effect
