#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "filters/FilterFrame.h"

#include <array>
#include <cstdint>

// Edge extraction and sharpen. They run on the render workers; each fills its constants under the draw scope
// of the draw that reads them, as instances of a class share its resource.
namespace Effect {

using Media::RenderBufferPtr;

struct EdgeBlock {
    float color[4] = {0, 0, 0, 0};
    float limit = 0; // the gradient below which nothing shows
    float ratio = 1;
    float unused[2] = {0, 0};
};

struct EdgeResource {
    EdgeResource();
    // By EdgeFilter::Mode.
    std::array<Media::PixelShader, 3> programs;
    ClassConstants<EdgeBlock> constants;
};

class EdgeFilter : public FilterWithResource<EdgeFilter, EdgeResource> {
public:
    ZELTO_EFFECT_HEAD(u"エッジ抽出", 0x103, 1, u"抽出")
    // A change of either edge check reaches the effect.
    EdgeFilter() { notifyOnEdit({&luminanceEdge, &alphaEdge}); }
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 1000, 0.1};
    EffectItemNumber threshold{itemList(), u"しきい値", 0, -100, 100, 0.01};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
    EffectItemCheck luminanceEdge{itemList(), u"輝度エッジを抽出", true};
    EffectItemCheck alphaEdge{itemList(), u"透明度エッジを抽出", false};

    // The edges of what: colour (luma and both chroma), luma, or transparency.
    enum Mode : int32_t { Color = 0, Luminance = 1, Alpha = 2 };

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
    // Keeps the two checks from both being on.
    bool handleEvent(EffectEventRecord& record) override;

    // The edges in `color`, from a gradient of `limit` on at `ratio` per unit.
    RenderBufferPtr extract(RenderBufferPtr input, Mode mode, const std::array<float, 4>& color, float limit,
                            float ratio);
};

// The sharpen program reads its level from the shared constant block.
struct SharpenBlock {
    float level;
    float unused[3] = {0, 0, 0};
};

struct SharpenResource {
    SharpenResource();
    Media::PixelShader program;
};

class ShapeFilter : public FilterWithResource<ShapeFilter, SharpenResource> {
public:
    ZELTO_EFFECT_HEAD(u"シャープ", 0x103, 1, u"加工")
    EffectItemNumber strength{itemList(), u"強さ", 50, 0, 800, 0.1};
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 100, 1};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Unsharp masking against a blur of `range` at `level`; range or level 0 hands the input back.
    RenderBufferPtr sharpen(RenderBufferPtr input, int32_t range, float level);
};

} // namespace Effect
