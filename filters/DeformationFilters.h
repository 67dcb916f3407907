#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "filters/FilterFrame.h"
#include "render/AnchorEffect.h"

#include <array>
#include <cstdint>

// The deformation filters and the quake, run on the render workers. Each fills its class constants and
// draws under one draw scope, so filters on other workers never see its values.
namespace Effect {

using Media::RenderBufferPtr;

struct DisplacementBlock {
    float offset[2] = {0, 0};          // of the map's centre from the target's origin, negated
    float len[2] = {0, 0};             // what red and green amount to, by the method
    float inverseMaskSize[2] = {0, 0}; // 1 / the map's size on the picture
    float angleS = 0;
    float angleC = 1;
    int32_t type = 0;
    int32_t unused[3] = {0, 0, 0};
};

struct DisplacementResource {
    DisplacementResource();
    Media::PixelShader move; // the move and the scale
    Media::PixelShader rotate;
    ClassConstants<DisplacementBlock> constants;
};

class DisplacementFilter
    : public FilterWithResource<DisplacementFilter, DisplacementResource, MoveXYAnchorEffect> {
public:
    ZELTO_EFFECT_HEAD(u"ディスプレイスメントマップ", 0x103, 1, u"変形")
    DisplacementFilter() {
        notifyOnEdit({&mode});
        updateItemState();
    }

    void preInputVideo(Render::RenderObject& render) override;
    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
    // A new method shows its own amount rows.
    bool handleEvent(EffectEventRecord& record) override;
    void updateItemState() override;

    // The values of one frame.
    struct Values {
        int32_t size;   // the side asked of the map
        float aspect;   // -1 ... 1
        bool fit;       // the map spreads over the whole picture
        double angle;   // radians
        double x, y;    // the map's centre from the picture's
        int32_t blur;   // of the map
        int32_t method; // 0 move, 1 scale, 2 turn
        double deformX, deformY, deformScale, deformAspect, deformRotation;
    };
    // Whether the values leave no map to deform by.
    static bool leavesNoMap(const Values& values);
    // The constants for a W x H picture under a map drawn `mapWidth` x `mapHeight` on it.
    static DisplacementBlock blockFor(const Values& values, uint32_t width, uint32_t height, float mapWidth,
                                      float mapHeight);
    // Draws `input` deformed by `map`, whose pixels count `scale` picture pixels each. W x H stays.
    RenderBufferPtr displace(RenderBufferPtr input, Media::RenderBuffer& map, double scale,
                             const Values& values);

    EffectItemNumber x{itemList(), u"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{itemList(), u"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
    EffectItemNumber angle{itemList(), u"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{itemList(), u"サイズ", 200, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.001};
    EffectItemNumber blur{itemList(), u"ぼかし", 5, 0, 1000, 1};
    EffectItemNumber deformX{itemList(), u"変形X", 0, -5000, 5000, 0.01};
    EffectItemNumber deformY{itemList(), u"変形Y", 0, -5000, 5000, 0.01};
    EffectItemNumber deformScale{itemList(), u"拡大変形", 0, -5000, 5000, 0.01};
    EffectItemNumber deformAspect{itemList(), u"拡大縦横", 0, -100, 100, 0.001};
    EffectItemNumber deformRotation{itemList(), u"回転変形", 0, -5000, 5000, 0.01};
    EffectItemSelect mode{itemList(), u"変形方法", 0, OptionList::displacementModes()};
    EffectItemMaskSelect map{itemList(), u"マップの種類", &fitScene};
    EffectItemCheck fitScene{itemList(), u"シーンの長さを合わせる", false};
    EffectItemCheck fitSize{itemList(), u"元のサイズに合わせる", false};

private:
    Values valuesAt(const Render::RenderObject& render) const;
};

struct PolarBlock {
    float rsize = 0;  // the rim's radius
    float offset = 0; // the centre width
    float pix = 0;    // the first column's turn
    float pia = 0;    // the swirl
    float pio = 0;    // the swirl's footprint
    float kx = 0;     // source columns per radian
    float ky = 0;     // source rows per pixel of radius
    float unused = 0;
};

struct PolarResource {
    PolarResource();
    Media::PixelShader polar;
    ClassConstants<PolarBlock> constants;
};

class PolarFilter : public FilterWithResource<PolarFilter, PolarResource> {
public:
    ZELTO_EFFECT_HEAD(u"極座標変換", 0x103, 1, u"変形")

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // The constants for a W x H picture and the side of the square they make.
    static PolarBlock blockFor(uint32_t width, uint32_t height, double centerWidth, double zoom,
                               double degrees, float swirl);
    static uint32_t sideOf(const PolarBlock& block);

    EffectItemNumber centerWidth{itemList(), u"中心幅", 0, 0, 2000, 1};
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 100, 800, 0.01};
    EffectItemNumber angle{itemList(), u"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber swirl{itemList(), u"渦巻", 0, -8, 8, 0.001};
};

struct RippleBlock {
    float center[2] = {0, 0};
    float multiply[2] = {0, 0}; // 1 / (2·幅), 高さ / 2
    float offset = 0;           // how far the front ring has travelled
    int32_t rippleNum = 0;
    int32_t interval = 1;
    int32_t amplifier = 0;
};

struct RippleResource {
    RippleResource();
    Media::PixelShader ripple;
    ClassConstants<RippleBlock> constants;
};

class RippleFilter : public FilterWithResource<RippleFilter, RippleResource, MoveXYAnchorEffect> {
public:
    ZELTO_EFFECT_HEAD(u"波紋", 0x103, 1, u"変形")

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
    // The constants for a W x H picture at the render object's time.
    RippleBlock blockAt(const Render::RenderObject& render, uint32_t pictureWidth,
                        uint32_t pictureHeight) const;
    RenderBufferPtr ripple(RenderBufferPtr input, const RippleBlock& block);

    EffectItemNumber centerX{itemList(), u"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{itemList(), u"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{itemList(), u"Group", {&centerX, &centerY}};
    EffectItemNumber width{itemList(), u"幅", 30, 1, 400, 0.1};
    EffectItemNumber height{itemList(), u"高さ", 15, -400, 400, 0.1};
    EffectItemNumber speed{itemList(), u"速度", 150, -2000, 2000, 0.1};
    EffectItemInteger count{itemList(), u"波紋数", 0, 0, 0, 100};
    EffectItemInteger interval{itemList(), u"波紋間隔", 0, 0, 0, 100};
    EffectItemInteger amplification{itemList(), u"増幅減衰回数", 0, 0, -100, 100};
};

struct RasterBlock {
    int32_t type = 0; // 1: random amplitudes
    float length = 0; // the amplitude in pixels
    float cycle = 0;  // the wave's phase in rows
    float PI2divideRange = 0;
    float divideRange = 0;
    float unused[3] = {0, 0, 0};
};

struct RasterResource {
    RasterResource();
    // Indexed by random amplitudes, then vertical.
    std::array<std::array<Media::PixelShader, 2>, 2> programs;
    ClassConstants<RasterBlock> constants;
};

class RasterFilter : public FilterWithResource<RasterFilter, RasterResource> {
public:
    ZELTO_EFFECT_HEAD(u"ラスター", 0x103, 1, u"変形")

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
    // Amplitude and wave length in pixels, `cycles` the waves that pass per second, `seconds` the
    // object's time; `noise`, the smooth random texture, gives random amplitudes when set.
    RenderBufferPtr raster(RenderBufferPtr input, int32_t amplitude, int32_t waveLength, double cycles,
                           double seconds, bool vertical, Media::ResourceBuffer* noise);

    EffectItemNumber width{itemList(), u"横幅", 100, 0, 2000, 1};
    EffectItemNumber height{itemList(), u"高さ", 100, 0, 2000, 1};
    EffectItemNumber period{itemList(), u"周期", 1, -40, 40, 0.01};
    EffectItemCheck vertical{itemList(), u"縦ラスター", false};
    EffectItemCheck randomAmplitude{itemList(), u"ランダム振幅", false};
};

class QuakeFilter : public BuiltinEffect<QuakeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"振動", 0x103, 1, u"アニメーション効果")

    // Moves the object; the picture passes unchanged.
    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // The offset that the filter's values give the render object at its frame.
    std::array<float, 3> offsetAt(const Render::RenderObject& render) const;

    EffectItemNumber x{itemList(), u"X", 10, -500, 500, 1};
    EffectItemNumber y{itemList(), u"Y", 10, -500, 500, 1};
    EffectItemNumber z{itemList(), u"Z", 0, -500, 500, 1};
    EffectItemNumber period{itemList(), u"周期", 1, 1, 100, 1};
    EffectItemCheck randomStrength{itemList(), u"ランダムに強さを変える", true};
    EffectItemCheck complex{itemList(), u"複雑に振動", false};
};

// The object's time in seconds at the render object's frame.
double objectSeconds(const Render::RenderObject& render);

} // namespace Effect
