#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "filters/FilterFrame.h"
#include "render/CacheInstance.h"

#include <array>
#include <cstdint>

// Border, drop shadow and bevel. They run on the render workers; each fills its constants under the draw
// scope of the draw that reads them, as instances of a class share its resource.
namespace Effect {

using Media::RenderBufferPtr;

struct BorderBlock {
    float color[4] = {0, 0, 0, 0};
    float offset[2] = {0, 0};
    float step[2] = {0, 0};  // between samples of the reduced copy, in texture coordinates
    float ratio[2] = {0, 0}; // 1 / the picture's size
    int32_t range = 0;       // samples each way from the centre
    float inverseRange = 0;
    float limit = 1; // the weighted coverage that gives the full border
    float unused[3] = {0, 0, 0};
};

// Indexed by [reduced][pattern].
struct BorderResource {
    BorderResource();
    std::array<std::array<Media::PixelShader, 2>, 2> programs;
    ClassConstants<BorderBlock> constants;
};

class BorderFilter : public FilterWithResource<BorderFilter, BorderResource>, private Cache::CacheInstance {
public:
    ZELTO_EFFECT_HEAD(u"縁取り", 0x103, 1, u"装飾")
    EffectItemNumber size{itemList(), u"サイズ", 5, 0, 500, 1};
    EffectItemNumber blur{itemList(), u"ぼかし", 5, 0, 100, 1};
    EffectItemColor color{itemList(), u"縁色", 255, 255, 255};
    EffectItemFile pattern{itemList(), u"パターン画像", mediaFileFilter(MediaKind::Image)};

    // Up to this size the border reads the picture itself; wider ones read a copy reduced to fit.
    static constexpr int32_t directMax = 40;

    void preInputVideo(Render::RenderObject& render) override;
    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // The input in the middle of a border of `size` pixels; size 0 hands the input back.
    RenderBufferPtr border(RenderBufferPtr input, int32_t size, int32_t blur,
                           const std::array<float, 4>& color, Media::ResourceBuffer* pattern);
    // The picture grown by `size` on each side holding the border alone, in `color` or the tiled pattern.
    RenderBufferPtr drawBorder(Media::RenderBuffer& input, int32_t size, int32_t blur,
                               const std::array<float, 4>& color, Media::ResourceBuffer* pattern);
};

class DropShadowFilter : public BuiltinEffect<DropShadowFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ドロップシャドウ", 0x103, 1, u"装飾")
    EffectItemNumber x{itemList(), u"X", -40, -1000, 1000, 1};
    EffectItemNumber y{itemList(), u"Y", 24, -1000, 1000, 1};
    EffectItemNumber density{itemList(), u"濃さ", 40, 0, 100, 0.1};
    EffectItemNumber spread{itemList(), u"拡散", 10, 0, 500, 1};
    EffectItemColor color{itemList(), u"影色", 0, 0, 0};
    EffectItemCheck separate{itemList(), u"影を別オブジェクトで描画", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // The object's silhouette in `shadow` (colour times density, premultiplied), blurred by `spread`.
    static RenderBufferPtr makeShadow(Media::RenderBuffer& input, const std::array<float, 4>& shadow,
                                      int32_t spread);
    // The shadow moved by (dx, dy) behind the input, in one picture; the render object's centre moves
    // so that the input keeps its place.
    static RenderBufferPtr combine(Render::RenderObject& render, RenderBufferPtr input,
                                   RenderBufferPtr shadow, int32_t dx, int32_t dy);
};

struct BevelBlock {
    float step[2] = {0, 0}; // towards the darkened side
    float depth = 0;
    int32_t sampleNum = 0;
};

struct BevelResource {
    BevelResource();
    Media::PixelShader program;
    ClassConstants<BevelBlock> constants;
};

class BevelFilter : public FilterWithResource<BevelFilter, BevelResource> {
public:
    ZELTO_EFFECT_HEAD(u"凸エッジ", 0x103, 1, u"装飾")
    EffectItemNumber width{itemList(), u"幅", 4, 0, 100, 1};
    EffectItemNumber height{itemList(), u"高さ", 1, 0, 3, 0.01};
    EffectItemNumber angle{itemList(), u"角度", 45, -3600, 3600, 0.01};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // Edges lit from `degrees` over `width` pixels (at most half the picture), raised by `height`.
    RenderBufferPtr bevel(RenderBufferPtr input, int32_t width, float height, float degrees);
};

} // namespace Effect
