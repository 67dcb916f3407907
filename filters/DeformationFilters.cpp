/*
 * Distorts a picture by redrawing it through a pixel program that reads it at moved positions, or
 * shakes its placement without redrawing it. Displacement, polar, ripple and raster turn their
 * item values into a constant block on the CPU and make a new target; inside a DrawScope they then
 * copy the block to the shared staging, upload it and draw. Displacement and ripple keep the
 * picture's size, raster grows it along the wave's swing, and polar replaces it with a square.
 * Ripple and raster move with objectSeconds, while the quake counts frames from the object's start
 * and only changes the view.
 */
#include "filters/DeformationFilters.h"

#include "core/HashRandom.h"
#include "filters/BlurFilters.h"
#include "filters/DefaultEffects.h"
#include "filters/SamplerDraws.h"
#include "media/ResourceHolder.h"
#include "render/MaskSelect.h"
#include "render/RenderObject.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {

constexpr double pi = std::numbers::pi;

} // namespace

double objectSeconds(const Render::RenderObject& render) {
    // Without a scene or a positive rate the clock stands at 0, which also keeps the division
    // below from meeting a zero rate.
    if (!render.scene || render.scene->videoRate <= 0)
        return 0;
    // The rate over the scale is the frames per second: 30 frames into the object at 30000 / 1001
    // give 30 · 1001 / 30000 = 1.001 seconds.
    return (render.time - render.objectFrames.start) * render.scene->videoScale / render.scene->videoRate;
}

// ---- ディスプレイスメントマップ ----

DisplacementResource::DisplacementResource() {
    loadProgram(move, "displacementMove");
    loadProgram(rotate, "displacementRotate");
}

void DisplacementFilter::preInputVideo(Render::RenderObject& render) {
    prepareMask(map, render);
}

bool DisplacementFilter::handleEvent(EffectEventRecord& record) {
    if (record.kind != EffectEventRecord::kItemChanged || !record.scope)
        return false;
    // A change of any item asks for the rebuild, not only one of the mode, which decides in
    // updateItemState what is shown.
    record.scope->rebuildSetting = true;
    record.scope->refreshTimeSetting = true;
    record.scope->refreshColorSetting = true;
    record.scope->refreshTextSetting = true;
    return false;
}

void DisplacementFilter::updateItemState() {
    deformX.visible = deformY.visible = mode.value == 0;
    deformScale.visible = deformAspect.visible = mode.value == 1;
    deformRotation.visible = mode.value == 2;
}

DisplacementFilter::Values DisplacementFilter::valuesAt(const Render::RenderObject& render) const {
    // The list is positional and must keep the order of the fields in Values. Size and blur become
    // whole pixels, the aspect a fraction and the angle radians; the deform values keep their item
    // units until blockFor converts them.
    return {roundPixels(size.getValue(render)),
            float(aspect.getValue(render) * 0.01),
            fitSize.value,
            angle.getValue(render) * pi / 180,
            x.getValue(render),
            y.getValue(render),
            roundPixels(blur.getValue(render)),
            mode.value,
            deformX.getValue(render),
            deformY.getValue(render),
            deformScale.getValue(render),
            deformAspect.getValue(render),
            deformRotation.getValue(render)};
}

bool DisplacementFilter::leavesNoMap(const Values& values) {
    // An aspect of ±1 would shrink one side of the map to 0, and blockFor divides by both sides. A
    // fitted map ignores the aspect, so there only the size counts.
    return values.size <= 0 || (!values.fit && (values.aspect <= -1 || values.aspect >= 1));
}

DisplacementBlock DisplacementFilter::blockFor(const Values& values, uint32_t width, uint32_t height,
                                               float mapWidth, float mapHeight) {
    DisplacementBlock block;
    // Measures positions from the map's centre, which lies in the middle of the picture moved by
    // (x, y): a 200 pixel wide picture with x = 10 gives -110, so column 110 becomes 0.
    block.offset[0] = float(-double(width) / 2 - values.x);
    block.offset[1] = float(-double(height) / 2 - values.y);
    block.inverseMaskSize[0] = 1 / mapWidth;
    block.inverseMaskSize[1] = 1 / mapHeight;
    block.angleS = float(std::sin(values.angle));
    block.angleC = float(std::cos(values.angle));
    block.type = values.method;
    if (values.method == 0) {
        block.len[0] = float(2 * values.deformX);
        block.len[1] = float(2 * values.deformY);
    } else if (values.method == 1) {
        const double s = values.deformScale * 0.01;
        const double a = values.deformAspect * 0.01;
        // The aspect only ever weakens one axis: a scale of 1 with an aspect of 0.5 gives sx = 0.5
        // and sy = 1, and -0.5 does the reverse.
        const double sx = a > 0 ? s * (1 - a) : s;
        const double sy = a < 0 ? s * (1 + a) : s;
        // An opaque white map magnifies by 1 + v for v above 0, and shrinks by 1 / (1 - v) below.
        auto factor = [](double v) { return v > 0 ? 2 / (v + 1) - 2 : -2 * v; };
        // v = 1 gives -1 and v = -1 gives 2. Both branches give 0 at v = 0, so the picture does
        // not jump when the scale changes sign.
        block.len[0] = float(factor(sx));
        block.len[1] = float(factor(sy));
    } else {
        // The rotation uses len[0] alone; a value of 100 becomes -4π.
        block.len[0] = float(values.deformRotation * 0.01) * float(-4 * pi);
    }
    return block;
}

RenderBufferPtr DisplacementFilter::displace(RenderBufferPtr input, Media::RenderBuffer& map, double scale,
                                             const Values& values) {
    // The map is not resampled; only the size it is laid out at changes. A 200 × 100 map at scale
    // 0.5 covers 100 × 50, and an aspect of 0.5 then narrows it to 50 × 50.
    double mapWidth = map.width * scale;
    double mapHeight = map.height * scale;
    if (values.fit) {
        mapWidth = input->width;
        mapHeight = input->height;
    } else if (values.aspect > 0) {
        mapWidth *= 1 - values.aspect;
    } else if (values.aspect < 0) {
        mapHeight *= 1 + values.aspect;
    }
    auto output = makePicture(input->width, input->height);
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    r.constants.staging = blockFor(values, input->width, input->height, float(mapWidth), float(mapHeight));
    bindSampler(FilterSampler::LinearBorder);
    drawStep(values.method == 2 ? r.rotate : r.move, *output, {input.get(), &map}, &r.constants.upload());
    return output;
}

RenderBufferPtr DisplacementFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const Values values = valuesAt(render);
    if (leavesNoMap(values))
        return buffer;
    RenderBufferPtr picture = getMaskImage(map, render, values.size, values.size);
    if (!picture)
        return buffer;
    // Taken before the blur, so that growing the map does not shrink its content. A 200 × 100 map
    // at size 100 has scale 0.5; blurred to 220 × 120 it covers 110 × 60, with the original part
    // still 100 × 50.
    const double scale = double(values.size) / std::max(picture->width, picture->height);
    if (values.blur > 0) {
        picture = defaultEffect<BokashiFilter>(u"ぼかし").blurPass(std::move(picture), values.blur, 0,
                                                                   BokashiFilter::Grow);
    }
    return displace(std::move(buffer), *picture, scale, values);
}

// ---- 極座標変換 ----

PolarResource::PolarResource() {
    loadProgram(polar, "polar");
}

PolarBlock PolarFilter::blockFor(uint32_t width, uint32_t height, double centerWidth, double zoom,
                                 double degrees, float swirl) {
    const double w = width;
    // The zoomed picture's share of the radius comes on top of the hole in the middle: 200 × 114
    // at zoom 100 gives 314 / π, about 99.95, and a centre width of 10 makes it 109.95.
    const double radius = zoom / 100 * (w + height) / pi + centerWidth;
    // The smallest turn by whole circles that is not negative.
    const double turn = degrees < 0 ? degrees + 360 * std::ceil(-degrees / 360) : degrees;
    // The swirl is in whole turns, spread over the ring between the hole and the rim; the hole's
    // width is taken off again for that.
    const double swirlPerPixel = swirl * 2 * pi / (radius - centerWidth);
    PolarBlock block;
    block.rsize = float(radius);
    block.offset = float(centerWidth);
    block.pix = float(turn * 2 * pi / 360 + 10.995574287564276);
    block.pia = float(swirlPerPixel);
    // Grows with the swirl in either direction, but is held to at most the picture's width.
    block.pio = float(std::min(std::fabs(swirlPerPixel * w * 2.8284271247461903 / (2 * pi)), w));
    // One full turn in radians spans the picture's width, so kx converts an angle to a source
    // column.
    block.kx = float(w / (2 * pi));
    block.ky = float((height + centerWidth) / radius);
    return block;
}

uint32_t PolarFilter::sideOf(const PolarBlock& block) {
    // The square holds the whole disc, rounded up so that the rim is not cut: a radius of 109.95
    // gives 220.
    return uint32_t(std::ceil(2 * double(block.rsize)));
}

RenderBufferPtr PolarFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const PolarBlock block =
        blockFor(buffer->width, buffer->height, centerWidth.getValue(render), zoom.getValue(render),
                 angle.getValue(render), float(swirl.getValue(render)));
    // The result is a new disc with its own middle, so a centre set for the old picture no longer
    // applies.
    render.view.centerX = 0;
    render.view.centerY = 0;
    const uint32_t side = sideOf(block);
    auto output = makePicture(side, side);
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    r.constants.staging = block;
    bindSampler(FilterSampler::LinearMirrorUBorderV);
    drawStep(r.polar, *output, {buffer.get()}, &r.constants.upload());
    return output;
}

// ---- 波紋 ----

RippleResource::RippleResource() {
    loadProgram(ripple, "ripple");
}

RenderBufferPtr RippleFilter::ripple(RenderBufferPtr input, const RippleBlock& block) {
    auto output = makePicture(input->width, input->height);
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    r.constants.staging = block;
    bindSampler(FilterSampler::LinearBorder);
    drawStep(r.ripple, *output, {input.get()}, &r.constants.upload());
    return output;
}

RippleBlock RippleFilter::blockAt(const Render::RenderObject& render, uint32_t pictureWidth,
                                  uint32_t pictureHeight) const {
    RippleBlock block;
    // The centre items count from the middle of the picture: a width of 640 with centerX 10 gives
    // 330.
    block.center[0] = float(pictureWidth / 2.0 + centerX.getValue(render));
    block.center[1] = float(pictureHeight / 2.0 + centerY.getValue(render));
    block.multiply[0] = float(1 / (2 * width.getValue(render)));
    block.multiply[1] = float(height.getValue(render) * 0.5);
    block.offset = float(objectSeconds(render) * speed.getValue(render));
    // Counts from 1, so interval 0 means a spacing of 1. The count and the amplification are
    // scaled by the same spacing: interval 2 with count 4 gives 3 and 12.
    block.interval = interval.value + 1;
    block.rippleNum = block.interval * count.value;
    block.amplifier = block.interval * amplification.value;
    return block;
}

RenderBufferPtr RippleFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    // Worked out in its own statement because the call below moves the buffer away, and the order
    // in which arguments are evaluated is not fixed.
    const RippleBlock block = blockAt(render, buffer->width, buffer->height);
    return ripple(std::move(buffer), block);
}

// ---- ラスター ----

RasterResource::RasterResource() {
    loadProgram(programs[0][0], "rasterHorizontal");
    loadProgram(programs[0][1], "rasterVertical");
    loadProgram(programs[1][0], "rasterHorizontalRandom");
    loadProgram(programs[1][1], "rasterVerticalRandom");
}

RenderBufferPtr RasterFilter::raster(RenderBufferPtr input, int32_t amplitude, int32_t waveLength,
                                     double cycles, double seconds, bool vertical,
                                     Media::ResourceBuffer* noise) {
    if (amplitude == 0 || waveLength == 0)
        return input;
    // The wave swings by the amplitude to both sides, so an amplitude of 10 adds 20 pixels across
    // the rows or columns it shifts.
    const auto grow = uint32_t(2 * amplitude);
    auto output = vertical ? makePicture(input->width, input->height + grow)
                           : makePicture(input->width + grow, input->height);
    const auto span = int32_t(vertical ? input->width : input->height);
    // At time 0 the wave crosses zero on the middle row.
    const int32_t centred = (span / waveLength + 1) * waveLength - span / 2;
    RasterBlock block;
    block.type = noise ? 1 : 0;
    block.length = float(amplitude);
    // The travel is in pixels: each cycle per second moves the wave by one wave length, and whole
    // cycles bring back the picture of time 0.
    block.cycle = float(seconds * (cycles * waveLength) + centred);
    block.PI2divideRange = float(2 * pi / waveLength);
    block.divideRange = float(1.0 / waveLength);
    auto& r = common();
    // The first index chooses the noise variant and the second the direction, matching the order
    // in which RasterResource loads them. The noise programs take the texture as a second input.
    Media::PixelShader& program = r.programs[noise != nullptr][vertical];
    Media::Direct3DService::DrawScope scope;
    r.constants.staging = block;
    const auto& constants = r.constants.upload();
    if (noise)
        drawWithSecond(program, *output, *input, *noise, constants);
    else
        drawStep(program, *output, {input.get()}, &constants);
    return output;
}

RenderBufferPtr RasterFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    Media::ResourceBuffer* noise = nullptr;
    if (randomAmplitude.value)
        noise = Resource::ResourceHolder::Get().smoothNoiseTexture.createResource().get();
    return raster(std::move(buffer), roundPixels(width.getValue(render)),
                  roundPixels(height.getValue(render)), period.getValue(render), objectSeconds(render),
                  vertical.value, noise);
}

// ---- 振動 ----

std::array<float, 3> QuakeFilter::offsetAt(const Render::RenderObject& render) const {
    // A period below one frame (hand-edited or scripted) shakes every frame.
    const int32_t first = std::max(roundPixels(period.getValue(render)), 1);
    // Each axis shares the same wave and differs only in its amplitude and, with random strength,
    // in its own factor.
    const double amplitude[3] = {x.getValue(render), y.getValue(render), z.getValue(render)};
    const auto start = uint32_t(render.objectFrames.start);
    const auto end = uint32_t(render.objectFrames.end);
    // Mixes the object's frames and index into a fixed number, so the same object shakes alike on
    // every render. The arithmetic is unsigned, so high bits drop out of the shifts instead of
    // overflowing.
    const uint32_t placement = ((((end << 4) ^ uint32_t(render.index)) << 4) ^ start) << 8;
    std::array<float, 3> sum{0, 0, 0};
    double weight = 1;
    // Each further pass halves the period and the weight: a period of 10 runs 10, 5, 2 and 1 with
    // weights 1, 0.5, 0.25 and 0.125. Without the complex setting only the first pass counts.
    for (int32_t k = 0, p = first; p >= 1; ++k, p /= 2, weight /= 2) {
        const double q = double(render.frame - render.objectFrames.start) / p;
        // The number of the current half wave; odd ones are turned by π and swing the other way.
        // With p = 10, frame 15 gives q = 1.5, n = 1 and a phase of 1.5π, so the sine is -1.
        const auto n = int32_t(q);
        double phase = (q - n) * pi;
        if (n % 2 != 0)
            phase += pi;
        // At a period of 1 whole frames always fall on the zeros of the sine, so nothing would
        // move; the cosine gives 1 and -1 in turn.
        const double shape = p == 1 ? std::cos(phase) : std::sin(phase);
        std::array<double, 3> strength{1, 1, 1};
        if (randomStrength.value) {
            const auto seed = int32_t(placement ^ uint32_t(3571 * k) ^ uint32_t(render.layer));
            // Hashing n keeps the strengths fixed for a whole half wave. For periods above 1 they
            // change where the sine is 0, so the movement has no jump; k gives each pass its own
            // series.
            uint64_t state = System::HashRandom::hash(seed, n);
            for (double& s : strength) {
                state = System::HashRandom::next(state);
                s = System::HashRandom::unit(state);
            }
        }
        for (size_t axis = 0; axis < 3; ++axis)
            sum[axis] += float(strength[axis] * amplitude[axis] * shape * weight);
        if (!complex.value)
            break;
    }
    return sum;
}

RenderBufferPtr QuakeFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const std::array<float, 3> offset = offsetAt(render);
    render.view.x += offset[0];
    render.view.y += offset[1];
    render.view.z += offset[2];
    return buffer;
}

} // namespace Effect
