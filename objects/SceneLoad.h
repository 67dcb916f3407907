#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "objects/PlayRange.h"

// The scene object.
namespace Effect {

class SceneLoad : public BuiltinEffect<SceneLoad> {
public:
    ZELTO_EFFECT_HEAD(u"シーン", 0x301, 3, u"")

    SceneLoad() {
        usePlayRange(position);
        notifyOnEdit({&speed, &scene});
    }

    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemScene scene{itemList(), u"シーン", 0, 0, 1000000};
    EffectItemCheck loop{itemList(), u"ループ再生", false};
};

} // namespace Effect
