#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "effect/OptionLists.h"

// Mosaic, noise, noise reduction, deinterlace, resize, loops, division, off-screen drawing and frame line.
namespace Effect {

class MosaicFilter : public BuiltinEffect<MosaicFilter> {
public:
    ZELTO_EFFECT_HEAD(u"モザイク", 0x103, 1, u"加工")
    EffectItemNumber size{itemList(), u"サイズ", 12, 1, 2000, 1};
};

class NoiseFilter : public BuiltinEffect<NoiseFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ノイズ", 0x103, 1, u"加工")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 200, 0.1};
    EffectItemNumber speedX{itemList(), u"速度X", 0, -800, 800, 0.1};
    EffectItemNumber speedY{itemList(), u"速度Y", 0, -800, 800, 0.1};
    EffectItemNumber changeSpeed{itemList(), u"変化速度", 0, 0, 800, 0.1};
    EffectItemNumber periodX{itemList(), u"周期X", 1, 0, 100, 0.01};
    EffectItemNumber periodY{itemList(), u"周期Y", 1, 0, 100, 0.01};
    EffectItemNumber threshold{itemList(), u"しきい値", 0, 0, 100, 0.1};
    EffectItemInteger seed{itemList(), u"シード", 0, 0, 0, 100};
    EffectItemSelect blend{itemList(), u"合成モード", 0, OptionList::noiseBlendModes()};
    EffectItemSelect kind{itemList(), u"ノイズの種類", 0, OptionList::noiseKinds()};
};

class NoiseReductionFilter : public BuiltinEffect<NoiseReductionFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ノイズ除去", 0x103, 1, u"加工")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 100, 0.1};
    EffectItemNumber range{itemList(), u"範囲", 2, 1, 8, 1};
    EffectItemNumber threshold{itemList(), u"しきい値", 20, 0, 200, 1};
};

class DeinterlaceFilter : public BuiltinEffect<DeinterlaceFilter> {
public:
    ZELTO_EFFECT_HEAD(u"インターレース解除", 0x103, 1, u"加工")
    EffectItemSelect mode{itemList(), u"解除方法", 0, OptionList::deinterlaceModes()};
};

class ResizeFilter : public BuiltinEffect<ResizeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"リサイズ", 0x103, 1, u"変形")
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{itemList(), u"X", 100, 0, 10000, 0.001};
    EffectItemNumber y{itemList(), u"Y", 100, 0, 10000, 0.001};
    EffectItemCheck nearest{itemList(), u"補間なし", false};
    EffectItemCheck byPixels{itemList(), u"ピクセル数でサイズ指定", false};
};

class TempDraw : public BuiltinEffect<TempDraw> {
public:
    ZELTO_EFFECT_HEAD(u"オフスクリーン描画", 0x103, 1, u"")
};

class ImageLoop : public BuiltinEffect<ImageLoop> {
public:
    ZELTO_EFFECT_HEAD(u"画像ループ", 0x103, 1, u"配置")
    EffectItemNumber columns{itemList(), u"横回数", 1, 1, 100, 1};
    EffectItemNumber rows{itemList(), u"縦回数", 1, 1, 100, 1};
    EffectItemNumber offsetX{itemList(), u"オフセットX", 0, -10000, 10000, 0.001};
    EffectItemNumber offsetY{itemList(), u"オフセットY", 0, -10000, 10000, 0.001};
    EffectItemCheck individual{itemList(), u"個別オブジェクト", false};
};

class ObjectDivide : public BuiltinEffect<ObjectDivide> {
public:
    ZELTO_EFFECT_HEAD(u"オブジェクト分割", 0x103, 1, u"配置")
    EffectItemNumber columns{itemList(), u"横分割数", 10, 1, 100, 1};
    EffectItemNumber rows{itemList(), u"縦分割数", 10, 1, 100, 1};
};

class FrameLineFilter : public BuiltinEffect<FrameLineFilter> {
public:
    ZELTO_EFFECT_HEAD(u"枠線", 0x103, 1, u"装飾")
    EffectItemNumber x{itemList(), u"X", 0, -1000, 1000, 1};
    EffectItemNumber y{itemList(), u"Y", 0, -1000, 1000, 1};
    EffectItemNumber size{itemList(), u"サイズ", 10, 0, 1000, 1};
    EffectItemNumber roundness{itemList(), u"丸み", 0, 0, 1000, 1};
    EffectItemColor color{itemList(), u"枠色", 255, 255, 255};
    EffectItemFile pattern{itemList(), u"パターン画像", host().imageFileFilter};
};

} // namespace Effect
