#pragma once

#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "filters/FilterFrame.h"

#include <array>
#include <cstdint>
#include <memory>

// The blur filters. Their operations run on the render workers, one filter step at a time: the
// constant staging copies of the class resources are written without a lock.
namespace Effect {

using Media::RenderBufferPtr;

// The constant block of the box programs; width and height are the target's.
struct BoxBlurBlock {
    int32_t width = 0;
    int32_t height = 0;
    int32_t range = 0;
    float divide = 1; // 1 / (2·range + 1)
};

// The constant block of the tent programs: two growing boxes of ranges first then second.
struct TentBlurBlock {
    int32_t width = 0; // the target's
    int32_t height = 0;
    int32_t first = 0;
    int32_t second = 0;
    float divideFirst = 1; // 1 / (2·range + 1) of each
    float divideSecond = 1;
    float unused[2] = {0, 0};
};

// The box programs of the shared blur, indexed by edge mode then axis (horizontal, vertical).
struct BokashiResource {
    BokashiResource();
    std::array<std::array<Media::PixelShader, 2>, 3> pixel;
    std::array<std::array<Media::ComputeShader, 2>, 3> compute;
    std::array<Media::ComputeShader, 2> tent; // by axis
    ClassConstants<BoxBlurBlock> constants;
    ClassConstants<TentBlurBlock> tentConstants;
};

class BokashiFilter : public FilterWithResource<BokashiFilter, BokashiResource> {
public:
    ZELTO_EFFECT_HEAD(u"ぼかし", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lightStrength{itemList(), u"光の強さ", 0, 0, 60, 0.1};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    // How a blur pass treats the picture's edges.
    enum Mode : int32_t {
        Grow = 0,        // the picture grows by the blur's reach on each side
        Transparent = 1, // same size, transparent black outside
        Clamp = 2,       // same size, the edge pixels repeated
    };

    // From this radius sum on, the running-sum compute programs replace the per-pixel loops: on a CPU
    // rasterizer they win from the first pixel of range.
    static constexpr int32_t computeFrom = 1;
    // The lines a compute group takes side by side (the programs' group width).
    static constexpr uint32_t computeLines = 32;
    // The neighbouring lines one thread of the tent program sweeps, by axis (its ACROSS).
    static constexpr std::array<uint32_t, 2> tentLinesPerThread = {1, 4};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // A tent-shaped blur of reach `range`, shortened on one axis by `aspect` (-1 ... 1). Range 0
    // hands the input back.
    RenderBufferPtr blurPass(RenderBufferPtr input, int32_t range, float aspect, Mode mode);
    // One growing box of `range` on each axis.
    RenderBufferPtr boxBlur(RenderBufferPtr input, int32_t range);
    // One box pass along an axis, with the compute program or the pixel program.
    RenderBufferPtr boxPass(RenderBufferPtr source, bool vertical, int32_t range, Mode mode, bool compute);
    // Two growing box passes along an axis, of ranges `first` then `second`, in one compute pass.
    RenderBufferPtr tentPass(RenderBufferPtr source, bool vertical, int32_t first, int32_t second);
    // The filter's work for given values: with light > 0 bright pixels dominate the blur.
    RenderBufferPtr blur(RenderBufferPtr input, int32_t range, float aspect, int32_t light, bool fixed);
};

// The registry's own "ぼかし", whose blur pass other filters borrow; its item values play no part.
BokashiFilter& defaultBlur();

struct LensBlock {
    float ratio[2] = {0, 0}; // 1 / the picture's size before downscaling
    float step[2] = {0, 0};  // between samples, in texture coordinates
    float offset[2] = {0, 0};
    int32_t sampleNum = 0;
    int32_t unused = 0;
};

struct BokehResource {
    BokehResource();
    Media::PixelShader zeroEdge;
    Media::PixelShader clamped;
    Media::PixelShader sampled;
    ClassConstants<LensBlock> constants;
};

class BokehFilter : public FilterWithResource<BokehFilter, BokehResource> {
public:
    ZELTO_EFFECT_HEAD(u"レンズブラー", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 1000, 1};
    EffectItemNumber lightStrength{itemList(), u"光の強さ", 32, 0, 60, 0.1};
    EffectItemSelect shape{itemList(), u"形状", 1, EffectItemFigureSelect::getFigureList()};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    // Kernels wider than this run on a copy downscaled to fit.
    static constexpr int32_t maxSamples = 80;

    // How a kernel of n samples is shrunk: by `factor` to `samples` wide (factor 1: not at all).
    struct Downscale {
        int32_t factor;
        int32_t samples;
    };
    static Downscale downscaleOf(int32_t samples);

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // The filter's work for given values: the lens blur between the exponential and logarithmic
    // programs. Without a mask (range 0, or a figure that failed) the picture is not blurred.
    RenderBufferPtr blur(RenderBufferPtr input, int32_t range, float light, Media::ResourceBuffer* mask,
                         bool fixed);
    // The lens blur alone, weighted by the alpha of `mask`, which is downscaleOf(2·range + 1).samples
    // pixels square.
    RenderBufferPtr lensBlur(RenderBufferPtr input, int32_t range, Media::ResourceBuffer& mask, bool fixed);
};

struct RadialBlock {
    int32_t sampleNum = 0;
    float sampleStep = 0; // the share of the way to the centre between two samples
    float center[2] = {0, 0};
    float offset[2] = {0, 0}; // of the target's origin in source pixels
    float unused[2] = {0, 0};
};

struct RadialResource {
    RadialResource();
    Media::PixelShader radial;
    ClassConstants<RadialBlock> constants;
};

class BlurFilter : public FilterWithResource<BlurFilter, RadialResource> {
public:
    ZELTO_EFFECT_HEAD(u"放射ブラー", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 20, 0, 80, 0.01};
    EffectItemNumber x{itemList(), u"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{itemList(), u"Y", 0, -2000, 2000, 0.1};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Blurs toward (centerX, centerY) from the picture's centre over `range` percent (below 100) of
    // the way. The picture grows on the sides away from the centre; `centerOffset` (the render
    // object's) moves by half the difference of the growths.
    RenderBufferPtr radialBlur(Media::RenderBuffer& input, float centerOffset[2], float range, float centerX,
                               float centerY, bool fixed);
};

struct DirectionalBlock {
    float offset[2] = {0, 0}; // of the target's origin in source pixels
    float step[2] = {0, 0};
    float stepRatio = 1; // of the backward steps to the forward ones
    int32_t sampleNum = 0;
    float unused[2] = {0, 0};
};

struct DirectionalResource {
    DirectionalResource();
    Media::PixelShader directional;
    ClassConstants<DirectionalBlock> constants;
};

class BlurDirectionFilter : public FilterWithResource<BlurDirectionFilter, DirectionalResource> {
public:
    ZELTO_EFFECT_HEAD(u"方向ブラー", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 20, 0, 1000, 1};
    EffectItemNumber angle{itemList(), u"角度", 50, -3600, 3600, 0.01};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // A line blur of `range` pixels at `degrees` (0 is vertical), reaching `stepRatio` as far back.
    RenderBufferPtr blur(RenderBufferPtr input, float range, float degrees, float stepRatio, bool fixed);
};

// Its programs use the shared constant block of the shader list.
struct BorderBlurResource {
    BorderBlurResource();
    Media::PixelShader fade;
    Media::PixelShader alphaHorizontal;
    Media::PixelShader alphaVertical;
    Media::PixelShader combine;
};

class BorderBlurFilter : public FilterWithResource<BorderBlurFilter, BorderBlurResource> {
public:
    ZELTO_EFFECT_HEAD(u"境界ぼかし", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemCheck blurAlpha{itemList(), u"透明度の境界をぼかす", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Fades the picture's edges over `range` pixels, or with `alphaEdges` softens the borders of its
    // transparency instead. The size stays.
    RenderBufferPtr blur(RenderBufferPtr input, int32_t range, float aspect, bool alphaEdges);
};

} // namespace Effect
