#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"

// The image file object.
namespace Effect {

class ImageLoad : public BuiltinEffect<ImageLoad> {
public:
    static constexpr const char16_t* kName = u"画像ファイル";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";

    ImageLoad() { number.visible = false; } // shown only for numbered files

    EffectItemFile file{itemList(), u"ファイル", host().imageFileFilter};
    EffectItemNumber number{itemList(), u"表示番号", 0, 0, 10000, 1};
    EffectItemCheck numbered{itemList(), u"連番ファイル", false};
};

} // namespace Effect
