#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "filters/FilterFrame.h"
#include "render/CacheInstance.h"
#include "render/OutputShaderEffect.h"

#include <cstdint>
#include <optional>

// Resize, image loop, object divide, off-screen drawing and frame line, run on the render workers; each
// fills its constants and draws under one draw scope. The image loop and the object divide run the rest
// of the object's filters and its output for each piece within their own call.
namespace Effect {

using Media::RenderBufferPtr;

class ResizeFilter : public BuiltinEffect<ResizeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"リサイズ", 0x103, 1, u"変形")

    // None when a factor is 0 or below or a side would be under one pixel.
    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
    static RenderBufferPtr resize(RenderBufferPtr input, float factorX, float factorY, bool nearest);

    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{itemList(), u"X", 100, 0, 10000, 0.001};
    EffectItemNumber y{itemList(), u"Y", 100, 0, 10000, 0.001};
    EffectItemCheck nearest{itemList(), u"補間なし", false};
    EffectItemCheck byPixels{itemList(), u"ピクセル数でサイズ指定", false};
};

class TempDraw : public BuiltinEffect<TempDraw>, private OutputShaderEffect {
public:
    ZELTO_EFFECT_HEAD(u"オフスクリーン描画", 0x103, 1, u"")

    // The object as the frame shows it, in a picture of the frame's size.
    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
};

// One object draws at most this many pieces in a frame, nested image loops and divides together; the
// rest are left out with one warning.
constexpr int32_t kMaxPiecesPerObject = 65536;

// The pieces that one object may still draw in this frame. The outermost piece filter of the object
// opens the run; piece filters that its pieces' filters run share it, so nested grids cannot multiply
// past the limit. One render worker runs an object's whole chain, so the run is per thread.
class PieceRun {
public:
    PieceRun();
    ~PieceRun();
    PieceRun(const PieceRun&) = delete;
    PieceRun& operator=(const PieceRun&) = delete;

    // Whether one more piece may be drawn; the first piece refused warns.
    bool take(const char* place);

private:
    const bool owner_;
    int32_t left_ = kMaxPiecesPerObject; // -1 once a piece was refused
    static thread_local int32_t* current_;
};

// The constants of the tiles: the source coordinate per target pixel and the shift in picture sizes.
struct ImageLoopBlock {
    float step[2];
    float offset[2];
};

struct ImageLoopResource {
    ImageLoopResource();
    Media::PixelShader tiles;
};

class ImageLoop : public FilterWithResource<ImageLoop, ImageLoopResource> {
public:
    ZELTO_EFFECT_HEAD(u"画像ループ", 0x103, 1, u"配置")

    // The tiles as one picture, or with "個別オブジェクト" each drawn as an object of its own (none).
    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
    // columns x rows tiles of the input, shifted by offset picture sizes with wrap-around.
    RenderBufferPtr tiles(Media::RenderBuffer& input, int32_t columns, int32_t rows, float offsetX,
                          float offsetY);

    EffectItemNumber columns{itemList(), u"横回数", 1, 1, 100, 1};
    EffectItemNumber rows{itemList(), u"縦回数", 1, 1, 100, 1};
    EffectItemNumber offsetX{itemList(), u"オフセットX", 0, -10000, 10000, 0.001};
    EffectItemNumber offsetY{itemList(), u"オフセットY", 0, -10000, 10000, 0.001};
    EffectItemCheck individual{itemList(), u"個別オブジェクト", false};
};

class ObjectDivide : public BuiltinEffect<ObjectDivide> {
public:
    ZELTO_EFFECT_HEAD(u"オブジェクト分割", 0x103, 1, u"配置")

    // Draws the pieces where they lay; the object's own picture goes (none).
    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    EffectItemNumber columns{itemList(), u"横分割数", 10, 1, 100, 1};
    EffectItemNumber rows{itemList(), u"縦分割数", 10, 1, 100, 1};
};

struct FrameLineBlock {
    float color[4] = {0, 0, 0, 0};
    float center[2] = {0, 0}; // of the new picture
    float offset[2] = {0, 0}; // of the old picture's origin in it, negated
    float dist[2] = {0, 0};   // from the centre to the outline
    float radius = 0;
    float len = 0;
};

struct FrameLineResource {
    FrameLineResource();
    Media::PixelShader plain;
    Media::PixelShader pattern;
    ClassConstants<FrameLineBlock> constants;
};

class FrameLineFilter : public FilterWithResource<FrameLineFilter, FrameLineResource>,
                        private Cache::CacheInstance {
public:
    ZELTO_EFFECT_HEAD(u"枠線", 0x103, 1, u"装飾")

    void preInputVideo(Render::RenderObject& render) override;
    // None when the new picture would be less than one pixel on a side.
    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;

    // The new picture round a W x H one and its constants, or nothing under one pixel a side.
    struct Shape {
        uint32_t width, height;
        FrameLineBlock block;
    };
    static std::optional<Shape> shapeFor(uint32_t width, uint32_t height, int32_t x, int32_t y, int32_t size,
                                         int32_t roundness);
    // The frame drawn in the block's colour, or tiled from `pattern` when one is given.
    RenderBufferPtr frame(Media::RenderBuffer& input, const Shape& shape, Media::ResourceBuffer* pattern);

    EffectItemNumber x{itemList(), u"X", 0, -1000, 1000, 1};
    EffectItemNumber y{itemList(), u"Y", 0, -1000, 1000, 1};
    EffectItemNumber size{itemList(), u"サイズ", 10, 0, 1000, 1};
    EffectItemNumber roundness{itemList(), u"丸み", 0, 0, 1000, 1};
    EffectItemColor color{itemList(), u"枠色", 255, 255, 255};
    EffectItemFile pattern{itemList(), u"パターン画像", mediaFileFilter(MediaKind::Image)};
};

} // namespace Effect
