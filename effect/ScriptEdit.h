#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItems.h"

namespace Effect {

// "スクリプト制御": a filter whose script the user types into the object.
class ScriptEdit : public BuiltinEffect<ScriptEdit> {
public:
    ZELTO_EFFECT_HEAD(u"スクリプト制御", 0x103, 1, u"アニメーション効果")
    EffectItemText script{itemList(), u"スクリプト"};
};

} // namespace Effect
