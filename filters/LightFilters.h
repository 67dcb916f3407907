#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "filters/FilterFrame.h"

#include <array>
#include <cstdint>
#include <optional>

// Glow, bloom, flash, diffusion and light. They run on the render workers, one filter step at a time:
// the constant staging copies of the class resources are written without a lock, under the draw scope of
// their draws.
namespace Effect {

class BokashiFilter;
class BlurFilter;
using Media::RenderBufferPtr;

// The bright parts of `input` as light: luma above `threshold` times `strength`, tinted by `color` when
// one is given.
RenderBufferPtr extractLight(Media::RenderBuffer& input, float threshold, float strength,
                             const std::optional<std::array<float, 4>>& color);

struct StreakBlock {
    float offset[2] = {0, 0}; // of the target's origin in source pixels
    float step[2] = {0, 0};
    float stepRatio = 1; // of the backward steps to the forward ones
    int32_t sampleNum = 0;
    float unused[2] = {0, 0};
};

struct GlowResource {
    GlowResource();
    Media::PixelShader streak;
    ClassConstants<StreakBlock> constants;
};

// The values of a glow, in the items' units.
struct Glow {
    double strength = 40;
    int32_t spread = 50;
    double angle = 25;
    double threshold = 80;
    double ratio = 100;
    int32_t blur = 1;
    int32_t shape = 1;
    std::optional<std::array<float, 4>> color;
    bool lightOnly = false;
    bool fixedSize = false;
};

class GlowFilter : public FilterWithResource<GlowFilter, GlowResource> {
public:
    ZELTO_EFFECT_HEAD(u"グロー", 0x103, 1, u"光効果")
    EffectItemNumber strength{itemList(), u"強さ", 40, 0, 500, 0.01};
    EffectItemNumber spread{itemList(), u"拡散", 50, 0, 500, 1};
    EffectItemNumber angle{itemList(), u"角度", 25, -3600, 3600, 0.01};
    EffectItemNumber threshold{itemList(), u"しきい値", 80, 0, 200, 0.1};
    EffectItemNumber ratio{itemList(), u"比率", 100, 0, 100, 0.1};
    EffectItemNumber blur{itemList(), u"ぼかし", 1, 0, 50, 1};
    EffectItemSelect shape{itemList(), u"形状", 1, OptionList::glowShapes()};
    EffectItemColor color{itemList(), u"光色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemCheck lightOnly{itemList(), u"光成分のみ", false};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    RenderBufferPtr glow(RenderBufferPtr input, const Glow& values, BokashiFilter& blurs);
    // Adds a streak of `light` of `length` at `degrees`, reaching `backward` as far back, onto `target`.
    void addStreak(Media::RenderBuffer& light, Media::RenderBuffer& target, float length, float backward,
                   float degrees);
};

// The values of a bloom, in the items' units.
struct Bloom {
    double strength = 100;
    int32_t spread = 250;
    double threshold = 80;
    int32_t spreadSpeed = 0;
    std::optional<std::array<float, 4>> color;
    bool fixedSize = false;
};

class BloomFilter : public BuiltinEffect<BloomFilter> {
public:
    ZELTO_EFFECT_HEAD(u"発光", 0x103, 1, u"光効果")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 500, 0.1};
    EffectItemNumber spread{itemList(), u"拡散", 250, 10, 1000, 1};
    EffectItemNumber threshold{itemList(), u"しきい値", 80, 0, 200, 0.1};
    EffectItemNumber spreadSpeed{itemList(), u"拡散速度", 0, 0, 60, 1};
    EffectItemColor color{itemList(), u"光色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // The four halo radii: the spread, then each the previous times (speed + 50) %.
    static std::array<int32_t, 4> radii(int32_t spread, int32_t speed);
    static RenderBufferPtr bloom(RenderBufferPtr input, const Bloom& values, BokashiFilter& blurs);
};

// The values of a flash, in the items' units.
struct Flash {
    double strength = 100;
    float x = 0;
    float y = 0;
    int32_t blend = 0;
    std::optional<std::array<float, 4>> color;
    bool fixedSize = false;
};

class FlashFilter : public BuiltinEffect<FlashFilter> {
public:
    ZELTO_EFFECT_HEAD(u"閃光", 0x103, 1, u"光効果")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 100, 0.1};
    EffectItemNumber x{itemList(), u"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{itemList(), u"Y", 0, -2000, 2000, 0.1};
    EffectItemSelect blend{itemList(), u"合成モード", 0, OptionList::flashModes()};
    EffectItemColor color{itemList(), u"光色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // A radial burst of the picture toward the centre; `centerOffset` (the render object's) moves with
    // the burst's unequal growth.
    static RenderBufferPtr flash(RenderBufferPtr input, const Flash& values, float centerOffset[2],
                                 BlurFilter& radial);
};

struct DiffusionResource {
    DiffusionResource();
    Media::PixelShader diffuse; // reads the shared constant block
};

class DiffusionFilter : public FilterWithResource<DiffusionFilter, DiffusionResource> {
public:
    ZELTO_EFFECT_HEAD(u"拡散光", 0x103, 1, u"光効果")
    EffectItemNumber strength{itemList(), u"強さ", 50, 0, 100, 0.1};
    EffectItemNumber spread{itemList(), u"拡散", 12, 0, 500, 1};
    EffectItemCheck fixedSize{itemList(), u"サイズ固定", false};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    RenderBufferPtr diffuse(RenderBufferPtr input, float level, int32_t spread, bool fixed,
                            BokashiFilter& blurs);
};

struct LightBlock {
    float color[4] = {1, 1, 1, 1};
    int32_t range = 0;
    float divide = 1;
    float unused[2] = {0, 0};
};

struct LightResource {
    LightResource();
    Media::PixelShader growHorizontal;         // all channels, x - 2·range ... x
    Media::PixelShader growVertical;           // alpha times colour, y - 2·range ... y
    Media::PixelShader centredHorizontal;      // all channels, x - range ... x + range
    Media::PixelShader centredVertical;        // alpha times colour
    Media::PixelShader centredVerticalInverse; // (1 - alpha) times colour
    ClassConstants<LightBlock> constants;
};

// The values of a light, in the items' units.
struct Light {
    double strength = 100;
    int32_t spread = 25;
    double ratio = 0;
    bool backLight = false;
    std::array<float, 4> color{1, 1, 1, 1};
};

class LightFilter : public FilterWithResource<LightFilter, LightResource> {
public:
    ZELTO_EFFECT_HEAD(u"ライト", 0x103, 1, u"光効果")
    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 300, 0.1};
    EffectItemNumber spread{itemList(), u"拡散", 25, 0, 500, 1};
    EffectItemNumber ratio{itemList(), u"比率", 0, -100, 100, 0.1};
    EffectItemCheck backLight{itemList(), u"逆光", false};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    RenderBufferPtr light(RenderBufferPtr input, const Light& values);

private:
    void addInnerLight(Media::RenderBuffer& input, float inner, int32_t range, bool backLight);
    RenderBufferPtr withOuterLight(RenderBufferPtr input, float outer, int32_t range);
};

} // namespace Effect
