#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "filters/FilterFrame.h"
#include "render/AnchorEffect.h"

#include <cstdint>

// The clipping filters.
namespace Effect {

using Media::RenderBufferPtr;

class ClipFilter : public BuiltinEffect<ClipFilter, AnchorEffectBase> {
public:
    ZELTO_EFFECT_HEAD(u"クリッピング", 0x103, 1, u"クリッピング")
    EffectItemNumber top{itemList(), u"上", 0, 0, 4000, 1};
    EffectItemNumber bottom{itemList(), u"下", 0, 0, 4000, 1};
    EffectItemNumber left{itemList(), u"左", 0, 0, 4000, 1};
    EffectItemNumber right{itemList(), u"右", 0, 0, 4000, 1};
    EffectItemCheck moveCenter{itemList(), u"中心の位置を変更", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
    // Only drags move the edges.
    bool anchorEvent(Anchor::AnchorEventRecord& record) override;

    // Cuts whole pixels off each edge; none when less than a pixel is left either way. Unless
    // `recentre`, the render object's centre moves so that the kept part stays where it was.
    static RenderBufferPtr clip(RenderBufferPtr input, Render::RenderObject& render, int32_t top,
                                int32_t bottom, int32_t left, int32_t right, bool recentre);

protected:
    // One anchor in the middle of each edge of the picture that leaves the filters.
    void drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t width,
                     int32_t height) override;
    // Each edge anchor moves its own item by the drag across that edge.
    void moveAnchor(Anchor::AnchorEventRecord& record) override;
    // The picture's centre.
    Anchor::Point4 getAnchorPosition(Render::RenderObject& render, double time) override;
};

struct LineClipBlock {
    float offset[2];    // of the pixel position to the line's point
    float direction[2]; // across the line, toward the kept side
    float length;       // of the fade
    float range;        // half the band's width, signed
    float unused[2] = {0, 0};
};

struct LineClipResource {
    LineClipResource();
    Media::PixelShader line;
    Media::PixelShader band;
    ClassConstants<LineClipBlock> constants;
};

class LineClipFilter : public FilterWithResource<LineClipFilter, LineClipResource, MoveXYAnchorEffect> {
public:
    ZELTO_EFFECT_HEAD(u"斜めクリッピング", 0x103, 1, u"クリッピング")
    EffectItemNumber centerX{itemList(), u"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{itemList(), u"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&centerX, &centerY}};
    EffectItemNumber angle{itemList(), u"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 1, 0, 2000, 1};
    EffectItemNumber width{itemList(), u"幅", 0, -2000, 2000, 1};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Multiplies the picture by the mask of a line through (centreX, centreY) from its centre, turned by
    // `degrees`; a `band` of non-zero width keeps (positive) or removes (negative) a strip along it.
    // Every value is an argument: the transition masks draw with the registry's default instance.
    void drawMask(Media::RenderBuffer& image, float degrees, int32_t band, float centreX, float centreY,
                  int32_t softness);
    void drawMask(Media::ResourceBuffer& image, float degrees, int32_t band, float centreX, float centreY,
                  int32_t softness);

private:
    Media::PixelShader& prepare(uint32_t width, uint32_t height, float degrees, int32_t band, float centreX,
                                float centreY, int32_t softness);
};

struct AngleClipBlock {
    float offset[2];
    float directionS[2]; // across the fan's first edge
    float directionE[2]; // across its last edge
    float directionL[2]; // from the apex away from the fan's middle
    float range;         // half the edges' fade
    float limit;         // of the fade near the apex
    float unused[2] = {0, 0};
};

struct AngleClipResource {
    AngleClipResource();
    Media::PixelShader narrow;
    Media::PixelShader wide;
    ClassConstants<AngleClipBlock> constants;
};

class AngleClipFilter : public FilterWithResource<AngleClipFilter, AngleClipResource, MoveXYAnchorEffect> {
public:
    ZELTO_EFFECT_HEAD(u"扇クリッピング", 0x103, 1, u"クリッピング")
    EffectItemNumber centerX{itemList(), u"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{itemList(), u"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&centerX, &centerY}};
    EffectItemNumber baseAngle{itemList(), u"基準角", 0, -3600, 3600, 0.01};
    EffectItemNumber rangeAngle{itemList(), u"範囲角", 90, -360, 360, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 1, 0, 2000, 1};
    EffectItemCheck centered{itemList(), u"基準角を中央にする", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Removes the fan of `sweep` degrees that starts at `base` around (centreX, centreY) from the
    // picture's centre; with `middle` the fan is centred on `base`. A sweep of 0 changes nothing, one of
    // 360 or more clears the picture. Every value is an argument, as for the line mask.
    void drawMask(Media::RenderBuffer& image, float base, float sweep, float centreX, float centreY,
                  int32_t softness, bool middle);
    void drawMask(Media::ResourceBuffer& image, float base, float sweep, float centreX, float centreY,
                  int32_t softness, bool middle);

private:
    // The program to draw with, with the constants staged; none when the picture stays or is cleared.
    enum class Fan { Keep, Clear, Draw };
    Fan prepare(uint32_t width, uint32_t height, float base, float sweep, float centreX, float centreY,
                int32_t softness, bool middle, Media::PixelShader*& program);
    // Either kind of picture; defined where both drawMask use it.
    template <class Picture>
    void drawFan(Picture& image, float base, float sweep, float centreX, float centreY, int32_t softness,
                 bool middle);
};

} // namespace Effect
