/*
 * Keys a picture by chroma, by whole colour or by luminance. The chroma key starts from a key map
 * and the colour key from a mask; with a border of 1 or more both add column sums, from which the
 * last pass weighs a square window around the pixel. makeKeyMap leaves its constants staged and
 * ChromaKeyFilter::key uploads them again, so nothing may restage them in between. The colour key
 * changes its input in place, while the other two return a new picture.
 */
#include "filters/ColorKeys.h"

#include "media/Direct3DService.h"
#include "media/Dxgi.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

constexpr float kPi = 3.14159265f;

struct YCbCr {
    float y, cb, cr;
};

// Same weights as the function of this name in ColorFilters.cpp. ColorChangeFilter converts its
// colour before with that one and finds it with a key map made here, so the two must stay in step.
YCbCr toYCbCr(const std::array<float, 3>& c) {
    return {0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2], -0.169f * c[0] - 0.331f * c[1] + 0.5f * c[2],
            0.5f * c[0] - 0.419f * c[1] - 0.081f * c[2]};
}

// The item's own colour: the keys bypass the extended colour setting.
std::array<float, 3> ownColor(const EffectItemColor& item) {
    const auto c = item.getValue();
    return {c[0], c[1], c[2]};
}

// For passes whose result needs another format than makePicture gives. The format has to be set
// first, as createTexture2D is passed just the size.
RenderBufferPtr pictureIn(uint32_t format, uint32_t width, uint32_t height) {
    auto picture = std::make_unique<Media::RenderBuffer>();
    picture->format = format;
    picture->createTexture2D(width, height);
    return picture;
}

// One over the number of pixels in the window: range 0 gives 1, range 2 gives 1/25.
float neighbourDivide(int32_t range) {
    const float side = float(2 * range + 1);
    return 1 / (side * side);
}

} // namespace

// The chroma key.

ChromaKeyResource::ChromaKeyResource() {
    loadProgram(keyMap, "chromaKeyMap");
    loadProgram(key, "chromaKey");
    loadProgram(keyEroded, "chromaKeyEroded");
    loadProgram(columnSums, "keyMapColumnSums");
}

RenderBufferPtr ChromaKeyFilter::makeKeyMap(Media::RenderBuffer& input, const ChromaKeySettings& settings) {
    const YCbCr key = toYCbCr(settings.color);
    // A grey key has no chroma; the floor keeps its saturation, and the range scaled by it, above
    // zero.
    const float saturation = std::max(std::hypot(key.cb, key.cr), 0.001f);
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    // Hue is the angle in the chroma plane divided by pi, so it runs from -1 to 1. The saturation
    // range is relative to the key's own: pure red has about 0.528, so a range of 96 becomes 0.528
    // * 96 / 256, about 0.198. The last flag is inverted, 0 when the alpha correction is on.
    r.constants.staging = {std::atan2(key.cr, key.cb) / kPi,
                           saturation,
                           settings.hueRange / 256,
                           settings.saturationRange * saturation / 256,
                           key.cb,
                           key.cr,
                           settings.border,
                           neighbourDivide(settings.border),
                           settings.colorCorrection ? 1.0f : 0.0f,
                           settings.alphaCorrection ? 0.0f : 1.0f,
                           {}};
    auto map = makePicture(input.width, input.height);
    drawStep(r.keyMap, *map, {&input}, &r.constants.upload());
    return map;
}

RenderBufferPtr ChromaKeyFilter::columnSums(Media::RenderBuffer& keyMap, int32_t border) {
    // A block of its own, padded to 16 bytes, so that the constants staged by makeKeyMap survive
    // for the pass that follows.
    const struct {
        int32_t range;
        int32_t unused[3] = {0, 0, 0};
    } block{border};
    // A float format holds sums above 1, which a normalised one would clamp: border 8 adds up 17
    // reads.
    auto sums = pictureIn(Media::Dxgi::R32_FLOAT, keyMap.width, keyMap.height);
    drawWithBlock(common().columnSums, *sums, {&keyMap}, block);
    return sums;
}

RenderBufferPtr ChromaKeyFilter::key(RenderBufferPtr input, const ChromaKeySettings& settings) {
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    // Has to come before the uploads below, which send the constants that this call stages.
    auto map = makeKeyMap(*input, settings);
    auto output = makePicture(input->width, input->height);
    if (settings.border < 1) {
        drawStep(r.key, *output, {input.get(), map.get()}, &r.constants.upload());
        return output;
    }
    auto sums = columnSums(*map, settings.border);
    drawStep(r.keyEroded, *output, {input.get(), map.get(), sums.get()}, &r.constants.upload());
    return output;
}

RenderBufferPtr ChromaKeyFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    if (keyColor.unset)
        return buffer;
    return key(std::move(buffer),
               {ownColor(keyColor), float(hueRange.getValue(render)), float(saturationRange.getValue(render)),
                roundPixels(edge.getValue(render)), colorCorrection.value, alphaCorrection.value});
}

// The colour key.

ColorKeyResource::ColorKeyResource() {
    loadProgram(mask, "colorKeyMask");
    loadProgram(columnSums, "colorKeyColumnSums");
    loadProgram(maskEroded, "colorKeyMaskEroded");
}

RenderBufferPtr ColorKeyFilter::key(RenderBufferPtr input, const std::array<float, 3>& color,
                                    float luminanceRange, float chromaRange, int32_t border) {
    const YCbCr key = toYCbCr(color);
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    // Cb and Cr share one range. Ranges are in 1/4096 steps, so 512 becomes 0.125.
    r.constants.staging = {{key.y, key.cb, key.cr},
                           border,
                           {luminanceRange / 4096, chromaRange / 4096, chromaRange / 4096},
                           neighbourDivide(border)};
    // Uploaded once; the mask, column and erosion passes all read this same buffer.
    const auto& constants = r.constants.upload();
    // The mask gets its own picture because the input is the target of the last draw and cannot be
    // sampled there.
    auto keyMask = pictureIn(Media::Direct3DService::Get().maskFormat, input->width, input->height);
    drawStep(r.mask, *keyMask, {input.get()}, &constants);
    if (border < 1) {
        // The blend state multiplies the input by the mask's alpha, so a plain copy program
        // without constants is enough.
        drawStep(framePrograms().copy, *input, {keyMask.get()}, nullptr, FilterBlend::MaskByAlpha);
        return input;
    }
    // The window's sum in two steps: (2n + 1) reads down, then (2n + 1) across, instead of (2n + 1)².
    auto columns = pictureIn(Media::Dxgi::R32_FLOAT, input->width, input->height);
    drawStep(r.columnSums, *columns, {keyMask.get()}, &constants);
    drawStep(r.maskEroded, *input, {keyMask.get(), columns.get()}, &constants, FilterBlend::MaskByAlpha);
    return input;
}

RenderBufferPtr ColorKeyFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    if (keyColor.unset)
        return buffer;
    return key(std::move(buffer), ownColor(keyColor), float(luminanceRange.getValue(render)),
               float(chromaRange.getValue(render)), roundPixels(edge.getValue(render)));
}

// The luminance key.

LuminanceKeyResource::LuminanceKeyResource() {
    loadProgram(key, "luminanceKey");
}

RenderBufferPtr LuminanceKeyFilter::key(RenderBufferPtr input, int32_t type, float reference, float range) {
    const struct Block {
        int32_t type;
        float offset;
        float range;
        // Fills the block up to the 16 bytes that a constant buffer needs.
        float unused = 0;
    } block{type, reference / 4096, range / 4096};
    // The block is local and holds the scaled values, for instance a reference of 2048 as 0.5, so
    // this key stages nothing in its class's resource.
    auto output = makePicture(input->width, input->height);
    drawWithBlock(common().key, *output, {input.get()}, block);
    return output;
}

RenderBufferPtr LuminanceKeyFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return key(std::move(buffer), mode.value, float(reference.getValue(render)),
               float(range.getValue(render)));
}

} // namespace Effect
