#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// The deformation filters and the quake.
namespace Effect {

class DisplacementFilter : public BuiltinEffect<DisplacementFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ディスプレイスメントマップ", 0x103, 1, u"変形")
    DisplacementFilter() { notifyOnEdit({&mode}); }
    EffectItemNumber x{itemList(), u"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{itemList(), u"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
    EffectItemNumber angle{itemList(), u"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{itemList(), u"サイズ", 200, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.001};
    EffectItemNumber blur{itemList(), u"ぼかし", 5, 0, 1000, 1};
    EffectItemNumber deformX{itemList(), u"変形X", 0, -5000, 5000, 0.01};
    EffectItemNumber deformY{itemList(), u"変形Y", 0, -5000, 5000, 0.01};
    EffectItemNumber deformScale{itemList(), u"拡大変形", 0, -5000, 5000, 0.01};
    EffectItemNumber deformAspect{itemList(), u"拡大縦横", 0, -100, 100, 0.001};
    EffectItemNumber deformRotation{itemList(), u"回転変形", 0, -5000, 5000, 0.01};
    EffectItemSelect mode{itemList(), u"変形方法", 0, OptionList::displacementModes()};
    EffectItemMaskSelect map{itemList(), u"マップの種類", &fitScene};
    EffectItemCheck fitScene{itemList(), u"シーンの長さを合わせる", false};
    EffectItemCheck fitSize{itemList(), u"元のサイズに合わせる", false};
};

class PolarFilter : public BuiltinEffect<PolarFilter> {
public:
    ZELTO_EFFECT_HEAD(u"極座標変換", 0x103, 1, u"変形")
    EffectItemNumber centerWidth{itemList(), u"中心幅", 0, 0, 2000, 1};
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 100, 800, 0.01};
    EffectItemNumber angle{itemList(), u"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber swirl{itemList(), u"渦巻", 0, -8, 8, 0.001};
};

class RippleFilter : public BuiltinEffect<RippleFilter> {
public:
    ZELTO_EFFECT_HEAD(u"波紋", 0x103, 1, u"変形")
    EffectItemNumber centerX{itemList(), u"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{itemList(), u"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&centerX, &centerY}};
    EffectItemNumber width{itemList(), u"幅", 30, 1, 400, 0.1};
    EffectItemNumber height{itemList(), u"高さ", 15, -400, 400, 0.1};
    EffectItemNumber speed{itemList(), u"速度", 150, -2000, 2000, 0.1};
    EffectItemInteger count{itemList(), u"波紋数", 0, 0, 0, 100};
    EffectItemInteger interval{itemList(), u"波紋間隔", 0, 0, 0, 100};
    EffectItemInteger amplification{itemList(), u"増幅減衰回数", 0, 0, -100, 100};
};

class RasterFilter : public BuiltinEffect<RasterFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ラスター", 0x103, 1, u"変形")
    EffectItemNumber width{itemList(), u"横幅", 100, 0, 2000, 1};
    EffectItemNumber height{itemList(), u"高さ", 100, 0, 2000, 1};
    EffectItemNumber period{itemList(), u"周期", 1, -40, 40, 0.01};
    EffectItemCheck vertical{itemList(), u"縦ラスター", false};
    EffectItemCheck randomAmplitude{itemList(), u"ランダム振幅", false};
};

class QuakeFilter : public BuiltinEffect<QuakeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"振動", 0x103, 1, u"アニメーション効果")
    EffectItemNumber x{itemList(), u"X", 10, -500, 500, 1};
    EffectItemNumber y{itemList(), u"Y", 10, -500, 500, 1};
    EffectItemNumber z{itemList(), u"Z", 0, -500, 500, 1};
    EffectItemNumber period{itemList(), u"周期", 1, 1, 100, 1};
    EffectItemCheck randomStrength{itemList(), u"ランダムに強さを変える", true};
    EffectItemCheck complex{itemList(), u"複雑に振動", false};
};

} // namespace Effect
