#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "media/Buffers.h"
#include "media/ResourceBuffer.h"
#include "media/Shader.h"

#include <array>
#include <cstdint>
#include <memory>

// The blur filters. Their operations run on the render workers, one filter step at a time: the
// constant staging copies of the class resources are written without a lock.
namespace Effect {

using BufferPtr = std::unique_ptr<Media::ResourceBuffer>;

class BokashiFilter : public BuiltinEffect<BokashiFilter> {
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

    // The constant block of the box programs; width and height are the target's.
    struct Constants {
        int32_t width = 0;
        int32_t height = 0;
        int32_t range = 0;
        float divide = 1; // 1 / (2·range + 1)
    };

    // The box programs, indexed by mode then axis (horizontal, vertical), with their constants.
    struct CommonResource {
        CommonResource();
        std::array<std::array<Media::PixelShader, 2>, 3> pixel;
        std::array<std::array<Media::ComputeShader, 2>, 3> compute;
        Media::ConstantBufferCommon constants;
        Constants staging;
    };

    // From this radius sum on, the running-sum compute programs replace the per-pixel loops.
    static constexpr int32_t computeFrom = 200;

    void createCommonResource() override;
    void shareResource(const EffectBase& prototype) override;

    // A tent-shaped blur of reach `range`, shortened on one axis by `aspect` (-1 ... 1). Range 0
    // hands the input back.
    BufferPtr blurPass(BufferPtr input, int32_t range, float aspect, Mode mode);
    // One growing box of `range` on each axis.
    BufferPtr boxBlur(BufferPtr input, int32_t range);
    // The filter's work for given values: with light > 0 bright pixels dominate the blur.
    BufferPtr blur(BufferPtr input, int32_t range, float aspect, int32_t light, bool fixed);

    // One box pass along an axis, with the compute program or the pixel program.
    BufferPtr boxPass(BufferPtr source, bool vertical, int32_t range, Mode mode, bool compute);

    std::shared_ptr<CommonResource> resource;
};

class BokehFilter : public BuiltinEffect<BokehFilter> {
public:
    ZELTO_EFFECT_HEAD(u"レンズブラー", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 1000, 1};
    EffectItemNumber lightStrength{itemList(), u"光の強さ", 32, 0, 60, 0.1};
    EffectItemSelect shape{itemList(), u"形状", 1, EffectItemFigureSelect::getFigureList()};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    // Kernels wider than this run on a copy downscaled to fit.
    static constexpr int32_t maxSamples = 80;

    struct Constants {
        float ratio[2] = {0, 0}; // 1 / the picture's size before downscaling
        float step[2] = {0, 0};
        float offset[2] = {0, 0};
        int32_t sampleNum = 0;
        int32_t unused = 0;
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        CommonResource();
        Media::PixelShader zeroEdge;
        Media::PixelShader clamped;
        Media::PixelShader sampled;
        Media::ConstantBufferCommon constants;
        Constants staging;
    };

    // How a kernel of n samples is shrunk: by `factor` to `samples` wide (factor 1: not at all).
    struct Downscale {
        int32_t factor;
        int32_t samples;
    };
    static Downscale downscaleOf(int32_t samples);

    void createCommonResource() override;
    void shareResource(const EffectBase& prototype) override;

    // The filter's work for given values: the lens blur between the exponential and logarithmic
    // programs.
    BufferPtr blur(BufferPtr input, int32_t range, float light, int32_t figure, bool fixed);
    // The lens blur alone, weighted by the alpha of `mask`, which is downscaleOf(2·range + 1).samples
    // pixels square.
    BufferPtr lensBlur(BufferPtr input, int32_t range, Media::ResourceBuffer& mask, bool fixed);

    std::shared_ptr<CommonResource> resource;
};

class BlurFilter : public BuiltinEffect<BlurFilter> {
public:
    ZELTO_EFFECT_HEAD(u"放射ブラー", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 20, 0, 80, 0.01};
    EffectItemNumber x{itemList(), u"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{itemList(), u"Y", 0, -2000, 2000, 0.1};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    struct Constants {
        int32_t sampleNum = 0;
        float sampleStep = 0;
        float center[2] = {0, 0};
        float offset[2] = {0, 0};
        float unused[2] = {0, 0};
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        CommonResource();
        Media::PixelShader radial;
        Media::ConstantBufferCommon constants;
        Constants staging;
    };

    void createCommonResource() override;
    void shareResource(const EffectBase& prototype) override;

    // Blurs toward (centerX, centerY) from the picture's centre over `range` percent (below 100) of
    // the way. The picture grows on the sides away from the centre; `centerOffset` (the render
    // object's) moves by half the difference of the growths.
    BufferPtr radialBlur(Media::ResourceBuffer& input, float centerOffset[2], float range, float centerX,
                         float centerY, bool fixed);

    std::shared_ptr<CommonResource> resource;
};

class BlurDirectionFilter : public BuiltinEffect<BlurDirectionFilter> {
public:
    ZELTO_EFFECT_HEAD(u"方向ブラー", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 20, 0, 1000, 1};
    EffectItemNumber angle{itemList(), u"角度", 50, -3600, 3600, 0.01};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    struct Constants {
        float offset[2] = {0, 0};
        float step[2] = {0, 0};
        float stepRatio = 1;
        int32_t sampleNum = 0;
        float unused[2] = {0, 0};
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        CommonResource();
        Media::PixelShader directional;
        Media::ConstantBufferCommon constants;
        Constants staging;
    };

    void createCommonResource() override;
    void shareResource(const EffectBase& prototype) override;

    // A line blur of `range` pixels at `degrees` (0 is vertical), reaching `stepRatio` as far back.
    BufferPtr blur(BufferPtr input, float range, float degrees, float stepRatio, bool fixed);

    std::shared_ptr<CommonResource> resource;
};

class BorderBlurFilter : public BuiltinEffect<BorderBlurFilter> {
public:
    ZELTO_EFFECT_HEAD(u"境界ぼかし", 0x103, 1, u"ぼかし")
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemCheck blurAlpha{itemList(), u"透明度の境界をぼかす", false};

    // Its programs use the shared constant block of the shader list.
    struct CommonResource {
        CommonResource();
        Media::PixelShader fade;
        Media::PixelShader alphaHorizontal;
        Media::PixelShader alphaVertical;
        Media::PixelShader combine;
    };

    void createCommonResource() override;
    void shareResource(const EffectBase& prototype) override;

    // Fades the picture's edges over `range` pixels, or with `alphaEdges` softens the borders of its
    // transparency instead. The size stays.
    BufferPtr blur(BufferPtr input, int32_t range, float aspect, bool alphaEdges);

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
