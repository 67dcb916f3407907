#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// The model object.
namespace Effect {

class ModelLoad : public BuiltinEffect<ModelLoad> {
public:
    ZELTO_EFFECT_HEAD(u"モデルファイル", 0x101, 1, u"")

    EffectItemFile file{itemList(), u"ファイル", OptionList::kObjFileFilter};
    EffectItemCheck adjustCoordinates{itemList(), u"座標系を調整", false};
};

} // namespace Effect
