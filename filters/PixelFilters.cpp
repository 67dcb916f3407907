/*
 * Mosaic, noise, noise reduction and deinterlacing of an object's picture. Each filterVideo
 * converts its items to plain values and passes them to a worker method that does the drawing.
 * Noise is blended onto the input itself, while the other three draw into a new picture because
 * their shaders read the source. Settings that change nothing hand the input back without a draw.
 */
#include "filters/PixelFilters.h"

#include "core/HashRandom.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceHolder.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <cassert>

namespace Effect {

namespace {

// The object's own time in seconds.
double localSeconds(const Render::RenderObject& render) {
    // Also keeps the division below from meeting a zero rate. Otherwise 90 frames after the
    // object's start, at rate 30 and scale 1, give 3 seconds.
    if (!render.scene || render.scene->videoRate <= 0)
        return 0;
    return (render.time - render.objectFrames.start) * render.scene->videoScale / render.scene->videoRate;
}

// The shared table a kind of noise reads, made by its first user.
Media::ResourceBuffer& noiseTable(int32_t type) {
    Resource::ResourceHolder& holder = Resource::ResourceHolder::Get();
    // createResource is called on each use, so no separate setup step has to come before the first
    // noise draw.
    auto& table = type == NoiseFilter::shuffledKind ? holder.shuffledRampTexture : holder.smoothNoiseTexture;
    return *table.createResource();
}

} // namespace

// The mosaic.

MosaicResource::MosaicResource() {
    loadProgram(program, "mosaic");
}

RenderBufferPtr MosaicFilter::mosaic(RenderBufferPtr input, int32_t size) {
    if (size < 2)
        return input;
    const auto w = int32_t(input->width);
    const auto h = int32_t(input->height);
    // The partial blocks at opposite edges are equal.
    const int32_t ox = (w % (2 * size)) / 2;
    // For a width of 100 and size 12, 100 % 24 = 4 leaves 2 pixels at either edge and eight whole
    // blocks between them, so an edge falls at 50.
    const int32_t oy = (h % (2 * size)) / 2;
    auto blocks =
        downscale(*input, size, ox - size, oy - size, uint32_t(w / size + 2), uint32_t(h / size + 2));
    // The size was copied to w and h above, as input is empty from here on; this reference to the
    // source is dropped before the output is made.
    input.reset();
    auto output = makePicture(uint32_t(w), uint32_t(h));
    // The offset is the negated grid origin: with ox = 2 and size 12 the grid starts at -10, so
    // pixel 2 lies 12 pixels into it, at the start of the second block.
    drawWithBlock(common().program, *output, {blocks.get()},
                  MosaicBlock{{float(size - ox), float(size - oy)}, float(size)});
    return output;
}

RenderBufferPtr MosaicFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return mosaic(std::move(buffer), roundPixels(size.getValue(render)));
}

// The noise.

NoiseResource::NoiseResource() {
    loadProgram(program, "noise");
}

// Stands in for noise at the limits noise() can't take. Mode 0 overwrites the picture with
// transparent black; the other mode blends black over it instead.
RenderBufferPtr NoiseFilter::cover(RenderBufferPtr input, int32_t mode) {
    Media::PixelShader& solid = framePrograms().solidColor;
    if (mode == 0)
        drawWithBlock(solid, *input, {}, ColorBlock{{0, 0, 0, 0}});
    else
        drawWithBlock(solid, *input, {}, ColorBlock{{0, 0, 0, 1}}, FilterBlend::Tint);
    return input;
}

RenderBufferPtr NoiseFilter::noise(RenderBufferPtr input, const Settings& settings,
                                   Media::ResourceBuffer& table) {
    // filterVideo sorts these cases out first. A limit of 1 would divide by zero in the last
    // constant, 1 / (1 - limit), which is 4 for a limit of 0.75.
    assert(settings.level > 0 && settings.level < 2 && settings.limit < 1);
    // The seed shifts the pattern; it is centred on the picture.
    const uint64_t first = System::HashRandom::next(System::HashRandom::hash(settings.seed, 0));
    // The second value continues from the first, so x and y get different shifts, and the same
    // seed always gives the same pair.
    const uint64_t second = System::HashRandom::next(first);
    const float offsetX = settings.moved[0] + System::HashRandom::unit(first) * 256 -
                          float(input->width) * settings.cycle[0] * 0.5f;
    // Half the picture times the cycle is taken off, so a changed period scales the pattern about
    // the centre: at height 200 and cycle 1, row 100 lands on the moved and seeded origin.
    const float offsetY = settings.moved[1] + System::HashRandom::unit(second) * 256 -
                          float(input->height) * settings.cycle[1] * 0.5f;
    auto& r = common();
    // Covers both the staging write and the draw; otherwise another worker could overwrite the
    // shared constants in between.
    Media::Direct3DService::DrawScope scope;
    r.constants.staging = {{0.02734375f, 0.06640625f, 0.12109375f},
                           settings.type,
                           {offsetX, offsetY},
                           {settings.cycle[0], settings.cycle[1]},
                           settings.accelerate,
                           settings.level,
                           settings.limit,
                           1 / (1 - settings.limit)};
    bindSampler(2);
    drawViews(r.program, *input, {sourceView(table)}, &r.constants.upload(),
              settings.mode == 0 ? FilterBlend::MaskByAlpha : FilterBlend::MultiplyColor);
    return input;
}

RenderBufferPtr NoiseFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const double level = strength.getValue(render) * 0.01;
    const double limit = threshold.getValue(render) * 0.01;
    // Tested before the limits below, so strength 0 leaves the picture alone even at threshold
    // 100.
    if (level <= 0)
        return buffer;
    if (level >= 2 || limit >= 1)
        return cover(std::move(buffer), blend.value);
    // Movement is the current speed times the whole elapsed time, with nothing kept between
    // frames, so frames can be rendered in any order. Speed 10 after 2 seconds moves the pattern
    // by 600 units.
    const double t = localSeconds(render);
    Settings settings;
    settings.level = float(level);
    settings.limit = float(limit);
    settings.mode = blend.value;
    settings.type = kind.value;
    settings.moved[0] = float(speedX.getValue(render) * t * 30);
    settings.moved[1] = float(speedY.getValue(render) * t * 30);
    settings.cycle[0] = float(periodX.getValue(render));
    settings.cycle[1] = float(periodY.getValue(render));
    settings.accelerate = float(changeSpeed.getValue(render) * t * 3);
    settings.seed = seed.value;
    return noise(std::move(buffer), settings, noiseTable(settings.type));
}

// Noise reduction.

NoiseReductionResource::NoiseReductionResource() {
    loadProgram(program, "noiseReduction");
}

RenderBufferPtr NoiseReductionFilter::reduce(RenderBufferPtr input, int32_t range, float strength,
                                             float limit) {
    // No difference pulls: the pass would give the input's pixels.
    if (limit <= 0 || strength <= 0)
        return input;
    // The window reaches range pixels to each side: range 2 gives 5 x 5 = 25 texels, so full
    // strength becomes a level of 0.04 per texel.
    const float window = float(2 * range + 1);
    auto output = makePicture(input->width, input->height);
    drawWithBlock(common().program, *output, {input.get()},
                  NoiseReductionBlock{range, strength / (window * window), limit});
    return output;
}

RenderBufferPtr NoiseReductionFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    // Strength goes from percent to 0 ... 1. The threshold is divided by 512, so its default of 20
    // becomes a limit of 0.0390625.
    return reduce(std::move(buffer), roundPixels(range.getValue(render)),
                  float(strength.getValue(render) * 0.01), float(threshold.getValue(render) * 0.001953125));
}

// Deinterlace.

DeinterlaceResource::DeinterlaceResource() {
    loadProgram(program, "deinterlace");
}

RenderBufferPtr DeinterlaceFilter::deinterlace(RenderBufferPtr input, int32_t type) {
    // A separate target is needed, since the picture can't be read as a texture while it is drawn
    // to.
    auto output = makePicture(input->width, input->height);
    drawWithBlock(common().program, *output, {input.get()}, DeinterlaceBlock{type});
    return output;
}

RenderBufferPtr DeinterlaceFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return deinterlace(std::move(buffer), mode.value);
}

} // namespace Effect
