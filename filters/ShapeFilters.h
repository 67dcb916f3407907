/*
 * Settings of the effects that cut, fade, decorate and deform an object. Each class passes itself
 * to BuiltinEffect, takes its label and category from ZELTO_EFFECT_HEAD and holds its settings as
 * item members. Every item is handed itemList() as it is constructed, and construction follows
 * declaration order, so moving a member changes the order in which the items reach the list.
 * Number items give their default, lowest value, highest value and step, in that order.
 */
#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "effect/OptionLists.h"

// Clipping, masks, transitions, decorations, edges and deformations.
namespace Effect {

// Each side has its own amount, so opposite sides can be cut unequally. Together they may exceed
// the picture's size, as each range goes up to 4000 whatever the picture measures.
class ClipFilter : public BuiltinEffect<ClipFilter> {
public:
    ZELTO_EFFECT_HEAD(u"クリッピング", 0x103, 1, u"クリッピング")
    EffectItemNumber top{itemList(), u"上", 0, 0, 4000, 1};
    EffectItemNumber bottom{itemList(), u"下", 0, 0, 4000, 1};
    EffectItemNumber left{itemList(), u"左", 0, 0, 4000, 1};
    EffectItemNumber right{itemList(), u"右", 0, 0, 4000, 1};
    EffectItemCheck moveCenter{itemList(), u"中心の位置を変更", false};
};

class LineClipFilter : public BuiltinEffect<LineClipFilter> {
public:
    ZELTO_EFFECT_HEAD(u"斜めクリッピング", 0x103, 1, u"クリッピング")
    EffectItemNumber centerX{itemList(), u"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{itemList(), u"中心Y", 0, -5000, 5000, 0.1};
    // Takes the addresses of the two centre items, so it stays below them: they are then already
    // constructed. The pointers belong to this very object and would not follow a copy.
    EffectItemNumberGroup group{itemList(), u"Group", {&centerX, &centerY}};
    // The range is ten full turns each way, so an animated angle can run past 360 without jumping
    // back. Code that reads it has to accept values outside a single turn.
    EffectItemNumber angle{itemList(), u"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 1, 0, 2000, 1};
    // Signed, unlike the blur above, and 0 by default: code reading it has three cases to tell
    // apart, negative, zero and positive.
    EffectItemNumber width{itemList(), u"幅", 0, -2000, 2000, 1};
};

class AngleClipFilter : public BuiltinEffect<AngleClipFilter> {
public:
    ZELTO_EFFECT_HEAD(u"扇クリッピング", 0x103, 1, u"クリッピング")
    EffectItemNumber centerX{itemList(), u"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{itemList(), u"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&centerX, &centerY}};
    EffectItemNumber baseAngle{itemList(), u"基準角", 0, -3600, 3600, 0.01};
    // Covers one full turn in either direction, so the sign matters as well as the size; the
    // default of 90 is a quarter turn.
    EffectItemNumber rangeAngle{itemList(), u"範囲角", 90, -360, 360, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 1, 0, 2000, 1};
    EffectItemCheck centered{itemList(), u"基準角を中央にする", false};
};

class MaskFilter : public BuiltinEffect<MaskFilter> {
public:
    ZELTO_EFFECT_HEAD(u"マスク", 0x103, 1, u"クリッピング")
    EffectItemNumber x{itemList(), u"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{itemList(), u"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
    EffectItemNumber angle{itemList(), u"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{itemList(), u"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect mask{itemList(), u"マスクの種類", &fitScene};
    EffectItemCheck fitScene{itemList(), u"シーンの長さを合わせる", false};
    EffectItemCheck invert{itemList(), u"マスクの反転", false};
    EffectItemCheck fitSize{itemList(), u"元のサイズに合わせる", false};
};

// The two lengths are independent and each may be 0, so a progress worked out by dividing by a
// length needs its own case for that.
class FadeFilter : public BuiltinEffect<FadeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"フェード", 0x103, 1, u"切り替え効果")
    EffectItemNumber fadeIn{itemList(), u"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{itemList(), u"アウト", 0.5, 0, 10, 0.01};
};

// Both ends share one kind of wipe, one blur and one aspect setting; only the length and the
// inversion are set separately for the way in and the way out.
class WipeFilter : public BuiltinEffect<WipeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ワイプ", 0x103, 1, u"切り替え効果")
    EffectItemNumber fadeIn{itemList(), u"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{itemList(), u"アウト", 0.5, 0, 10, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 2, 0, 100, 1};
    EffectItemSelect kind{itemList(), u"ワイプの種類", 0, OptionList::transitions()};
    EffectItemCheck keepAspect{itemList(), u"縦横比固定", true};
    EffectItemCheck invertIn{itemList(), u"反転(イン)", false};
    EffectItemCheck invertOut{itemList(), u"反転(アウト)", false};
};

class BorderFilter : public BuiltinEffect<BorderFilter> {
public:
    ZELTO_EFFECT_HEAD(u"縁取り", 0x103, 1, u"装飾")
    EffectItemNumber size{itemList(), u"サイズ", 5, 0, 500, 1};
    EffectItemNumber blur{itemList(), u"ぼかし", 5, 0, 100, 1};
    EffectItemColor color{itemList(), u"縁色", 255, 255, 255};
    // host() is called while this member is constructed, so the framework host has to be in place
    // before the first BorderFilter is made.
    EffectItemFile pattern{itemList(), u"パターン画像", host().imageFileFilter};
};

// Both offsets are signed, so the shadow can fall to any side; the defaults, -40 and 24, already
// use both signs.
class DropShadowFilter : public BuiltinEffect<DropShadowFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ドロップシャドウ", 0x103, 1, u"装飾")
    EffectItemNumber x{itemList(), u"X", -40, -1000, 1000, 1};
    EffectItemNumber y{itemList(), u"Y", 24, -1000, 1000, 1};
    EffectItemNumber density{itemList(), u"濃さ", 40, 0, 100, 0.1};
    EffectItemNumber spread{itemList(), u"拡散", 10, 0, 500, 1};
    EffectItemColor color{itemList(), u"影色", 0, 0, 0};
    EffectItemCheck separate{itemList(), u"影を別オブジェクトで描画", false};
};

class BevelFilter : public BuiltinEffect<BevelFilter> {
public:
    ZELTO_EFFECT_HEAD(u"凸エッジ", 0x103, 1, u"装飾")
    EffectItemNumber width{itemList(), u"幅", 4, 0, 100, 1};
    // Moves in hundredths up to 3, while the width moves in whole steps up to 100: the two are not
    // on the same scale.
    EffectItemNumber height{itemList(), u"高さ", 1, 0, 3, 0.01};
    EffectItemNumber angle{itemList(), u"角度", 45, -3600, 3600, 0.01};
};

class EdgeFilter : public BuiltinEffect<EdgeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"エッジ抽出", 0x103, 1, u"抽出")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 1000, 0.1};
    // Runs below zero, unlike the thresholds of the light and noise filters, so it can't be
    // treated as a plain 0 ... 1 fraction after scaling.
    EffectItemNumber threshold{itemList(), u"しきい値", 0, -100, 100, 0.01};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
    // The two checks are independent, not a choice of one: both may be on, and both may be off.
    EffectItemCheck luminanceEdge{itemList(), u"輝度エッジを抽出", true};
    EffectItemCheck alphaEdge{itemList(), u"透明度エッジを抽出", false};
};

// Strength and range can each be 0, and strength goes up to 800, so a factor made from it by
// dividing by 100 reaches 8.
class ShapeFilter : public BuiltinEffect<ShapeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"シャープ", 0x103, 1, u"加工")
    EffectItemNumber strength{itemList(), u"強さ", 50, 0, 800, 0.1};
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 100, 1};
};

// Two sets of settings work side by side: x to blur describe the map's placement and softness, the
// deform items the distortion itself. Only the map's x and y are grouped.
class DisplacementFilter : public BuiltinEffect<DisplacementFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ディスプレイスメントマップ", 0x103, 1, u"変形")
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
    // The address of fitScene is taken before that item is constructed, which is allowed as long
    // as the constructor doesn't read through it.
    EffectItemMaskSelect map{itemList(), u"マップの種類", &fitScene};
    EffectItemCheck fitScene{itemList(), u"シーンの長さを合わせる", false};
    EffectItemCheck fitSize{itemList(), u"元のサイズに合わせる", false};
};

class PolarFilter : public BuiltinEffect<PolarFilter> {
public:
    ZELTO_EFFECT_HEAD(u"極座標変換", 0x103, 1, u"変形")
    EffectItemNumber centerWidth{itemList(), u"中心幅", 0, 0, 2000, 1};
    // The default is also the lowest value, so the zoom only goes up, to eight times the default.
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
    // Starts at 1 rather than 0, which keeps it usable as a divisor; the height below may be 0 or
    // negative.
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
    // The range passes through 0 and the sign can flip, so dividing by the period needs a case for
    // 0.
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
    // Whole steps from 1 upward, so unlike the raster's period it is never 0 or negative within
    // its range.
    EffectItemNumber period{itemList(), u"周期", 1, 1, 100, 1};
    EffectItemCheck randomStrength{itemList(), u"ランダムに強さを変える", true};
    EffectItemCheck complex{itemList(), u"複雑に振動", false};
};

} // namespace Effect
