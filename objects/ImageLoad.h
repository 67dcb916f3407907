#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"

// The image file object.
namespace Effect {

class ImageLoad : public BuiltinEffect<ImageLoad> {
public:
    ZELTO_EFFECT_HEAD(u"画像ファイル", 0x101, 1, u"")

    ImageLoad() { updateItemState(); }
    // "表示番号" has a row only for numbered files.
    void updateItemState() override { number.visible = numbered.value; }

    EffectItemFile file{itemList(), u"ファイル", mediaFileFilter(MediaKind::Image)};
    EffectItemNumber number{itemList(), u"表示番号", 0, 0, 10000, 1};
    EffectItemCheck numbered{itemList(), u"連番ファイル", false};
};

} // namespace Effect
