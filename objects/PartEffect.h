#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "filters/FilterFrame.h"
#include "media/Shader.h"
#include "render/AnchorEffect.h"

#include <cstdint>

// The partial filter.
namespace Effect {

struct PartBlock {
    int32_t offset[2];        // from a frame pixel to the pixel of the filtered copy
    float offsetMask[2];      // from a frame pixel position to the position relative to the mask centre
    float inverseMaskSize[2]; // 1 / the mask's size in pixels
    float angleS;             // sine and cosine of the mask's turn
    float angleC;
};
static_assert(sizeof(PartBlock) == 32);

struct PartResource {
    PartResource();
    Media::PixelShader program;
    ClassConstants<PartBlock> constants;
};

// A control object that runs filters on a copy of the frame drawn so far and blends the result back through
// a mask. Its control step runs on the per-object thread after the layers above it have drawn.
class PartEffect : public FilterWithResource<PartEffect, PartResource, MoveXYAnchorEffect> {
public:
    ZELTO_EFFECT_HEAD(u"部分フィルタ", 0x104, 1, u"")

    void preInputVideo(Render::RenderObject& render) override;
    // The mask's anchors are placed by X and Y alone.
    OutputView getOutputView(Render::RenderObject& render) override;
    void controlVideo(Render::RenderObject& render) override;

    EffectItemNumber x{itemList(), u"X", 0, -5000, 5000, 1};
    EffectItemNumber y{itemList(), u"Y", 0, -5000, 5000, 1};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
    EffectItemNumber angle{itemList(), u"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{itemList(), u"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect mask{itemList(), u"マスクの種類", &fitScene};
    EffectItemCheck fitScene{itemList(), u"シーンの長さを合わせる", false};
    EffectItemCheck invert{itemList(), u"マスクの反転", false};

protected:
    // None for the background mask, which covers the whole frame.
    void drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t width,
                     int32_t height) override;

private:
    bool maskIsBackground() const;
    // Blends the filtered copy into the frame through the mask; false when the mask is empty.
    bool blendThroughMask(Render::RenderObject& render, Media::RenderBuffer& copy, const int32_t offset[2]);
};

} // namespace Effect
