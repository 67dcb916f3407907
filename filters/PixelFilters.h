#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "filters/FilterFrame.h"

#include <cstdint>

// Mosaic, noise, noise reduction and deinterlace. They run on the render workers; each fills its constants
// under the draw scope of the draw that reads them, as instances of a class share its resource.
namespace Effect {

using Media::RenderBufferPtr;

// The mosaic program reads its block grid from the shared constant block.
struct MosaicBlock {
    float offset[2]; // of the grid, in pixels
    float length;    // of a block's side
    float unused = 0;
};

struct MosaicResource {
    MosaicResource();
    Media::PixelShader program;
};

class MosaicFilter : public FilterWithResource<MosaicFilter, MosaicResource> {
public:
    ZELTO_EFFECT_HEAD(u"モザイク", 0x103, 1, u"加工")
    EffectItemNumber size{itemList(), u"サイズ", 12, 1, 2000, 1};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Blocks of `size` pixels, a block edge on the picture's centre lines; below 2 hands the input back.
    RenderBufferPtr mosaic(RenderBufferPtr input, int32_t size);
};

struct NoiseBlock {
    float step[3] = {0, 0, 0}; // between octaves
    int32_t type = 0;
    float offset[2] = {0, 0};
    float cycle[2] = {1, 1};
    float accelerate = 0;
    float level = 0;
    float limit = 0;
    float limitRatio = 1;
};

struct NoiseResource {
    NoiseResource();
    Media::PixelShader program;
    ClassConstants<NoiseBlock> constants;
};

class NoiseFilter : public FilterWithResource<NoiseFilter, NoiseResource> {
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

    // The kind that reads the shuffled ramp instead of the smooth noise.
    static constexpr int32_t shuffledKind = 3;

    // The values of one frame.
    struct Settings {
        float level = 1;         // 0 ... 2
        float limit = 0;         // 0 ... 1
        int32_t mode = 0;        // 0 multiplies the alpha, 1 the brightness
        int32_t type = 0;        // the kind of noise
        float moved[2] = {0, 0}; // the pattern's movement so far, in noise units
        float cycle[2] = {1, 1};
        float accelerate = 0; // its change so far
        int32_t seed = 0;
    };

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // The noise over the picture, read from `table` (the shuffled ramp for shuffledKind, else the
    // smooth noise). For level 0 the input passes; for level 2 or limit 1 see cover.
    RenderBufferPtr noise(RenderBufferPtr input, const Settings& settings, Media::ResourceBuffer& table);
    // Full-strength noise: mode 0 clears the picture, mode 1 turns it black within its alpha.
    static RenderBufferPtr cover(RenderBufferPtr input, int32_t mode);
};

struct NoiseReductionBlock {
    int32_t range;
    float level; // strength over the window's texel count
    float limit;
    float unused = 0;
};

struct NoiseReductionResource {
    NoiseReductionResource();
    Media::PixelShader program;
};

class NoiseReductionFilter : public FilterWithResource<NoiseReductionFilter, NoiseReductionResource> {
public:
    ZELTO_EFFECT_HEAD(u"ノイズ除去", 0x103, 1, u"加工")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 100, 0.1};
    EffectItemNumber range{itemList(), u"範囲", 2, 1, 8, 1};
    EffectItemNumber threshold{itemList(), u"しきい値", 20, 0, 200, 1};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Differences up to `limit` within `range` pixels pulled towards the neighbours by `strength` (0 ... 1).
    RenderBufferPtr reduce(RenderBufferPtr input, int32_t range, float strength, float limit);
};

struct DeinterlaceBlock {
    int32_t type;
    int32_t unused[3] = {0, 0, 0};
};

struct DeinterlaceResource {
    DeinterlaceResource();
    Media::PixelShader program;
};

class DeinterlaceFilter : public FilterWithResource<DeinterlaceFilter, DeinterlaceResource> {
public:
    ZELTO_EFFECT_HEAD(u"インターレース解除", 0x103, 1, u"加工")
    EffectItemSelect mode{itemList(), u"解除方法", 0, OptionList::deinterlaceModes()};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Type 0 keeps the even rows, 1 the odd ones, 2 blends each row with both neighbours.
    RenderBufferPtr deinterlace(RenderBufferPtr input, int32_t type);
};

} // namespace Effect
