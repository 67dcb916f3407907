/*
 * Declares the basic filters, each a class whose items hold the user's settings and whose
 * filterVideo reads them for the current render. The items enter themselves in the filter's list
 * as the object is constructed, so the order of the declarations is the order in which the list
 * receives them. Position, zoom, transparency and rotation act through the render object's view,
 * while expansion and inversion return a newly drawn picture when a setting asks for it.
 */
#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "filters/FilterFrame.h"
#include "media/Shader.h"
#include "render/AnchorEffect.h"

#include <array>

// The standard transforms: position, zoom, transparency, rotation, area expansion and inversion.
namespace Effect {

// The placement filters change the render object's placement, which the output effect applies, and hand
// their picture back unchanged.
class BasicMove : public BuiltinEffect<BasicMove, MoveXYZAnchorEffect> {
public:
    ZELTO_EFFECT_HEAD(u"座標", 0x103, 1, u"基本効果")
    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;

    // The numbers after the name are the starting value, the lowest and highest value, and the
    // step. At the starting value of 0 the filter adds nothing to the placement.
    EffectItemNumber x{itemList(), u"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{itemList(), u"Z", 0, -100000, 100000, 0.01};
    // Takes the addresses of the three items, so it stands after them: members are constructed in
    // the order of their declaration.
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y, &z}};

protected:
    // The moved point: the object's position with this filter's offset.
    void drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t width,
                     int32_t height) override;
    void setCurrentAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t id,
                          uint32_t flags) override;
    void setSectionAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t section,
                          uint32_t flags) override;
    Anchor::Point4 getAnchorPosition(Render::RenderObject& render, double time) override;

private:
    // The point of the object's output view moved by `offset`, with the matrix that projects it through
    // the object's camera.
    struct AnchorPlace {
        // Homogeneous, with the fourth component set to 1 so that the matrix can also translate
        // the point.
        Anchor::Point4 point;
        Matrix transform;
    };
    // `offset` is in the order x, y, z. The callers pass either the values at the render's time or
    // those stored for a section.
    AnchorPlace placeAnchor(Render::RenderObject& render, const std::array<double, 3>& offset) const;
};

class BasicScale : public BuiltinEffect<BasicScale> {
public:
    ZELTO_EFFECT_HEAD(u"拡大率", 0x103, 1, u"基本効果")
    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;

    // Percent, multiplied into all three axes on top of their own items; 100 is neutral and 0
    // reduces the scale to nothing.
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{itemList(), u"X", 100, 0, 10000, 0.001};
    EffectItemNumber y{itemList(), u"Y", 100, 0, 10000, 0.001};
    EffectItemNumber z{itemList(), u"Z", 100, 0, 10000, 0.001};
};

class BasicAlpha : public BuiltinEffect<BasicAlpha> {
public:
    ZELTO_EFFECT_HEAD(u"透明度", 0x103, 1, u"基本効果")
    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;

    // Percent taken away: the alpha is multiplied by 1 - transparency / 100.
    EffectItemNumber transparency{itemList(), u"透明度", 0, 0, 100, 0.01};
};

class BasicAngle : public BuiltinEffect<BasicAngle> {
public:
    ZELTO_EFFECT_HEAD(u"回転", 0x103, 1, u"基本効果")
    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;

    // Added to the rotation that the view already has, so 0 is neutral.
    EffectItemNumber x{itemList(), u"X", 0, -3600, 3600, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -3600, 3600, 0.01};
    EffectItemNumber z{itemList(), u"Z", 0, -3600, 3600, 0.01};
};

class BasicExpand : public BuiltinEffect<BasicExpand> {
public:
    ZELTO_EFFECT_HEAD(u"領域拡張", 0x103, 1, u"基本効果")
    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;

    // Whole pixels added on each side. The lowest value of 0 matters: filterVideo asserts that no
    // side is negative once another one grows.
    EffectItemNumber top{itemList(), u"上", 0, 0, 4000, 1};
    EffectItemNumber bottom{itemList(), u"下", 0, 0, 4000, 1};
    EffectItemNumber left{itemList(), u"左", 0, 0, 4000, 1};
    EffectItemNumber right{itemList(), u"右", 0, 0, 4000, 1};
    EffectItemCheck fill{itemList(), u"塗りつぶし", false};
};

// The three programs of the inversion: flip, luminance and hue, alpha.
struct InvertPrograms {
    // Loads all three programs at once, whichever checks are set.
    InvertPrograms();
    Media::PixelShader flip;
    Media::PixelShader lumaHue;
    Media::PixelShader alpha;
};

// The programs are reached through common(), apart from the checks, which belong to the filter
// itself.
class BasicInvert : public FilterWithResource<BasicInvert, InvertPrograms> {
public:
    ZELTO_EFFECT_HEAD(u"反転", 0x103, 1, u"基本効果")
    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;

    EffectItemCheck vertical{itemList(), u"上下反転", false};
    EffectItemCheck horizontal{itemList(), u"左右反転", false};
    EffectItemCheck luminance{itemList(), u"輝度反転", false};
    EffectItemCheck hue{itemList(), u"色相反転", false};
    EffectItemCheck transparency{itemList(), u"透明度反転", false};
};

} // namespace Effect
