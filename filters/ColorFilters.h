#pragma once

#include "core/Provider.h"
#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "filters/FilterFrame.h"
#include "render/AnchorEffect.h"

#include <array>
#include <cstdint>

// The colour corrections and the colour shift. They run on the render workers, one filter step at a
// time: the constant staging copies of the class resources are written without a lock, under the draw
// scope of their draws.
namespace Effect {

class ChromaKeyFilter;
struct ChromaKeySettings;
using Media::RenderBufferPtr;

struct ColorCorrectionBlock {
    float brightness = 0;
    float contrast = 1;
    float hue = 0; // radians
    float luminance = 1;
    float chroma = 1;
    int32_t processSaturate = 1;
    int32_t processYUV = 0;
    int32_t unused = 0;
};

struct ColorCorrectionResource {
    ColorCorrectionResource();
    Media::PixelShader correct;
    ClassConstants<ColorCorrectionBlock> constants;
};

// The values of a colour correction, in the items' units.
struct ColorCorrection {
    double brightness = 100;
    double contrast = 100;
    double hue = 0; // degrees
    double luminance = 100;
    double saturation = 100;
    bool saturate = true;
};

class ColorFilter : public FilterWithResource<ColorFilter, ColorCorrectionResource> {
public:
    ZELTO_EFFECT_HEAD(u"色調補正", 0x103, 1, u"色調整")
    EffectItemNumber brightness{itemList(), u"明るさ", 100, 0, 200, 0.01};
    EffectItemNumber contrast{itemList(), u"コントラスト", 100, 0, 200, 0.01};
    EffectItemNumber hue{itemList(), u"色相", 0, -3600, 3600, 0.01};
    EffectItemNumber luminance{itemList(), u"輝度", 100, 0, 200, 0.01};
    EffectItemNumber saturation{itemList(), u"彩度", 100, 0, 200, 0.01};
    EffectItemCheck saturate{itemList(), u"飽和する", true};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    static ColorCorrectionBlock constantsOf(const ColorCorrection& values);
    RenderBufferPtr correct(RenderBufferPtr input, const ColorCorrection& values);
};

struct GradationBlock {
    float col0[4] = {0, 0, 0, 0};
    float col1[4] = {0, 0, 0, 0};
    float offset[2] = {0, 0}; // of the pixel from the centre
    float direction[2] = {0, 0};
    float range = 1;
    int32_t type = 0;
    float unused[2] = {0, 0};
};

struct GradationResource {
    GradationResource();
    Media::PixelShader gradient;
    ClassConstants<GradationBlock> constants;
};

// The values of a gradient: colours premultiplied (transparent when unset), the centre relative to the
// picture's, the angle in degrees.
struct Gradation {
    float strength = 1;
    float centerX = 0;
    float centerY = 0;
    double angle = 0;
    float width = 100;
    int32_t blend = 0;
    int32_t shape = 0;
    std::array<float, 4> startColor{1, 1, 1, 1};
    std::array<float, 4> endColor{0, 0, 0, 0};
};

class GradationFilter : public FilterWithResource<GradationFilter, GradationResource, MoveXYAnchorEffect> {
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

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Lays the gradient over the opaque parts of the input, which comes back changed in place.
    RenderBufferPtr lay(RenderBufferPtr input, const Gradation& values);
};

struct MonochromeBlock {
    float level[4] = {1, 1, 1, 0}; // toward the colour, per component of (luma, Cb, Cr)
    float yuv[3] = {0, 0, 0};
    float unused = 0;
};

struct MonochromeResource {
    MonochromeResource();
    Media::PixelShader tint;
    ClassConstants<MonochromeBlock> constants;
};

class MonochromeFilter : public FilterWithResource<MonochromeFilter, MonochromeResource> {
public:
    ZELTO_EFFECT_HEAD(u"単色化", 0x103, 1, u"色調整")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 100, 0.1};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
    EffectItemCheck keepLuminance{itemList(), u"輝度を保持する", true};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Moves the picture toward `color` by `strength` (0 ... 1), keeping each pixel's luma if asked.
    RenderBufferPtr tint(RenderBufferPtr input, float strength, const std::array<float, 4>& color,
                         bool keepLuma);
};

struct ColorChangeBlock {
    float afterY = 0;
    float afterU = 0;
    float afterV = 0;
    float beforeY = 0.001f;
    float beforeU = 0;
    float beforeV = 0;
    int32_t range = 0;
    float divie = 1;
    float correct = 0;
    float unused[3] = {0, 0, 0};
};

struct ColorChangeResource {
    ColorChangeResource();
    Media::PixelShader change;
    Media::PixelShader changeEroded; // with the neighbourhood
    ClassConstants<ColorChangeBlock> constants;
};

class ColorChangeFilter : public FilterWithResource<ColorChangeFilter, ColorChangeResource> {
public:
    ZELTO_EFFECT_HEAD(u"特定色域変換", 0x103, 1, u"色調整")
    EffectItemNumber hueRange{itemList(), u"色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{itemList(), u"彩度範囲", 96, 0, 256, 1};
    EffectItemNumber edge{itemList(), u"境界補正", 1, 0, 8, 1};
    EffectItemColor fromColor{itemList(), u"変換前の色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemColor toColor{itemList(), u"変換後の色", 255, 255, 255, false, kItemOptionalColor};
    EffectItemCheck colorCorrection{itemList(), u"色彩補正", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Gives the colours that `keys` (with its key map) finds in the picture the hue and saturation of
    // `after`; `keys.color` is the colour before.
    RenderBufferPtr change(RenderBufferPtr input, ChromaKeyFilter& keyMaps, const ChromaKeySettings& keys,
                           const std::array<float, 3>& after);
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

    // Draws nothing: the picture passes.
    RenderBufferPtr filterVideo(Render::RenderObject&, RenderBufferPtr buffer) override { return buffer; }
};

struct ColorShiftBlock {
    float inverseSize[2] = {1, 1}; // of the source
    float offset[2] = {0, 0};      // of the target's origin in source pixels
    float offsetR[2] = {0, 0};     // in texture coordinates
    float offsetG[2] = {0, 0};
    float offsetB[2] = {0, 0};
    float alpha = 1;
    int32_t mode = 0; // 0: colour scaled by the mean alpha, 1: as sampled
};

struct ColorShiftResource {
    ColorShiftResource();
    Media::PixelShader shift;
    ClassConstants<ColorShiftBlock> constants;
};

class ColorShiftFilter : public FilterWithResource<ColorShiftFilter, ColorShiftResource> {
public:
    ZELTO_EFFECT_HEAD(u"色ずれ", 0x103, 1, u"光効果")
    EffectItemNumber shift{itemList(), u"ずれ幅", 5, 0, 2000, 0.1};
    EffectItemNumber angle{itemList(), u"角度", 90, -3600, 3600, 0.01};
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 100, 1};
    EffectItemSelect kind{itemList(), u"色ずれの種類", 0, OptionList::colorShiftKinds()};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Shifts red, green and blue by `distance` pixels at `degrees` (90 is along x) in opposite
    // directions; the picture grows by the shift on each side. Kinds outside 0 ... 5 pass through.
    RenderBufferPtr shiftColors(RenderBufferPtr input, float distance, double degrees, float strength,
                                int32_t kind);
};

} // namespace Effect
