/*
 * Adds light effects to a picture: glow with streaks, bloom, flash, diffusion and light inside or
 * around the shape. Glow and bloom first pull the bright part out with extractLight, spread it,
 * and blend it with the picture; flash and diffusion blur the picture itself, and the light filter
 * runs its own shader passes. Blurring is borrowed from the prototypes of other filters, which
 * filterVideo passes in. Where pictures differ in size they are mostly lined up by their centres,
 * so a spread that grows the picture keeps the original in the middle.
 */
#include "filters/LightFilters.h"

#include "filters/BlurFilters.h"
#include "filters/Prototypes.h"
#include "media/Direct3DService.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

std::optional<std::array<float, 4>> optionalColor(const Render::RenderObject& render,
                                                  const EffectItemColor& item) {
    // No colour means that the tint is skipped and the light keeps the picture's own colours.
    if (item.unset)
        return std::nullopt;
    return colorOf(render, item);
}

RenderBufferPtr transparentPicture(uint32_t width, uint32_t height) {
    // The additive draws that follow build on what the target holds, so it has to start at zero.
    static constexpr float transparent[4] = {0, 0, 0, 0};
    auto picture = makePicture(width, height);
    picture->createRenderTargetView();
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->clearRenderTarget(*picture->renderTargetView, transparent);
    return picture;
}

// Where `source` sits centred on `target`: the offset of the target's origin in source pixels.
OffsetBlock centredOffset(const Media::RenderBuffer& source, const Media::RenderBuffer& target) {
    // The sizes are cast to signed first, as an unsigned difference would wrap. A source 100 wide
    // on a target 140 wide gives -20, so target pixel 20 reads source pixel 0.
    return {{(int32_t(source.width) - int32_t(target.width)) / 2,
             (int32_t(source.height) - int32_t(target.height)) / 2}};
}

// The picture centred in a transparent picture of the given size.
RenderBufferPtr centredIn(Media::RenderBuffer& input, uint32_t width, uint32_t height) {
    auto output = makePicture(width, height);
    drawWithBlock(framePrograms().offsetCopy, *output, {&input}, centredOffset(input, *output));
    return output;
}

// Draws `source` centred onto `target` with the blend.
void drawCentred(Media::RenderBuffer& source, Media::RenderBuffer& target, FilterBlend blend) {
    drawWithBlock(framePrograms().offsetCopy, target, {&source}, centredOffset(source, target), blend);
}

void tint(Media::RenderBuffer& light, const std::array<float, 4>& color) {
    // Alpha is fixed at 1, so the alpha of the chosen colour has no effect.
    drawWithBlock(framePrograms().solidColor, light, {}, ColorBlock{{color[0], color[1], color[2], 1}},
                  FilterBlend::Tint);
}

} // namespace

RenderBufferPtr extractLight(Media::RenderBuffer& input, float threshold, float strength,
                             const std::optional<std::array<float, 4>>& color) {
    // The padding brings the block to 16 bytes, since Direct3D sizes constant buffers in multiples
    // of 16. The strength serves as both ratio and limit.
    const struct {
        float threshold, ratio, limit;
        float unused = 0;
    } block{threshold, strength, strength};
    auto light = makePicture(input.width, input.height);
    drawWithBlock(framePrograms().lightThreshold, *light, {&input}, block);
    if (color)
        tint(*light, *color);
    return light;
}

// グロー

GlowResource::GlowResource() {
    loadProgram(streak, "glowStreak");
}

void GlowFilter::addStreak(Media::RenderBuffer& light, Media::RenderBuffer& target, float length,
                           float backward, float degrees) {
    // Also covers a shortened streak whose ratio is 0.
    if (length <= 0)
        return;
    const float lw = float(light.width), lh = float(light.height);
    // Roughly one sample per pixel of length, at least 5 and no more than the light's diagonal
    // needs. On a 300 x 400 light, a length of 1000 is cut to 500 samples that step 2 pixels each,
    // while a length of 3 takes 5 samples of 0.6.
    const int32_t samples = std::max(5, int32_t(std::ceil(std::min(length, std::hypot(lw, lh)))));
    const float radians = degrees * 0.017453292f;
    const float step = length / float(samples);
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    // The first pair centres the target on the light, in fractions of a pixel if need be. The
    // second is the step along the streak: 0 degrees gives (0, step) and 90 degrees gives (-step,
    // 0).
    r.constants.staging = {{(lw - float(target.width)) / 2, (lh - float(target.height)) / 2},
                           {-std::sin(radians) * step, std::cos(radians) * step},
                           backward,
                           samples,
                           {}};
    drawStep(r.streak, target, {&light}, &r.constants.upload(), FilterBlend::AddLight);
}

namespace {

// One streak of a cross: full or ratio length, ratio reach backward or as far as forward, at an angle
// from the glow's.
struct Streak {
    bool shortened;
    bool ratioBack;
    float degrees;
};

// Shapes 1, 3 and 5 cross 2, 4 and 6 lines, with every second one shortened. Shapes 2 and 4 have 3
// and 5 arms whose backward reach follows the ratio; with a full reach, the arms would show on the
// opposite side as well.
std::vector<Streak> streaksOf(int32_t shape) {
    switch (shape) {
    case 1:
        return {{false, false, 0}, {true, false, 90}};
    case 2:
        return {{false, true, 0}, {false, true, 120}, {false, true, -120}};
    case 3:
        return {{false, false, 0}, {true, false, 45}, {false, false, 90}, {true, false, -45}};
    case 4:
        return {
            {false, true, 0}, {false, true, 72}, {false, true, 144}, {false, true, 216}, {false, true, 288}};
    case 5:
        return {{false, false, 0}, {true, false, 30},   {false, false, 60},
                {true, false, 90}, {false, false, 120}, {true, false, 150}};
    case 6:
        return {{true, false, 90}};
    default:
        return {};
    }
}

} // namespace

RenderBufferPtr GlowFilter::glow(RenderBufferPtr input, const Glow& values, BokashiFilter& blurs) {
    // Values outside the streak shapes fall back to the soft halo, so streaksOf gets no shape it
    // lacks here.
    const bool soft = values.shape < 1 || values.shape > 6;
    // A strength of 100 becomes 32, and shape 0 raises that to 128.
    float strength = float(values.strength * 0.01 * 32);
    if (values.shape == 0)
        strength *= 4;
    auto light = extractLight(*input, float(values.threshold * 0.01), strength, values.color);
    const int32_t d = values.spread;
    // Without a fixed size there is room for the spread on each side: width 200 and spread 30 give
    // 260.
    auto target = values.fixedSize
                      ? transparentPicture(input->width, input->height)
                      : transparentPicture(input->width + uint32_t(2 * d), input->height + uint32_t(2 * d));
    const auto ratio = float(values.ratio * 0.01);
    if (soft) {
        // Two boxes over a tent: the light spreads as a soft halo.
        auto near = blurs.blurPass(std::move(light), d / 2, 0, BokashiFilter::Grow);
        // The first halo must be drawn before the next blur takes it over.
        drawCentred(*near, *target, FilterBlend::AddLight);
        // The two radii add up to the whole spread even when it is odd: 25 splits into 12 and 13.
        auto far = blurs.boxBlur(std::move(near), d - d / 2);
        drawCentred(*far, *target, FilterBlend::AddLight);
    } else {
        for (const Streak& streak : streaksOf(values.shape))
            addStreak(*light, *target, streak.shortened ? ratio * float(d) : float(d),
                      streak.ratioBack ? ratio : 1, float(values.angle) + streak.degrees);
        // The streaks are drawn, so the light can go before the blur below needs pictures of its
        // own.
        light.reset();
    }
    // The blur runs before the picture is added, so it softens the light and leaves the picture
    // sharp.
    if (values.blur > 0)
        target = blurs.boxBlur(std::move(target), values.blur);
    if (!values.lightOnly)
        drawCentred(*input, *target, FilterBlend::AddPicture);
    return target;
}

RenderBufferPtr GlowFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    // The values are positional and have to follow the field order of Glow.
    const Glow values{strength.getValue(render),
                      roundPixels(spread.getValue(render)),
                      angle.getValue(render),
                      threshold.getValue(render),
                      ratio.getValue(render),
                      roundPixels(blur.getValue(render)),
                      shape.value,
                      optionalColor(render, color),
                      lightOnly.value,
                      fixedSize.value};
    return glow(std::move(buffer), values, prototypeOf<BokashiFilter>(BokashiFilter::kName));
}

// 発光

std::array<int32_t, 4> BloomFilter::radii(int32_t spread, int32_t speed) {
    // Each radius is this percentage of the one before, cut to an integer. Speed 50 keeps all four
    // equal; speed 0 with spread 25 gives 25, 12, 6 and 3; speed 100 with spread 20 gives 20, 30,
    // 45 and 67.
    const int32_t percent = speed + 50;
    std::array<int32_t, 4> radii{spread};
    for (size_t i = 1; i < radii.size(); ++i)
        radii[i] = percent * radii[i - 1] / 100;
    return radii;
}

RenderBufferPtr BloomFilter::bloom(RenderBufferPtr input, const Bloom& values, BokashiFilter& blurs) {
    float strength = float(values.strength * 0.01);
    // Above 1 the strength climbs three times as fast, without a jump: 1 stays 1, and 1.5 becomes
    // 2.5.
    if (strength > 1)
        strength = 3 * strength - 2;
    auto light = extractLight(*input, float(values.threshold * 0.01), 1.25f * strength, values.color);
    const int32_t d = values.spread;
    // With a fixed size the halos are drawn straight into the input, which is why the light is
    // extracted first.
    auto output = values.fixedSize
                      ? std::move(input)
                      : centredIn(*input, input->width + uint32_t(2 * d), input->height + uint32_t(2 * d));
    input.reset();
    const auto mode = values.fixedSize ? BokashiFilter::Transparent : BokashiFilter::Grow;
    const auto radii = BloomFilter::radii(d, values.spreadSpeed);
    // Every halo is blurred from the unblurred light, not from the previous halo, and all four add
    // up on the output.
    for (size_t i = 0; i < radii.size(); ++i) {
        // The last halo takes the light itself.
        auto source = i + 1 < radii.size() ? copyOf(*light) : std::move(light);
        auto halo = blurs.blurPass(std::move(source), radii[i], 0, mode);
        // Halo sizes follow their radii, so only one that matches the output can be copied without
        // an offset.
        if (halo->width == output->width && halo->height == output->height)
            drawStep(framePrograms().copy, *output, {halo.get()}, nullptr, FilterBlend::AddLight);
        else
            drawCentred(*halo, *output, FilterBlend::AddLight);
    }
    return output;
}

RenderBufferPtr BloomFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const Bloom values{strength.getValue(render),    roundPixels(spread.getValue(render)),
                       threshold.getValue(render),   roundPixels(spreadSpeed.getValue(render)),
                       optionalColor(render, color), fixedSize.value};
    return bloom(std::move(buffer), values, prototypeOf<BokashiFilter>(BokashiFilter::kName));
}

// 閃光

RenderBufferPtr FlashFilter::flash(RenderBufferPtr input, const Flash& values, float centerOffset[2],
                                   BlurFilter& radial) {
    // radialBlur reports here how far its picture's centre moved; the shift is added to the
    // caller's centre and also used to place the input.
    float local[2] = {0, 0};
    auto light = radial.radialBlur(*input, local, 75, values.x, values.y, values.fixedSize);
    centerOffset[0] += local[0];
    centerOffset[1] += local[1];
    // Finds the input's place on the light from the centred position and the shift. With an input
    // 100 wide, a light 160 wide and a shift of 10, the offset is -30 - 10 = -40, so the input
    // starts at light pixel 40.
    const OffsetBlock inputPlace{
        {int32_t(std::lround((float(input->width) - float(light->width)) * 0.5f - local[0])),
         int32_t(std::lround((float(input->height) - float(light->height)) * 0.5f - local[1]))}};
    if (values.color)
        tint(*light, *values.color);
    const auto strength = float(values.strength * 0.01);
    const FramePrograms programs = framePrograms();
    // Weakens the light before the picture is drawn, so the picture keeps its strength. A strength
    // of 1 or more skips this step.
    if (strength < 1)
        drawWithBlock(programs.solidColor, *light, {}, ColorBlock{{0, 0, 0, strength}},
                      FilterBlend::MaskByAlpha);
    // Mode 0 adds the picture to the light and mode 1 lays it over; with other values only the
    // light is returned.
    if (values.blend == 0)
        drawWithBlock(programs.offsetCopy, *light, {input.get()}, inputPlace, FilterBlend::AddPicture);
    else if (values.blend == 1)
        drawWithBlock(programs.offsetCopy, *light, {input.get()}, inputPlace, FilterBlend::Over);
    return light;
}

RenderBufferPtr FlashFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const Flash values{strength.getValue(render),    float(x.getValue(render)),
                       float(y.getValue(render)),    blend.value,
                       optionalColor(render, color), fixedSize.value};
    // The view's centre goes in and comes back with the blur's shift, which keeps the object in
    // place when the light grows unevenly.
    float offset[2] = {render.view.centerX, render.view.centerY};
    auto out = flash(std::move(buffer), values, offset, prototypeOf<BlurFilter>(BlurFilter::kName));
    render.view.centerX = offset[0];
    render.view.centerY = offset[1];
    return out;
}

// 拡散光

DiffusionResource::DiffusionResource() {
    loadProgram(diffuse, "diffusion");
}

RenderBufferPtr DiffusionFilter::diffuse(RenderBufferPtr input, float level, int32_t spread, bool fixed,
                                         BokashiFilter& blurs) {
    // A copy is blurred because the sharp input is needed again below.
    auto blurred =
        blurs.blurPass(copyOf(*input), spread, 0, fixed ? BokashiFilter::Transparent : BokashiFilter::Grow);
    // The output takes the blurred picture's size and starts with the sharp input at its centre.
    // The shader gets the input as a texture too, since Direct3D cannot read a target while
    // drawing to it.
    auto output = centredIn(*input, blurred->width, blurred->height);
    const OffsetBlock place = centredOffset(*input, *output);
    const struct {
        int32_t offset[2];
        float level;
        float unused = 0;
    } block{{place.offset[0], place.offset[1]}, level};
    drawWithBlock(common().diffuse, *output, {blurred.get(), input.get()}, block, FilterBlend::Over);
    return output;
}

RenderBufferPtr DiffusionFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return diffuse(std::move(buffer), float(strength.getValue(render) * 0.01),
                   roundPixels(spread.getValue(render)), fixedSize.value,
                   prototypeOf<BokashiFilter>(BokashiFilter::kName));
}

// ライト

LightResource::LightResource() {
    loadProgram(growHorizontal, "lightGrowHorizontal");
    loadProgram(growVertical, "lightGrowVertical");
    loadProgram(centredHorizontal, "lightCentredHorizontal");
    loadProgram(centredVertical, "lightCentredVertical");
    loadProgram(centredVerticalInverse, "lightCentredVerticalInverse");
}

void LightFilter::addInnerLight(Media::RenderBuffer& input, float inner, int32_t range, bool backLight) {
    auto& r = common();
    // The window covers the pixel and the range on both sides: a range of 10 gives 21.
    const float side = float(2 * range + 1);
    auto vertical = makePicture(input.width, input.height);
    Media::Direct3DService::DrawScope scope;
    r.constants.staging.range = range;
    r.constants.staging.divide = 1 / side;
    drawStep(backLight ? r.centredVerticalInverse : r.centredVertical, *vertical, {&input},
             &r.constants.upload());
    // Light from the edges inward is half as strong as light from outside.
    if (!backLight)
        inner /= 2;
    // The strength enters in the second pass only, so it is not applied twice. The pass reads the
    // scratch picture and can therefore blend straight into the input.
    r.constants.staging.divide = inner / side;
    drawStep(r.centredHorizontal, input, {vertical.get()}, &r.constants.upload(),
             FilterBlend::AddLightInside);
}

RenderBufferPtr LightFilter::withOuterLight(RenderBufferPtr input, float outer, int32_t range) {
    auto& r = common();
    const float side = float(2 * range + 1);
    const auto grow = uint32_t(2 * range);
    // Each pass grows one direction: 100 x 50 with range 10 becomes 100 x 70, then 120 x 70.
    auto tall = makePicture(input->width, input->height + grow);
    auto output = makePicture(input->width + grow, input->height + grow);
    Media::Direct3DService::DrawScope scope;
    r.constants.staging.range = range;
    r.constants.staging.divide = 1 / side;
    drawStep(r.growVertical, *tall, {input.get()}, &r.constants.upload());
    r.constants.staging.divide = outer / side;
    drawStep(r.growHorizontal, *output, {tall.get()}, &r.constants.upload());
    // The negative offset puts the input's corner at (range, range), and drawing it last keeps it
    // above the light.
    drawWithBlock(framePrograms().offsetCopy, *output, {input.get()}, OffsetBlock{{-range, -range}},
                  FilterBlend::Over);
    return output;
}

RenderBufferPtr LightFilter::light(RenderBufferPtr input, const Light& values) {
    const auto strength = float(values.strength * 0.01);
    const auto ratio = float(values.ratio * 0.01);
    // A positive ratio weakens the inner light and a negative one the outer. Ratio 0.25 at
    // strength 1 gives inner 0.75 and outer 1; ratio -1 turns the outer light off, so the picture
    // keeps its size.
    const float inner = ratio > 0 ? (1 - ratio) * strength : strength;
    const float outer = ratio < 0 ? (1 + ratio) * strength : strength;
    {
        // This scope spans the colour set here and the draws of both helpers, which fill in only
        // the range and the divisor.
        Media::Direct3DService::DrawScope scope;
        std::copy(values.color.begin(), values.color.end(), common().constants.staging.color);
        common().constants.staging.color[3] = 1;
        // The inner light changes the input in place and must come first, because withOuterLight
        // copies the finished input over its light.
        if (inner > 0)
            addInnerLight(*input, inner, values.spread, values.backLight);
        if (outer > 0)
            return withOuterLight(std::move(input), outer, values.spread);
    }
    return input;
}

RenderBufferPtr LightFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return light(std::move(buffer), {strength.getValue(render), roundPixels(spread.getValue(render)),
                                     ratio.getValue(render), backLight.value, colorOf(render, color)});
}

} // namespace Effect
