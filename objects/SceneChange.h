#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// The built-in scene change.
namespace Effect {

class SceneChange : public BuiltinEffect<SceneChange> {
public:
    ZELTO_EFFECT_HEAD(u"シーンチェンジ", 0x104, 5, u"シーンチェンジ")

    SceneChange() {
        notifyOnEdit({&kind});
        updateItemState();
    }
    // Shows the items that the chosen transition uses.
    void updateItemState() override;

    EffectItemSelect kind{itemList(), u"種類", 0, OptionList::sceneChangeKinds()};
    EffectItemNumber angle{itemList(), u"角度", 0, 0, 360, 1};
    EffectItemNumber division{itemList(), u"分割数", 5, 2, 1000, 1};
    EffectItemNumber blur{itemList(), u"ぼかし", 2, 0, 100, 1};
    EffectItemCheck vertical{itemList(), u"縦方向", false};
    EffectItemCheck reverse{itemList(), u"反転", false};
    EffectItemCheck keepAspect{itemList(), u"縦横比固定", true};
};

} // namespace Effect
