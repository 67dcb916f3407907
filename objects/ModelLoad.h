#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// The model object.
namespace Effect {

class ModelLoad : public BuiltinEffect<ModelLoad> {
public:
    static constexpr const char16_t* kName = u"モデルファイル";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";

    EffectItemFile file{itemList(), u"ファイル", OptionList::kObjFileFilter};
    EffectItemCheck adjustCoordinates{itemList(), u"座標系を調整", false};
};

} // namespace Effect
