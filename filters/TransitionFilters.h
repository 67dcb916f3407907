#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// Fade and wipe.
namespace Effect {

class FadeFilter : public BuiltinEffect<FadeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"フェード", 0x103, 1, u"切り替え効果")
    EffectItemNumber fadeIn{itemList(), u"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{itemList(), u"アウト", 0.5, 0, 10, 0.01};
};

class WipeFilter : public BuiltinEffect<WipeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ワイプ", 0x103, 1, u"切り替え効果")
    EffectItemNumber fadeIn{itemList(), u"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{itemList(), u"アウト", 0.5, 0, 10, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 2, 0, 100, 1};
    EffectItemSelect kind{itemList(), u"ワイプの種類", 0, OptionList::transitions()};
    EffectItemCheck keepAspect{itemList(), u"縦横比固定", true};
    EffectItemCheck invertIn{itemList(), u"反転(イン)", false};
    EffectItemCheck invertOut{itemList(), u"反転(アウト)", false};
};

} // namespace Effect
