#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

// The frame buffer and previous-object objects.
namespace Effect {

class FrameLoad : public BuiltinEffect<FrameLoad> {
public:
    ZELTO_EFFECT_HEAD(u"フレームバッファ", 0x101, 1, u"")

    EffectItemCheck keepAlpha{itemList(), u"アルファチャンネルを維持", true};
    EffectItemCheck clear{itemList(), u"フレームバッファをクリア", false};
};

class BeforeObjectLoad : public BuiltinEffect<BeforeObjectLoad> {
public:
    ZELTO_EFFECT_HEAD(u"直前オブジェクト", 0x101, 1, u"")
};

} // namespace Effect
