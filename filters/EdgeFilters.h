#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

// Edge extraction and sharpen.
namespace Effect {

class EdgeFilter : public BuiltinEffect<EdgeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"エッジ抽出", 0x103, 1, u"抽出")
    // A change of either edge check reaches the effect.
    EdgeFilter() { notifyOnEdit({&luminanceEdge, &alphaEdge}); }
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 1000, 0.1};
    EffectItemNumber threshold{itemList(), u"しきい値", 0, -100, 100, 0.01};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
    EffectItemCheck luminanceEdge{itemList(), u"輝度エッジを抽出", true};
    EffectItemCheck alphaEdge{itemList(), u"透明度エッジを抽出", false};
};

class ShapeFilter : public BuiltinEffect<ShapeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"シャープ", 0x103, 1, u"加工")
    EffectItemNumber strength{itemList(), u"強さ", 50, 0, 800, 0.1};
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 100, 1};
};

} // namespace Effect
