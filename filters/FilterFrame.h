#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItems.h"
#include "media/Buffers.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/Shader.h"
#include "render/RenderObject.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>

// What every built-in video filter shares: the pictures it makes, the programs and constant blocks it
// draws with, the blend states it names and its class resource. Filters run on the render workers, one
// filter step at a time, so the staging copies and the shared constant block are used without locks.
namespace Effect {

// Width and height of every picture a filter makes are cut to this.
constexpr uint32_t kMaxPictureSide = Media::ResourceBuffer::maxSize;

// A pixel count from a filter value: the nearest integer, halves away from zero.
inline int32_t roundPixels(double value) {
    return static_cast<int32_t>(std::lround(value));
}

// A working-format picture to draw into, each side cut to kMaxPictureSide (and at least 1).
Media::RenderBufferPtr makePicture(uint32_t width, uint32_t height);

// A copy of the picture at its size.
Media::RenderBufferPtr copyOf(Media::RenderBuffer& source);

// The blend states of the state list that the filters name (src = program output, dst = target).
enum class FilterBlend : uint8_t {
    Over = 0,           // src + dst(1 - srcα)
    PaintInside = 3,    // src·dstα + dst(1 - srcα), dstα kept
    Replace = 4,        // blending off
    MaskByAlpha = 8,    // dst·srcα
    InverseMask = 9,    // dst(1 - srcα)
    AddLight = 12,      // src + dst, srcα + dstα(1 - srcα)
    AddPicture = 13,    // src + dst, srcα(1 - dstα) + dstα
    Tint = 15,          // src·dstα
    MultiplyColor = 17, // dst·srcα, dstα kept
    AddLightInside = 19 // src·dstα + dst, dstα kept
};
const Media::BlendState* blendState(FilterBlend blend);

// The shared 16-byte constant block of the shader list: fills its contents with `block` and hands back
// the buffer to bind. Other render code fills the block too, so the caller holds the DrawScope that
// covers the draw that reads it (drawWithBlock does both).
const std::shared_ptr<Gpu::Buffer>& sharedConstants(const void* block);
template <typename Block> const std::shared_ptr<Gpu::Buffer>& sharedConstants(const Block& block) {
    static_assert(sizeof(Block) == 16, "the shared block holds 16 bytes");
    return sharedConstants(static_cast<const void*>(&block));
}

// One drawing step: binds the constants to the pixel stage, the target with a viewport over all of it,
// the sources as textures 0, 1, ..., the program and the blend state, draws the quad and unbinds the
// sources and the target.
void drawStep(Media::PixelShader& program, Media::RenderBuffer& target,
              std::initializer_list<Media::RenderBuffer*> sources,
              const std::shared_ptr<Gpu::Buffer>* constants = nullptr,
              FilterBlend blend = FilterBlend::Replace);

// drawStep for sources that the filters did not make (cached images, shared tables), given as views.
void drawViews(Media::PixelShader& program, Media::RenderBuffer& target,
               std::initializer_list<std::shared_ptr<Gpu::View>> sources,
               const std::shared_ptr<Gpu::Buffer>* constants = nullptr,
               FilterBlend blend = FilterBlend::Replace);

// The view through which a program reads `texture`, made on first use. Under the caller's DrawScope,
// which also keeps two threads from making the view of a shared texture at once.
const std::shared_ptr<Gpu::View>& sourceView(Media::ResourceBuffer& texture);

// Binds entry `index` of the sampler list as pixel sampler 0 unless it is bound already; under the
// caller's DrawScope.
void bindSampler(size_t index);

// drawStep with `block` in the shared constant block, filled under the step's draw scope.
template <typename Block>
void drawWithBlock(Media::PixelShader& program, Media::RenderBuffer& target,
                   std::initializer_list<Media::RenderBuffer*> sources, const Block& block,
                   FilterBlend blend = FilterBlend::Replace) {
    Media::Direct3DService::DrawScope scope;
    drawStep(program, target, sources, &sharedConstants(block), blend);
}

// The general programs of the shader list by the names the filters use.
struct FramePrograms {
    Media::PixelShader& copy;                // texel at pos
    Media::PixelShader& offsetCopy;          // int2 offset; transparent outside
    Media::PixelShader& clampedOffsetCopy;   // int2 offset; coordinates clamped to the source
    Media::PixelShader& alphaScale;          // float alpha; all four channels
    Media::PixelShader& solidColor;          // float4 colour
    Media::PixelShader& lightThreshold;      // threshold, ratio, limit
    Media::PixelShader& exponentialBase;     // base
    Media::PixelShader& logarithmicBase;     // baseInverse
    Media::PixelShader& horizontalDownscale; // int step, int offset
    Media::PixelShader& verticalDownscale;   // int step, int offset
    Media::PixelShader& blendComposite;      // int blend, float alpha; texture 1: the destination
    Media::PixelShader& silhouette;          // float4 colour; texel alpha × the colour
};
FramePrograms framePrograms();

// The constant blocks of those programs.
struct OffsetBlock {
    int32_t offset[2];
    int32_t unused[2] = {0, 0};
};
struct AlphaBlock {
    float alpha;
    float unused[3] = {0, 0, 0};
};
struct ColorBlock {
    float color[4];
};
struct DownscaleBlock {
    int32_t step;
    int32_t offset;
    int32_t unused[2] = {0, 0};
};

// The picture reduced by `step` on both axes into width × height: each texel averages a step × step
// block of a grid that starts at (offsetX, offsetY), indices clamped to the picture. Rows first.
Media::RenderBufferPtr downscale(Media::RenderBuffer& input, int32_t step, int32_t offsetX, int32_t offsetY,
                                 uint32_t width, uint32_t height);

// A program built into the program, made from its byte code (the source shaders/<name>.ps.hlsl or
// .cs.hlsl); failures throw the device's error, which leaves the class unregistered.
void loadProgram(Media::PixelShader& program, const char* name);
void loadProgram(Media::ComputeShader& program, const char* name);

// A class's own constant buffer with the staging copy that the filter fills before each upload. Draws
// copy their constants when they are recorded, so a filter that fills and uploads under the DrawScope of
// its draws never sees another thread's values.
template <typename Block> class ClassConstants {
public:
    static_assert(sizeof(Block) % 16 == 0, "constant buffers hold whole 16-byte rows");
    ClassConstants() { buffer_.create(nullptr, sizeof(Block)); }

    const std::shared_ptr<Gpu::Buffer>& upload() {
        buffer_.update(&staging);
        return buffer_.buffer;
    }

    Block staging{};

private:
    Media::ConstantBufferCommon buffer_;
};

// The frame of a filter class with its own programs: the class's CommonResource (its programs and
// constants) is made once, with the prototype at registration, and every instance made from the
// prototype shares it. `Resource` is the class's CommonResource, constructible without arguments.
// Made on the UI thread before the render workers start; afterwards only the filter step that runs
// writes its constant staging copies, the render service never running two steps at once.
template <typename T, typename Resource, typename Base = EffectBase>
class FilterWithResource : public BuiltinEffect<T, Base> {
public:
    using CommonResource = Resource;

    void createCommonResource() override { common_ = std::make_shared<Resource>(); }
    void shareResource(const EffectBase& prototype) override {
        common_ = dynamic_cast<const FilterWithResource&>(prototype).common_;
    }

protected:
    Resource& common() const {
        assert(common_ && "the class resource is made at registration");
        return *common_;
    }

private:
    std::shared_ptr<Resource> common_;
};

// A colour item's value at the render object's time, through the extended colour setting when one acts
// on the object.
inline std::array<float, 4> colorOf(const Render::RenderObject& render, const EffectItemColor& item) {
    return item.getValue(render, render.expandedColor);
}

} // namespace Effect
