#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"

// Border, drop shadow and bevel.
namespace Effect {

class BorderFilter : public BuiltinEffect<BorderFilter> {
public:
    ZELTO_EFFECT_HEAD(u"縁取り", 0x103, 1, u"装飾")
    EffectItemNumber size{itemList(), u"サイズ", 5, 0, 500, 1};
    EffectItemNumber blur{itemList(), u"ぼかし", 5, 0, 100, 1};
    EffectItemColor color{itemList(), u"縁色", 255, 255, 255};
    EffectItemFile pattern{itemList(), u"パターン画像", mediaFileFilter(MediaKind::Image)};
};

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
    EffectItemNumber height{itemList(), u"高さ", 1, 0, 3, 0.01};
    EffectItemNumber angle{itemList(), u"角度", 45, -3600, 3600, 0.01};
};

} // namespace Effect
