/*
 * Draws a border, a drop shadow or a bevel from the alpha and colours of a picture. Each
 * filterVideo reads its items for the current frame and passes plain numbers to a step that can
 * also be called directly. The border is drawn alone into a larger picture and the input is then
 * blended over it; the shadow is a tinted silhouette, blurred if asked, that goes either under the
 * input in one picture or out as its own object. The bevel is a single pass at the input's size.
 * Border and bevel share their constants between instances, so filling, uploading and drawing stay
 * within one DrawScope.
 */
#include "filters/DecorationFilters.h"

#include "filters/BlurFilters.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "render/CacheService.h"
#include "render/CacheVram.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace Effect {

namespace {

float squared(float value) {
    return value * value;
}

// Real division: with whole numbers a blur below 100 / size would not soften the border at all.
float limitOf(int32_t range, int32_t blur) {
    // A range of 5 with blur 5 gives (0.25 + 1)² = 1.5625, where whole numbers would cut 25 / 100
    // to 0. Blur 0 gives 1 at any range.
    return squared(float(range) * float(blur) / 100 + 1);
}

int32_t sideOf(uint32_t side) {
    return int32_t(side);
}

} // namespace

// The border.

BorderResource::BorderResource() {
    static const char* const names[2][2] = {{"borderDirect", "borderDirectPattern"},
                                            {"borderReduced", "borderReducedPattern"}};
    for (size_t reduced = 0; reduced < 2; ++reduced)
        for (size_t tiled = 0; tiled < 2; ++tiled)
            loadProgram(programs[reduced][tiled], names[reduced][tiled]);
}

void BorderFilter::preInputVideo(Render::RenderObject&) {
    Cache::CacheService* caches = cacheService();
    if (pattern.path.empty() || !caches)
        return;
    caches->vramCache().preloadResource(pattern.path);
}

RenderBufferPtr BorderFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const int32_t pixels = roundPixels(size.getValue(render));
    if (pixels <= 0)
        return buffer;
    // A pattern that cannot be read leaves the colour.
    Cache::CacheService* caches = cacheService();
    // Holds the image until border() returns, since only a raw pointer is passed on. It stays null
    // without a path or a cache service, and null selects the plain colour.
    std::shared_ptr<Media::ResourceBuffer> tile;
    if (!pattern.path.empty() && caches)
        tile = caches->vramCache().getSharedResource(pattern.path);
    return border(std::move(buffer), pixels, roundPixels(blur.getValue(render)), colorOf(render, color),
                  tile.get());
}

RenderBufferPtr BorderFilter::border(RenderBufferPtr input, int32_t size, int32_t blur,
                                     const std::array<float, 4>& color, Media::ResourceBuffer* pattern) {
    if (size <= 0)
        return input;
    auto output = drawBorder(*input, size, blur, color, pattern);
    // The sides are made signed because the input is the smaller picture: 100 pixels with a border
    // of 5 give (100 - 110) / 2 = -5, which places the input 5 pixels in. Unsigned subtraction
    // would wrap.
    const OffsetBlock centred{{(sideOf(input->width) - sideOf(output->width)) / 2,
                               (sideOf(input->height) - sideOf(output->height)) / 2}};
    drawWithBlock(framePrograms().offsetCopy, *output, {input.get()}, centred, FilterBlend::Over);
    return output;
}

RenderBufferPtr BorderFilter::drawBorder(Media::RenderBuffer& input, int32_t size, int32_t blur,
                                         const std::array<float, 4>& color, Media::ResourceBuffer* pattern) {
    const uint32_t grown = 2 * uint32_t(size);
    auto target = makePicture(input.width + grown, input.height + grown);
    // Wide borders read a copy reduced by k: the window stays within 81 × 81 samples.
    const bool reduced = size > directMax;
    // Size 100 gives k = 3 and a range of 103 / 3 = 34 samples. Size 79 gives k = 2 and a range of
    // 40, the largest that can occur.
    const int32_t k = size / directMax + 1;
    // Declared outside the branch because the draw further down still reads it.
    RenderBufferPtr small;
    if (reduced)
        small = downscale(input, k, 0, 0, (input.width + uint32_t(k) - 1) / uint32_t(k),
                          (input.height + uint32_t(k) - 1) / uint32_t(k));
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    BorderBlock& block = r.constants.staging;
    // The staging block is shared, so values left by an earlier border, such as the steps of a
    // reduced one, must be cleared first.
    block = {};
    std::copy(color.begin(), color.end(), block.color);
    if (!reduced) {
        block.offset[0] = block.offset[1] = float(-size);
        block.range = size;
        block.inverseRange = 1 / float(size);
        block.limit = limitOf(size, blur);
    } else {
        const int32_t range = (size + k) / k;
        // How far the window reaches each way, in picture pixels: size 100 with k = 3 gives 104,
        // covered in 34 steps of about 3.06 pixels. Step and offset are then turned into texture
        // coordinates, and the offset already points at the window's first sample.
        const float reach = float(2 * (k - 1) + size);
        block.ratio[0] = 1 / float(input.width);
        block.ratio[1] = 1 / float(input.height);
        for (size_t axis = 0; axis < 2; ++axis) {
            block.step[axis] = reach * block.ratio[axis] / float(range);
            block.offset[axis] = -float(size) * block.ratio[axis] - block.step[axis] * float(range);
        }
        block.range = range;
        block.inverseRange = 1 / float(range);
        block.limit = limitOf(range, blur);
        bindSampler(0);
    }
    Media::PixelShader& program = r.programs[reduced][pattern != nullptr];
    const auto& source = (reduced ? *small : input).createShaderResourceView();
    if (pattern)
        drawViews(program, *target, {source, sourceView(*pattern)}, &r.constants.upload());
    else
        drawViews(program, *target, {source}, &r.constants.upload());
    return target;
}

// The drop shadow.

RenderBufferPtr DropShadowFilter::makeShadow(Media::RenderBuffer& input, const std::array<float, 4>& shadow,
                                             int32_t spread) {
    auto silhouette = makePicture(input.width, input.height);
    drawWithBlock(framePrograms().silhouette, *silhouette, {&input},
                  ColorBlock{{shadow[0], shadow[1], shadow[2], shadow[3]}});
    if (spread <= 0)
        return silhouette;
    // The blur has to enlarge the picture, or the soft edge would be cut off at the input's sides;
    // combine() works the growth out again from the two sizes.
    return defaultBlur().blurPass(std::move(silhouette), spread, 0, BokashiFilter::Grow);
}

RenderBufferPtr DropShadowFilter::combine(Render::RenderObject& render, RenderBufferPtr input,
                                          RenderBufferPtr shadow, int32_t dx, int32_t dy) {
    auto output =
        makePicture(uint32_t(std::abs(dx)) + shadow->width, uint32_t(std::abs(dy)) + shadow->height);
    // Offsets are added to the target position to find the source, so a negative one moves a
    // picture right or down. With dx = -40 the shadow stays at 0 and the input moves instead; with
    // dx = 40 the shadow moves by 40.
    const int32_t ox = dx < 0 ? 0 : -dx;
    const int32_t oy = dy < 0 ? 0 : -dy;
    const FramePrograms programs = framePrograms();
    drawWithBlock(programs.offsetCopy, *output, {shadow.get()}, OffsetBlock{{ox, oy}});
    // The blur grew the shadow alike on both sides.
    const int32_t growX = (sideOf(shadow->width) - sideOf(input->width)) / 2;
    const int32_t growY = (sideOf(shadow->height) - sideOf(input->height)) / 2;
    // For a 100 pixel input, a 120 pixel shadow and dx = -40, the offset is 0 - 40 - 10 = -50, so
    // the input starts at 50 in a picture 160 wide.
    drawWithBlock(programs.offsetCopy, *output, {input.get()},
                  OffsetBlock{{ox + dx - growX, oy + dy - growY}}, FilterBlend::Over);
    // In that example the input's middle is at 100 and the picture's at 80, so the centre moves by
    // +20, half of -dx.
    render.view.centerX -= float(dx) * 0.5f;
    render.view.centerY -= float(dy) * 0.5f;
    return output;
}

RenderBufferPtr DropShadowFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    // Density 40 gives 0.4, which scales the colour and also serves as the alpha, keeping the tint
    // premultiplied.
    const float strength = float(density.getValue(render) * 0.01);
    const std::array<float, 4> tint = colorOf(render, color);
    const int32_t reach = roundPixels(spread.getValue(render));
    auto shadow =
        makeShadow(*buffer, {tint[0] * strength, tint[1] * strength, tint[2] * strength, strength}, reach);
    const int32_t dx = roundPixels(x.getValue(render));
    const int32_t dy = roundPixels(y.getValue(render));
    if (!separate.value)
        return combine(render, std::move(buffer), std::move(shadow), dx, dy);
    // Its own object with the object's placement, drawn before the object.
    render.view.x += float(dx);
    render.view.y += float(dy);
    render.output(shadow.get());
    // The object itself is drawn later from the same view, so the shift must not outlast the
    // shadow.
    render.view.x -= float(dx);
    render.view.y -= float(dy);
    return buffer;
}

// The bevel.

BevelResource::BevelResource() {
    loadProgram(program, "bevel");
}

RenderBufferPtr BevelFilter::bevel(RenderBufferPtr input, int32_t width, float height, float degrees) {
    // Limited to half of each side: width 20 on a 100 × 30 picture gives 15. A picture one pixel
    // wide or high gives 0 and is returned below, before the division by samples.
    const int32_t samples = std::min({width, sideOf(input->width) / 2, sideOf(input->height) / 2});
    // Without samples the pass would give the input's pixels. At height 0 it still limits the colours to
    // their alpha, as at any height.
    if (samples <= 0)
        return input;
    const float angle = degrees * -0.017453292f;
    auto output = makePicture(input->width, input->height);
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    // The depth is shared out over the samples, so a wider bevel is not a stronger one: height 1
    // over 4 samples gives 0.125 each.
    r.constants.staging = {{std::sin(angle), std::cos(angle)}, height * 0.5f / float(samples), samples};
    drawStep(r.program, *output, {input.get()}, &r.constants.upload());
    return output;
}

RenderBufferPtr BevelFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return bevel(std::move(buffer), roundPixels(width.getValue(render)), float(height.getValue(render)),
                 float(angle.getValue(render)));
}

} // namespace Effect
