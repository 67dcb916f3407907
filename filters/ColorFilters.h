#pragma once

#include "core/Provider.h"
#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "filters/FilterFrame.h"

#include <array>
#include <cstdint>

// The colour corrections and the colour shift.
namespace Effect {

class ColorFilter : public BuiltinEffect<ColorFilter> {
public:
    ZELTO_EFFECT_HEAD(u"色調補正", 0x103, 1, u"色調整")
    EffectItemNumber brightness{itemList(), u"明るさ", 100, 0, 200, 0.01};
    EffectItemNumber contrast{itemList(), u"コントラスト", 100, 0, 200, 0.01};
    EffectItemNumber hue{itemList(), u"色相", 0, -3600, 3600, 0.01};
    EffectItemNumber luminance{itemList(), u"輝度", 100, 0, 200, 0.01};
    EffectItemNumber saturation{itemList(), u"彩度", 100, 0, 200, 0.01};
    EffectItemCheck saturate{itemList(), u"飽和する", true};
};

class GradationFilter : public BuiltinEffect<GradationFilter> {
public:
    ZELTO_EFFECT_HEAD(u"グラデーション", 0x103, 1, u"色調整")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 100, 0.1};
    EffectItemNumber centerX{itemList(), u"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{itemList(), u"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&centerX, &centerY}};
    EffectItemNumber angle{itemList(), u"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber width{itemList(), u"幅", 100, 0, 2000, 1};
    EffectItemSelect blend{itemList(), u"合成モード", 0, OptionList::blendModes()};
    EffectItemSelect shape{itemList(), u"形状", 0, OptionList::gradationShapes()};
    EffectItemColor startColor{itemList(), u"開始色", 255, 255, 255, false, kItemOptionalColor};
    EffectItemColor endColor{itemList(), u"終了色", 0, 0, 0, true, kItemOptionalColor};
};

class MonochromeFilter : public BuiltinEffect<MonochromeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"単色化", 0x103, 1, u"色調整")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 100, 0.1};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
    EffectItemCheck keepLuminance{itemList(), u"輝度を保持する", true};
};

class ColorChangeFilter : public BuiltinEffect<ColorChangeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"特定色域変換", 0x103, 1, u"色調整")
    EffectItemNumber hueRange{itemList(), u"色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{itemList(), u"彩度範囲", 96, 0, 256, 1};
    EffectItemNumber edge{itemList(), u"境界補正", 1, 0, 8, 1};
    EffectItemColor fromColor{itemList(), u"変換前の色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemColor toColor{itemList(), u"変換後の色", 255, 255, 255, false, kItemOptionalColor};
    EffectItemCheck colorCorrection{itemList(), u"色彩補正", false};
};

// What the extended colour setting's class shares: the colour-override walk, provided to the colour items
// while the class is registered. Made on the UI thread at registration; the render threads call the walk,
// which only reads the effect lists under the shared edit lock that they hold.
struct ExpandedColorResource : ColorOverride {
    std::array<uint8_t, 3> overrideColor(const Edit::ObjectFrame& frame,
                                         const EffectItemColor& item) const override;

    System::Provider<ColorOverride> provider{*this};
};

// Supplies the colour of colour items of the effects before it.
class ExpandedColorFilter : public FilterWithResource<ExpandedColorFilter, ExpandedColorResource> {
public:
    ZELTO_EFFECT_HEAD(u"拡張色設定", 0x103, 1, u"色調整")
    // The colour that a run of these filters right after the item's effect gives the item: the n-th colour
    // item of the effect takes the (n + 1)-th filter of the run; without one the item keeps its own colour.
    static std::array<uint8_t, 3> overrideColor(const Edit::ObjectFrame& frame, const EffectItemColor& item);

    EffectItemNumber red{itemList(), u"R", 255, 0, 255, 1};
    EffectItemNumber green{itemList(), u"G", 255, 0, 255, 1};
    EffectItemNumber blue{itemList(), u"B", 255, 0, 255, 1};
    EffectItemNumberGroup group{itemList(), u"Group", {&red, &green, &blue}};
};

class ColorShiftFilter : public BuiltinEffect<ColorShiftFilter> {
public:
    ZELTO_EFFECT_HEAD(u"色ずれ", 0x103, 1, u"光効果")
    EffectItemNumber shift{itemList(), u"ずれ幅", 5, 0, 2000, 0.1};
    EffectItemNumber angle{itemList(), u"角度", 90, -3600, 3600, 0.01};
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 100, 1};
    EffectItemSelect kind{itemList(), u"色ずれの種類", 0, OptionList::colorShiftKinds()};
};

} // namespace Effect
