#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

// The partial filter.
namespace Effect {

class PartEffect : public BuiltinEffect<PartEffect> {
public:
    ZELTO_EFFECT_HEAD(u"部分フィルタ", 0x104, 1, u"")

    EffectItemNumber x{itemList(), u"X", 0, -5000, 5000, 1};
    EffectItemNumber y{itemList(), u"Y", 0, -5000, 5000, 1};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
    EffectItemNumber angle{itemList(), u"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{itemList(), u"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect mask{itemList(), u"マスクの種類", &fitScene};
    EffectItemCheck fitScene{itemList(), u"シーンの長さを合わせる", false};
    EffectItemCheck invert{itemList(), u"マスクの反転", false};
};

} // namespace Effect
