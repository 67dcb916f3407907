#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "objects/PlayRange.h"

// The audio file and audio buffer objects.
namespace Effect {

class AudioLoad : public BuiltinEffect<AudioLoad> {
public:
    static constexpr const char16_t* kName = u"音声ファイル";
    static constexpr uint16_t kType = 0x201;
    static constexpr uint8_t kUsage = 2;
    static constexpr const char16_t* kCategory = u"";

    AudioLoad() { usePlayRange(position); }

    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file{itemList(), u"ファイル", host().audioFileFilter};
    EffectItemInteger track{itemList(), u"トラック", 0, 0, 0, 0, nullptr, false};
    EffectItemCheck loop{itemList(), u"ループ再生", false};
};

class AudioBufferLoad : public BuiltinEffect<AudioBufferLoad> {
public:
    static constexpr const char16_t* kName = u"オーディオバッファ";
    static constexpr uint16_t kType = 0x201;
    static constexpr uint8_t kUsage = 2;
    static constexpr const char16_t* kCategory = u"";

    EffectItemCheck clear{itemList(), u"オーディオバッファをクリア", true};
};

} // namespace Effect
