#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"

// The waveform image object.
namespace Effect {

class WaveImageInput : public BuiltinEffect<WaveImageInput> {
public:
    ZELTO_EFFECT_HEAD(u"音声波形表示", 0x101, 1, u"カスタムオブジェクト")

    WaveImageInput();

    EffectItemNumber width{itemList(), u"横幅", 800, 10, 4000, 1};
    EffectItemNumber height{itemList(), u"高さ", 400, 10, 4000, 1};
    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 20000, 0.001};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
    EffectItemFile file{itemList(), u"ファイル", mediaFileFilter(MediaKind::Audio)};
    EffectItemColor color{itemList(), u"波形の色", 255, 255, 255};
    EffectItemButton preset{itemList(), u"波形のプリセット", {}};
    EffectItemCheckButton spectrum{itemList(), u"スペクトラム表示", false};
    EffectItemCheckButton mirror{itemList(), u"ミラー表示", false};
    EffectItemInteger horizontalResolution{itemList(), u"横解像度", 0, 0, 0, 4000};
    EffectItemInteger verticalResolution{itemList(), u"縦解像度", 0, 0, 0, 4000};
    EffectItemInteger horizontalSpace{itemList(), u"横スペース", 0, 0, 0, 100};
    EffectItemInteger verticalSpace{itemList(), u"縦スペース", 0, 0, 0, 100};
};

} // namespace Effect
