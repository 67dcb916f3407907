/*
 * Runs the colour correction, gradient, single-colour tint, colour replacement and colour shift as
 * GPU draws. The filterVideo methods read their items for the current frame and pass plain values
 * to a worker method, and percentages become fractions on the way. A worker fills the constants
 * that its class shares, uploads them and draws, so staging has to be complete before the upload
 * that feeds a draw. The gradient paints onto its input, while the others draw into a new picture.
 * Colour replacement also borrows the key map passes of ChromaKeyFilter.
 */
#include "filters/ColorFilters.h"

#include "filters/ColorKeys.h"
#include "filters/Prototypes.h"
#include "media/Direct3DService.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"

#include <cmath>
#include <numbers>

namespace Effect {

namespace {

struct YCbCr {
    float y, cb, cr;
};

// The luma weights add up to 1 and each chroma row adds up to 0, so greys have no chroma and white
// has luma 1. Chroma is signed, with no 0.5 bias: pure red gives (0.299, -0.169, 0.5).
YCbCr toYCbCr(float r, float g, float b) {
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.331f * g + 0.5f * b,
            0.5f * r - 0.419f * g - 0.081f * b};
}

YCbCr toYCbCr(const std::array<float, 4>& c) {
    return toYCbCr(c[0], c[1], c[2]);
}

// A transparent colour for an unset item.
std::array<float, 4> colorOrNone(const Render::RenderObject& render, const EffectItemColor& item) {
    if (item.unset)
        return {0, 0, 0, 0};
    return colorOf(render, item);
}

// Sampler 0 reads transparent black outside; under the caller's draw scope.
void bindTransparentSampler() {
    auto& service = Media::Direct3DService::Get();
    const Media::SamplerState* sampler =
        (*Resource::sharedShaderLists().samplerStates)[0].createResource().get();
    // The cache remembers the bound sampler, so a repeated bind costs no context call. Whoever
    // sets the sampler must record it here too, or a later comparison would skip a bind that is
    // needed.
    auto& cache = service.cache();
    if (cache.currentSampler == sampler)
        return;
    service.context->setSampler(Gpu::ShaderStage::Pixel, 0, sampler->sampler);
    cache.currentSampler = sampler;
}

} // namespace

// 色調補正

ColorCorrectionResource::ColorCorrectionResource() {
    loadProgram(correct, "colorCorrection");
}

ColorCorrectionBlock ColorFilter::constantsOf(const ColorCorrection& values) {
    const auto contrast = float(values.contrast * 0.01);
    const auto hue = float(values.hue) * 0.017453292f;
    const auto luminance = float(values.luminance * 0.01);
    const auto chroma = float(values.saturation * 0.01);
    // The test is exact: a hue of 360 degrees is not neutral and still switches the YUV step on.
    const bool neutral = hue == 0 && luminance == 1 && chroma == 1;
    // The contrast is folded into the brightness offset. Taken as c * contrast + offset,
    // brightness 100 keeps 0.5 fixed: contrast 50 gives (1 - 1.5) * 0.5 + 0.5 = 0.25, and 0.5 *
    // 0.5 + 0.25 is 0.5 again. At 100 and 100 the offset is 0.
    return {(float(values.brightness * 0.01) - 1.5f) * contrast + 0.5f,
            contrast,
            hue,
            luminance,
            chroma,
            values.saturate ? 1 : 0,
            neutral ? 0 : 1,
            0};
}

RenderBufferPtr ColorFilter::correct(RenderBufferPtr input, const ColorCorrection& values) {
    auto& r = common();
    auto output = makePicture(input->width, input->height);
    Media::Direct3DService::DrawScope scope;
    r.constants.staging = constantsOf(values);
    drawStep(r.correct, *output, {input.get()}, &r.constants.upload());
    return output;
}

RenderBufferPtr ColorFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return correct(std::move(buffer),
                   {brightness.getValue(render), contrast.getValue(render), hue.getValue(render),
                    luminance.getValue(render), saturation.getValue(render), saturate.value});
}

// グラデーション

GradationResource::GradationResource() {
    loadProgram(gradient, "gradation");
}

RenderBufferPtr GradationFilter::lay(RenderBufferPtr input, const Gradation& values) {
    const double theta = values.angle * std::numbers::pi / 180;
    GradationBlock block;
    std::copy(values.startColor.begin(), values.startColor.end(), block.col0);
    std::copy(values.endColor.begin(), values.endColor.end(), block.col1);
    // Added to a pixel position, this gives the position relative to the gradient's centre. For a
    // width of 200 and centerX 10 it is -110, so x = 110 becomes 0.
    block.offset[0] = -(float(input->width) / 2 + values.centerX);
    block.offset[1] = -(float(input->height) / 2 + values.centerY);
    // Angle 0 points to (0, -1), up the picture, and 90 to (1, 0), to the right.
    block.direction[0] = float(std::sin(theta));
    block.direction[1] = float(-std::cos(theta));
    // The linear shape's edge is one pixel wide at width 0.
    block.range = values.width + (values.shape == 0 ? 1 : 0);
    block.type = values.shape;
    auto& r = common();
    auto gradient = makePicture(input->width, input->height);
    {
        Media::Direct3DService::DrawScope scope;
        r.constants.staging = block;
        // The gradient is first drawn alone at full strength; the strength enters when it is
        // composited below.
        drawStep(r.gradient, *gradient, {}, &r.constants.upload());
    }
    const FramePrograms programs = framePrograms();
    // Mode 0 needs no look at the pixels underneath, so the blend state alone paints the scaled
    // gradient onto the input.
    if (values.blend == 0) {
        drawWithBlock(programs.alphaScale, *input, {gradient.get()}, AlphaBlock{values.strength},
                      FilterBlend::PaintInside);
        return input;
    }
    // The other modes compute from the pixels underneath. Direct3D cannot sample a picture while
    // drawing into it, so the shader reads a copy.
    auto destination = copyOf(*input);
    const struct {
        int32_t blend;
        float alpha;
        // Pads the block to 16 bytes, the unit in which constant buffers are sized.
        float unused[2] = {0, 0};
    } composite{values.blend, values.strength};
    drawWithBlock(programs.blendComposite, *input, {gradient.get(), destination.get()}, composite,
                  FilterBlend::PaintInside);
    return input;
}

RenderBufferPtr GradationFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return lay(std::move(buffer),
               {float(strength.getValue(render) * 0.01), float(centerX.getValue(render)),
                float(centerY.getValue(render)), angle.getValue(render), float(width.getValue(render)),
                blend.value, shape.value, colorOrNone(render, startColor), colorOrNone(render, endColor)});
}

// 単色化

MonochromeResource::MonochromeResource() {
    loadProgram(tint, "monochrome");
}

RenderBufferPtr MonochromeFilter::tint(RenderBufferPtr input, float strength,
                                       const std::array<float, 4>& color, bool keepLuma) {
    const YCbCr target = toYCbCr(color);
    auto& r = common();
    auto output = makePicture(input->width, input->height);
    Media::Direct3DService::DrawScope scope;
    // A level of 0 leaves a component as it is. With strength 0.4 and luma kept the levels are (0,
    // 0.4, 0.4), so just the chroma moves; a white target has no chroma and so leads to greys.
    r.constants.staging = {
        {keepLuma ? 0 : strength, strength, strength, 0}, {target.y, target.cb, target.cr}, 0};
    drawStep(r.tint, *output, {input.get()}, &r.constants.upload());
    return output;
}

RenderBufferPtr MonochromeFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return tint(std::move(buffer), float(strength.getValue(render) * 0.01), colorOf(render, color),
                keepLuminance.value);
}

// 特定色域変換

ColorChangeResource::ColorChangeResource() {
    loadProgram(change, "colorChange");
    loadProgram(changeEroded, "colorChangeEroded");
}

RenderBufferPtr ColorChangeFilter::change(RenderBufferPtr input, ChromaKeyFilter& keyMaps,
                                          const ChromaKeySettings& keys, const std::array<float, 3>& after) {
    const YCbCr to = toYCbCr(after[0], after[1], after[2]);
    const YCbCr from = toYCbCr(keys.color[0], keys.color[1], keys.color[2]);
    // Side of the square window around a pixel: border 1 gives 3, and the sum over the window is
    // then scaled by 1/9.
    const float side = float(2 * keys.border + 1);
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    // The key map stages its values in ChromaKeyFilter's own constants, so this class's block can
    // be filled afterwards without disturbing it.
    auto map = keyMaps.makeKeyMap(*input, keys);
    // Black as the colour before has luma 0; the floor of 0.001 keeps that value above zero for
    // the shader.
    r.constants.staging = {to.y,
                           to.cb,
                           to.cr,
                           std::max(from.y, 0.001f),
                           from.cb,
                           from.cr,
                           keys.border,
                           1 / (side * side),
                           keys.colorCorrection ? 1.0f : 0.0f,
                           {}};
    auto output = makePicture(input->width, input->height);
    // Without a border the window is the pixel itself, so the map is used directly and the column
    // sums are saved.
    if (keys.border <= 0) {
        drawStep(r.change, *output, {input.get(), map.get()}, &r.constants.upload());
        return output;
    }
    auto sums = keyMaps.columnSums(*map, keys.border);
    drawStep(r.changeEroded, *output, {input.get(), map.get(), sums.get()}, &r.constants.upload());
    return output;
}

RenderBufferPtr ColorChangeFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    // Both ends of the replacement are needed; with either unset the input comes back untouched.
    if (fromColor.unset || toColor.unset)
        return buffer;
    const auto before = colorOf(render, fromColor);
    const auto after = colorOf(render, toColor);
    // The key map finds the range; its own corrections stay off, the colour correction is this filter's.
    ChromaKeySettings keys{{before[0], before[1], before[2]},
                           float(hueRange.getValue(render)),
                           float(saturationRange.getValue(render)),
                           roundPixels(edge.getValue(render)),
                           false,
                           false};
    // The key map passes take their values as arguments and read none of the prototype's items, so
    // any instance serves.
    auto& keyMaps = prototypeOf<ChromaKeyFilter>(ChromaKeyFilter::kName);
    return change(std::move(buffer), keyMaps, keys, {after[0], after[1], after[2]});
}

// 色ずれ

ColorShiftResource::ColorShiftResource() {
    loadProgram(shift, "colorShift");
}

RenderBufferPtr ColorShiftFilter::shiftColors(RenderBufferPtr input, float distance, double degrees,
                                              float strength, int32_t kind) {
    // Also guards the tables below: a negative kind would give a negative index.
    if (kind < 0 || kind > 5)
        return input;
    const double theta = degrees * std::numbers::pi / 180;
    // At 90 degrees and distance 5 this is (-5, 0) apart from rounding.
    const auto dx = float(-std::sin(theta) * distance);
    const auto dy = float(std::cos(theta) * distance);
    // The growth is rounded up to whole pixels, less a small tolerance. The cosine of 90 degrees
    // comes out as a tiny non-zero number, which would otherwise add a row above and below.
    const auto ex = int32_t(std::ceil(std::fabs(dx) - 0.001f));
    const auto ey = int32_t(std::ceil(std::fabs(dy) - 0.001f));
    const auto w = float(input->width);
    const auto h = float(input->height);
    ColorShiftBlock block;
    block.inverseSize[0] = 1 / w;
    block.inverseSize[1] = 1 / h;
    // The output starts ex columns and ey rows before the source, so output pixel (ex, ey) falls
    // on source pixel (0, 0).
    block.offset[0] = float(-ex);
    block.offset[1] = float(-ey);
    block.alpha = strength;
    // The kind holds two choices: kind / 3 is the mode and kind % 3 the channel pair. Kind 4 gives
    // mode 1 and pair 1, red against blue.
    block.mode = kind / 3;
    // The shift as a fraction of the source size, because the shader samples in texture
    // coordinates.
    const float u[2] = {dx / w, dy / h};
    // Two of the channels move apart, the third stays.
    float* forward[3] = {block.offsetR, block.offsetR, block.offsetG};
    // Read by column with the table above: red against green, red against blue, green against
    // blue. The channel not named keeps the block's default offset of zero.
    float* backward[3] = {block.offsetG, block.offsetB, block.offsetB};
    for (size_t i = 0; i < 2; ++i) {
        forward[kind % 3][i] = u[i];
        backward[kind % 3][i] = -u[i];
    }
    auto& r = common();
    auto output = makePicture(input->width + uint32_t(2 * ex), input->height + uint32_t(2 * ey));
    Media::Direct3DService::DrawScope scope;
    r.constants.staging = block;
    // Shifted reads reach past the source's edges, where they must find transparency instead of
    // repeated edge pixels.
    bindTransparentSampler();
    drawStep(r.shift, *output, {input.get()}, &r.constants.upload());
    return output;
}

RenderBufferPtr ColorShiftFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return shiftColors(std::move(buffer), float(shift.getValue(render)), angle.getValue(render),
                       float(strength.getValue(render) * 0.01), kind.value);
}

} // namespace Effect
