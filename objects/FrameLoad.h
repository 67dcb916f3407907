#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

// The frame buffer and previous-object objects.
namespace Effect {

class FrameLoad : public BuiltinEffect<FrameLoad> {
public:
    static constexpr const char16_t* kName = u"フレームバッファ";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";

    EffectItemCheck keepAlpha{itemList(), u"アルファチャンネルを維持", true};
    EffectItemCheck clear{itemList(), u"フレームバッファをクリア", false};
};

class BeforeObjectLoad : public BuiltinEffect<BeforeObjectLoad> {
public:
    static constexpr const char16_t* kName = u"直前オブジェクト";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";
};

} // namespace Effect
