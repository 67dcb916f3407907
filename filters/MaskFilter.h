/*
 * Declares the mask filter with its settings and the shader resource its instances share. The
 * settings are read per frame in filterVideo, which turns them into one MaskBlock; preInputVideo
 * prepares the chosen mask image beforehand.
 */
#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "filters/FilterFrame.h"
#include "render/AnchorEffect.h"

#include <cstdint>

// The mask filter.
namespace Effect {

using Media::RenderBufferPtr;

// Must match the shader's constant layout; the unused pair fills the block to 32 bytes, as
// Direct3D constant buffers come in multiples of 16.
struct MaskBlock {
    float offset[2];          // of the pixel position to the mask's centre
    float inverseMaskSize[2]; // 1 / the mask's size on the object
    float angleS;             // sine and cosine of the turn
    float angleC;
    float unused[2] = {0, 0};
};

struct MaskResource {
    MaskResource();
    Media::PixelShader program;
    ClassConstants<MaskBlock> constants;
};

class MaskFilter : public FilterWithResource<MaskFilter, MaskResource, MoveXYAnchorEffect> {
public:
    ZELTO_EFFECT_HEAD(u"マスク", 0x103, 1, u"クリッピング")
    EffectItemNumber x{itemList(), u"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{itemList(), u"Y", 0, -5000, 5000, 0.1};
    // Declared after x and y, so both are constructed when their addresses are taken.
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
    EffectItemNumber angle{itemList(), u"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{itemList(), u"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 0, 0, 1000, 1};
    // fitScene is constructed after this member, so its address may be stored here but its value
    // not yet read.
    EffectItemMaskSelect mask{itemList(), u"マスクの種類", &fitScene};
    EffectItemCheck fitScene{itemList(), u"シーンの長さを合わせる", false};
    EffectItemCheck invert{itemList(), u"マスクの反転", false};
    EffectItemCheck fitSize{itemList(), u"元のサイズに合わせる", false};

    void preInputVideo(Render::RenderObject& render) override;
    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
};

} // namespace Effect
