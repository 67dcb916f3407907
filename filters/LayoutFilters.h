#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"

// Resize, image loop, object divide, off-screen drawing and frame line.
namespace Effect {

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
    EffectItemFile pattern{itemList(), u"パターン画像", mediaFileFilter(MediaKind::Image)};
};

} // namespace Effect
