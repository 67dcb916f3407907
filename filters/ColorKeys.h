#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "filters/FilterFrame.h"

#include <array>
#include <cstdint>

// The colour keys. They run on the render workers, one filter step at a time: the constant staging
// copies of the class resources are written without a lock, under the draw scope of their draws.
namespace Effect {

using Media::RenderBufferPtr;

struct ChromaKeyBlock {
    float keyH = 0; // hue of the key over π, -1 ... 1
    float keyS = 0; // saturation of the key, at least 0.001
    float lenH = 0;
    float lenS = 0;
    float keyU = 0;
    float keyV = 0;
    int32_t range = 0; // of the neighbourhood
    float divie = 1;   // 1 / (2·range + 1)²
    float correct = 0;
    float transparent = 1;
    float unused[2] = {0, 0};
};

struct ChromaKeyResource {
    ChromaKeyResource();
    Media::PixelShader keyMap;
    Media::PixelShader key;
    Media::PixelShader keyEroded;  // with the neighbourhood, from the column sums
    Media::PixelShader columnSums; // of the key alpha; reads the shared constant block
    ClassConstants<ChromaKeyBlock> constants;
};

// What a key map is made with: the key colour (0 ... 1), the ranges in 256ths and the border.
struct ChromaKeySettings {
    std::array<float, 3> color{};
    float hueRange = 16;
    float saturationRange = 96;
    int32_t border = 1;
    bool colorCorrection = false;
    bool alphaCorrection = false;
};

class ChromaKeyFilter : public FilterWithResource<ChromaKeyFilter, ChromaKeyResource> {
public:
    ZELTO_EFFECT_HEAD(u"クロマキー", 0x103, 1, u"抽出")
    EffectItemNumber hueRange{itemList(), u"色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{itemList(), u"彩度範囲", 96, 0, 256, 1};
    EffectItemNumber edge{itemList(), u"境界補正", 1, 0, 8, 1};
    EffectItemColor keyColor{itemList(), u"基準色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemCheck colorCorrection{itemList(), u"色彩補正", false};
    EffectItemCheck alphaCorrection{itemList(), u"透過補正", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Per pixel of `input`: x the correction weight, yz its Cb and Cr, w the key alpha (0 inside the
    // key's range, rising to 1 outside). The class constants stay filled for a draw that follows under
    // the caller's draw scope.
    RenderBufferPtr makeKeyMap(Media::RenderBuffer& input, const ChromaKeySettings& settings);
    // Per pixel of the key map, its alpha summed over the 2·border + 1 pixels of the column around it, in
    // 32-bit floats: a neighbourhood's sum then takes 2·border + 1 reads instead of their square.
    RenderBufferPtr columnSums(Media::RenderBuffer& keyMap, int32_t border);
    // The picture with the key's colours made transparent.
    RenderBufferPtr key(RenderBufferPtr input, const ChromaKeySettings& settings);
};

struct ColorKeyBlock {
    float key[3] = {0, 0, 0}; // luma, Cb, Cr
    int32_t range = 0;        // of the neighbourhood
    float len[3] = {0, 0, 0}; // half sides of the key's box
    float divie = 1;          // 1 / (2·range + 1)²
};

struct ColorKeyResource {
    ColorKeyResource();
    Media::PixelShader mask;
    Media::PixelShader columnSums; // of the mask over the neighbourhood's height
    Media::PixelShader maskEroded; // with the neighbourhood, from the column sums
    ClassConstants<ColorKeyBlock> constants;
};

class ColorKeyFilter : public FilterWithResource<ColorKeyFilter, ColorKeyResource> {
public:
    ZELTO_EFFECT_HEAD(u"カラーキー", 0x103, 1, u"抽出")
    EffectItemNumber luminanceRange{itemList(), u"輝度範囲", 400, 0, 4096, 1};
    EffectItemNumber chromaRange{itemList(), u"色差範囲", 400, 0, 4096, 1};
    EffectItemNumber edge{itemList(), u"境界補正", 1, 0, 80, 1};
    EffectItemColor keyColor{itemList(), u"基準色", 0, 0, 0, true, kItemOptionalColor};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Makes the pixels inside a box around `color` (0 ... 1) in luma and colour difference transparent,
    // the ranges in 4096ths; the input, changed in place, comes back.
    RenderBufferPtr key(RenderBufferPtr input, const std::array<float, 3>& color, float luminanceRange,
                        float chromaRange, int32_t border);
};

struct LuminanceKeyResource {
    LuminanceKeyResource();
    Media::PixelShader key; // reads the shared constant block
};

class LuminanceKeyFilter : public FilterWithResource<LuminanceKeyFilter, LuminanceKeyResource> {
public:
    ZELTO_EFFECT_HEAD(u"ルミナンスキー", 0x103, 1, u"抽出")
    EffectItemNumber reference{itemList(), u"基準輝度", 2048, -4096, 8192, 1};
    EffectItemNumber range{itemList(), u"輝度範囲", 512, 0, 4096, 1};
    EffectItemSelect mode{itemList(), u"モード", 0, OptionList::luminanceKeyModes()};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Keys by luma around `reference` over `range` (both in 4096ths) in the given mode.
    RenderBufferPtr key(RenderBufferPtr input, int32_t mode, float reference, float range);
};

} // namespace Effect
