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
    ZELTO_EFFECT_HEAD(u"音声ファイル", 0x201, 2, u"")

    AudioLoad() { usePlayRange(position); }

    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file{itemList(), u"ファイル", mediaFileFilter(MediaKind::Audio)};
    // Shown for files with several tracks.
    EffectItemInteger track{itemList(), u"トラック", 0, 0, 0, 0, nullptr, false};
    EffectItemCheck loop{itemList(), u"ループ再生", false};
};

class AudioBufferLoad : public BuiltinEffect<AudioBufferLoad> {
public:
    ZELTO_EFFECT_HEAD(u"オーディオバッファ", 0x201, 2, u"")

    EffectItemCheck clear{itemList(), u"オーディオバッファをクリア", true};
};

} // namespace Effect
