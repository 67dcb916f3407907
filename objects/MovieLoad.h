#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "objects/PlayRange.h"

// The movie file object.
namespace Effect {

class MovieLoad : public BuiltinEffect<MovieLoad> {
public:
    static constexpr const char16_t* kName = u"動画ファイル";
    static constexpr uint16_t kType = 0x301;
    static constexpr uint8_t kUsage = 3;
    static constexpr const char16_t* kCategory = u"";

    MovieLoad() { usePlayRange(position); }

    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 100000, 0.001, kItemPlayPosition};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file{itemList(), u"ファイル", host().movieFileFilter};
    EffectItemInteger track{itemList(), u"トラック", 0,       0,
                            0,          0,           nullptr, false}; // shown for multi-track files
    EffectItemCheck loop{itemList(), u"ループ再生", false};
    EffectItemInteger hasAudio{itemList(), u"音声付き", 0, 0, 0, 1, nullptr, false, kItemHiddenInteger};
    EffectItemYUV yuv{itemList(), u"YUV"};
};

} // namespace Effect
