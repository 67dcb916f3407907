#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

// The clipping filters.
namespace Effect {

class ClipFilter : public BuiltinEffect<ClipFilter> {
public:
    ZELTO_EFFECT_HEAD(u"クリッピング", 0x103, 1, u"クリッピング")
    EffectItemNumber top{itemList(), u"上", 0, 0, 4000, 1};
    EffectItemNumber bottom{itemList(), u"下", 0, 0, 4000, 1};
    EffectItemNumber left{itemList(), u"左", 0, 0, 4000, 1};
    EffectItemNumber right{itemList(), u"右", 0, 0, 4000, 1};
    EffectItemCheck moveCenter{itemList(), u"中心の位置を変更", false};
};

class LineClipFilter : public BuiltinEffect<LineClipFilter> {
public:
    ZELTO_EFFECT_HEAD(u"斜めクリッピング", 0x103, 1, u"クリッピング")
    EffectItemNumber centerX{itemList(), u"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{itemList(), u"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&centerX, &centerY}};
    EffectItemNumber angle{itemList(), u"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 1, 0, 2000, 1};
    EffectItemNumber width{itemList(), u"幅", 0, -2000, 2000, 1};
};

class AngleClipFilter : public BuiltinEffect<AngleClipFilter> {
public:
    ZELTO_EFFECT_HEAD(u"扇クリッピング", 0x103, 1, u"クリッピング")
    EffectItemNumber centerX{itemList(), u"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{itemList(), u"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&centerX, &centerY}};
    EffectItemNumber baseAngle{itemList(), u"基準角", 0, -3600, 3600, 0.01};
    EffectItemNumber rangeAngle{itemList(), u"範囲角", 90, -360, 360, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 1, 0, 2000, 1};
    EffectItemCheck centered{itemList(), u"基準角を中央にする", false};
};

} // namespace Effect
