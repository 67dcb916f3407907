/*
 * Checks the light filters by running them on uploaded pictures and comparing the downloaded
 * result with a plain C++ reference. The glow and bloom references first extract the bright part
 * of the picture, then spread it with blurs or streaks and blend the layers in a fixed order;
 * diffusion and the box light work from the picture itself. Pixels are premultiplied, and results
 * are rounded to half floats where a pass stores them, so the order of blending and rounding
 * matters. The later tests create filters through the registry to check output sizes and item
 * values, and compare constant block layouts with the shader programs.
 */
#include "filters/LightFilters.h"

#include "../effect/RegistryFixture.h"
#include "ColorReference.h"
#include "ConstantLayout.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "render/RenderObject.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using namespace ColorReference;
using BlurReference::half;
using BlurReference::operator*;
using BlurReference::operator+;
using Color = std::optional<std::array<float, 4>>;

// The blend states by their equations (src drawn onto dst).
enum class Blend { Replace, Over, AddLight, AddPicture, AddLightInside };

// Works on premultiplied pixels, which is why Over adds the source colour without multiplying it
// by its alpha. AddLight and AddPicture differ in form, yet their alphas are algebraically equal:
// 0.5 onto 0.5 gives 0.75 in both.
Pixel blended(Pixel s, Pixel d, Blend blend) {
    switch (blend) {
    case Blend::Replace:
        return s;
    case Blend::Over:
        return s + d * (1 - s.a);
    case Blend::AddLight:
        return {s.r + d.r, s.g + d.g, s.b + d.b, s.a + d.a * (1 - s.a)};
    case Blend::AddPicture:
        return {s.r + d.r, s.g + d.g, s.b + d.b, s.a * (1 - d.a) + d.a};
    case Blend::AddLightInside:
        // The light is scaled by the coverage below it and alpha stays as it was, so nothing
        // appears where the target is transparent and the picture's outline can't change.
        return {s.r * d.a + d.r, s.g * d.a + d.g, s.b * d.a + d.b, d.a};
    }
    return s;
}

// Draws `source` onto `target`, target pixel x reading source pixel x + offset.
void drawOnto(Image& target, const Image& source, int32_t ox, int32_t oy, Blend blend) {
    // Target pixels whose source position falls outside the picture read transparent: Replace
    // clears them, while the additive modes and Over leave them as they are. Working in place is
    // fine because each result depends on the target at that same position alone.
    for (int32_t y = 0; y < target.height; ++y)
        for (int32_t x = 0; x < target.width; ++x)
            target(x, y) = half(blended(source.at(x + ox, y + oy), target.at(x, y), blend));
}

void drawCentred(Image& target, const Image& source, Blend blend) {
    // A smaller source gives a negative offset: 24 wide in 40 gives -8, so target pixel 8 reads
    // source pixel 0. A larger source is cropped equally on both sides when the difference is
    // even.
    drawOnto(target, source, (source.width - target.width) / 2, (source.height - target.height) / 2, blend);
}

Image light(const Image& in, float threshold, float strength, const Color& color) {
    Image out(in.width, in.height);
    for (size_t i = 0; i < in.pixels.size(); ++i) {
        const Pixel c = in.pixels[i];
        const float f = std::max(toYCbCr(c.r, c.g, c.b).y - threshold, 0.0f) * strength;
        Pixel p{std::min(f * c.r, strength), std::min(f * c.g, strength), std::min(f * c.b, strength),
                std::min(f, 1.0f)};
        p = half(p);
        // A chosen colour replaces the picture's hue and is scaled by the capped, already rounded
        // alpha. Tinted light therefore loses the brightness above 1 that untinted light keeps.
        if (color)
            p = half(Pixel{(*color)[0] * p.a, (*color)[1] * p.a, (*color)[2] * p.a, p.a});
        out.pixels[i] = p;
    }
    return out;
}

// Each pass handles one axis and grows the picture there by twice the range. The glow sizes count
// on this: 36 x 28 blurred by 2 becomes 40 x 32.
Image boxBlur(const Image& in, int32_t range) {
    return BlurReference::boxPass(BlurReference::boxPass(in, true, range, 0), false, range, 0);
}

// The texel a point lies in, transparent outside the picture.
Pixel texelAt(const Image& in, float x, float y) {
    // Floor is needed for points left of or above the picture: a plain cast would turn -0.5 into
    // texel 0 and smear the edge, while floor gives -1, which is transparent.
    return in.at(int32_t(std::floor(x)), int32_t(std::floor(y)));
}

// Averages samples on both sides of each target pixel along one line. Zero degrees steps towards
// +y and 90 towards -x; backward scales the reach of the opposite arm, so 1 gives a symmetric line
// and 0 keeps all the backward samples on the centre.
Image streak(const Image& light, int32_t tw, int32_t th, float length, float backward, float degrees) {
    // At least 5 samples are taken, so a length of 3 steps 0.6 pixels. The light's diagonal caps
    // the count but not the length, so longer streaks use steps of more than one pixel.
    const int32_t n = std::max(
        5, int32_t(std::ceil(std::min(length, std::hypot(float(light.width), float(light.height))))));
    const float radians = degrees * 0.017453292f;
    const float sx = -std::sin(radians) * length / float(n), sy = std::cos(radians) * length / float(n);
    // Kept as floats, so an odd size difference yields a half-pixel offset instead of being cut to
    // a whole one.
    const float ox = float(light.width - tw) / 2, oy = float(light.height - th) / 2;
    // Weight falls smoothly from 1 at the centre towards 0 at the tip, so the total is at least 1
    // and the division below can't be by zero.
    auto weight = [&](int32_t i) { return smoothstep(saturate(float(n - i) / float(n))); };
    Image out(tw, th);
    for (int32_t y = 0; y < th; ++y)
        for (int32_t x = 0; x < tw; ++x) {
            const float px = float(x) + 0.5f + ox, py = float(y) + 0.5f + oy;
            Pixel sum{0, 0, 0, 0};
            float total = 0;
            for (int32_t i = 0; i < n; ++i) {
                sum = sum + texelAt(light, px + sx * float(i), py + sy * float(i)) * weight(i);
                total += weight(i);
            }
            // Starts at 1 because the forward loop has already counted the centre sample.
            for (int32_t i = 1; i < n; ++i) {
                const float back = float(i) * backward;
                sum = sum + texelAt(light, px - sx * back, py - sy * back) * weight(i);
                total += weight(i);
            }
            // Left unrounded here, since drawOnto rounds after blending the streak into the
            // target.
            out(x, y) = sum * (1 / total);
        }
    return out;
}

// Builds the glow in the order extract, spread, blur, then picture. Streaks are computed from the
// extracted light, not from each other, and add up in the target.
Image glowed(const Image& in, const Effect::Glow& g) {
    float strength = float(g.strength * 0.01 * 32);
    // The gain of 4 belongs to shape 0 alone. An unknown shape such as 9 takes the same soft path
    // below but without it, so strength 40 gives 12.8 there against 51.2 for shape 0.
    if (g.shape == 0)
        strength *= 4;
    const Image lit = light(in, float(g.threshold * 0.01), strength, g.color);
    const int32_t d = g.spread;
    Image target = g.fixedSize ? Image(in.width, in.height) : Image(in.width + 2 * d, in.height + 2 * d);
    const float r = float(g.ratio * 0.01), a = float(g.angle);
    struct S {
        float length, backward, degrees;
    };
    std::vector<S> streaks;
    const float fd = float(d);
    // With backward 1 a streak makes two opposite arms, so shapes 1, 3 and 5 need two, four and
    // six streaks for 4, 8 and 12 arms. Shapes 2 and 4 use the ratio as the backward reach
    // instead, giving shorter opposite arms at ratios below 100.
    switch (g.shape) {
    case 1:
        streaks = {{fd, 1, a}, {r * fd, 1, a + 90}};
        break;
    case 2:
        streaks = {{fd, r, a}, {fd, r, a + 120}, {fd, r, a - 120}};
        break;
    case 3:
        streaks = {{fd, 1, a}, {r * fd, 1, a + 45}, {fd, 1, a + 90}, {r * fd, 1, a - 45}};
        break;
    case 4:
        for (int32_t k = 0; k < 5; ++k)
            streaks.push_back({fd, r, a + 72.0f * float(k)});
        break;
    case 5:
        for (int32_t k = 0; k < 6; ++k)
            streaks.push_back({k % 2 ? r * fd : fd, 1, a + 30.0f * float(k)});
        break;
    case 6:
        streaks = {{r * fd, 1, a + 90}};
        break;
    default: {
        // The spread is split so that both blurs together grow the light by exactly d: 7 becomes 3
        // and 4, and 1 becomes 0 and 1. The second layer blurs the first one further, and both are
        // added.
        const Image near = BlurReference::blurPass(lit, d / 2, 0, 0);
        drawCentred(target, near, Blend::AddLight);
        drawCentred(target, boxBlur(near, d - d / 2), Blend::AddLight);
    }
    }
    // Zero lengths have to be skipped: all samples would land on the same texel and the unspread
    // light would be added at full weight. This happens with spread 0 or ratio 0.
    for (const S& s : streaks)
        if (s.length > 0)
            drawOnto(target, streak(lit, target.width, target.height, s.length, s.backward, s.degrees), 0, 0,
                     Blend::AddLight);
    // This blur grows the target even at fixed size, where only the spread margin is dropped: 24 x
    // 16 with blur 1 ends as 26 x 18.
    if (g.blur > 0)
        target = boxBlur(target, g.blur);
    // The picture goes in last so that the blur above doesn't soften it.
    if (!g.lightOnly)
        drawCentred(target, in, Blend::AddPicture);
    return target;
}

// Adds four blurred copies of the extracted light onto the picture, which is placed first.
Image bloomed(const Image& in, const Effect::Bloom& b) {
    float s = float(b.strength * 0.01);
    // Above 100 percent the strength climbs three times as fast, without a jump at 1. For 250, s
    // goes from 2.5 to 5.5 and the light strength becomes 6.875.
    if (s > 1)
        s = 3 * s - 2;
    const Image lit = light(in, float(b.threshold * 0.01), 1.25f * s, b.color);
    const int32_t d = b.spread;
    Image out = in;
    if (!b.fixedSize) {
        out = Image(in.width + 2 * d, in.height + 2 * d);
        drawCentred(out, in, Blend::Replace);
    }
    // The output margin follows the first radius only. At higher speeds later radii exceed it, as
    // in 100, 110, 121, 133, and drawCentred cuts those halos at the border.
    for (int32_t radius : Effect::BloomFilter::radii(d, b.spreadSpeed))
        drawCentred(out, BlurReference::blurPass(lit, radius, 0, b.fixedSize ? 1 : 0), Blend::AddLight);
    return out;
}

Image diffused(const Image& in, float level, int32_t spread, bool fixed) {
    const Image blurred = BlurReference::blurPass(in, spread, 0, fixed ? 1 : 0);
    Image out(blurred.width, blurred.height);
    drawCentred(out, in, Blend::Replace);
    // These are the same offsets drawCentred has just used, so c is the picture pixel already
    // lying under the blurred one.
    const int32_t ox = (in.width - out.width) / 2, oy = (in.height - out.height) / 2;
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const Pixel b = blurred.at(x, y), c = in.at(x + ox, y + oy);
            // The sharp colour is scaled by the blur's alpha before the maximum, which keeps the
            // result premultiplied: blur 0.4, picture 0.8 and alpha 0.75 give 0.6. Level then
            // scales colour and alpha alike, so Over lets the picture show through.
            const Pixel src =
                Pixel{std::max(b.r, c.r * b.a), std::max(b.g, c.g * b.a), std::max(b.b, c.b * b.a), b.a} *
                level;
            out(x, y) = half(blended(src, out.at(x, y), Blend::Over));
        }
    return out;
}

// The light filter's boxes: sums over 2·range + 1 texels times divide.
Image lit(const Image& in, const Effect::Light& l) {
    const float s = float(l.strength * 0.01), p = float(l.ratio * 0.01);
    // The ratio weakens one side and leaves the other at full strength: 30 with strength 150 gives
    // inner 1.05 and outer 1.5. At 100 the inner light vanishes, at -100 the outer.
    const float inner = p > 0 ? (1 - p) * s : s, outer = p < 0 ? (1 + p) * s : s;
    const int32_t r = l.spread;
    const float side = float(2 * r + 1);
    const Pixel color{l.color[0], l.color[1], l.color[2], 1};
    Image out = in;
    if (inner > 0) {
        Image vertical(in.width, in.height);
        for (int32_t y = 0; y < in.height; ++y)
            for (int32_t x = 0; x < in.width; ++x) {
                // Outside the picture alpha reads 0, so the back light counts those texels as
                // fully open and brightens the picture's borders, while the normal light dims
                // there.
                float sum = 0;
                for (int32_t k = -r; k <= r; ++k)
                    sum += l.backLight ? 1 - in.at(x, y + k).a : in.at(x, y + k).a;
                vertical(x, y) = half(color * (sum / side));
            }
        // The vertical pass has already divided by its side, so only the horizontal one is left to
        // divide here. Without back light the inner strength is halved.
        const float level = (l.backLight ? inner : inner / 2) / side;
        for (int32_t y = 0; y < in.height; ++y)
            for (int32_t x = 0; x < in.width; ++x) {
                Pixel sum{0, 0, 0, 0};
                for (int32_t k = -r; k <= r; ++k)
                    sum = sum + vertical.at(x + k, y);
                out(x, y) = half(blended(sum * level, out.at(x, y), Blend::AddLightInside));
            }
    }
    // Without outer light no margin is added and the result keeps the input size.
    if (outer <= 0)
        return out;
    // Both passes grow the image, and the window from y - 2r to y is centred once the r margin is
    // taken off: with r = 3, row 3 of tall stands for picture row 0 and sums rows -3 to 3.
    Image tall(in.width, in.height + 2 * r), wide(in.width + 2 * r, in.height + 2 * r);
    for (int32_t y = 0; y < tall.height; ++y)
        for (int32_t x = 0; x < tall.width; ++x) {
            float sum = 0;
            for (int32_t k = y - 2 * r; k <= y; ++k)
                sum += out.at(x, k).a;
            tall(x, y) = half(color * (sum / side));
        }
    for (int32_t y = 0; y < wide.height; ++y)
        for (int32_t x = 0; x < wide.width; ++x) {
            Pixel sum{0, 0, 0, 0};
            for (int32_t k = x - 2 * r; k <= x; ++k)
                sum = sum + tall.at(k, y);
            // The outer strength enters in this second pass only, after the coloured vertical sums
            // were rounded.
            wide(x, y) = half(sum * (outer / side));
        }
    // The offset of -r puts picture pixel 0 at position r. Drawing over the halo leaves the outer
    // light visible only where the picture isn't opaque.
    drawOnto(wide, out, -r, -r, Blend::Over);
    return wide;
}

// A bright soft disc over a dim gradient, inside a transparent margin.
Image glowPicture(int32_t w, int32_t h) {
    // The two-pixel border is left unwritten. The disc is full within 2 pixels of the centre and
    // gone at 6, so it just fits the 16-pixel height; alpha runs from 0.6 outside it to 1 inside,
    // giving the filters partial coverage to handle.
    Image image(w, h);
    for (int32_t y = 2; y < h - 2; ++y)
        for (int32_t x = 2; x < w - 2; ++x) {
            const float dx = float(x) - float(w) / 2, dy = float(y) - float(h) / 2;
            const float disc = std::clamp(1.5f - std::hypot(dx, dy) / 4, 0.0f, 1.0f);
            const float base = 0.3f + 0.3f * float(x) / float(w);
            const float a = 0.6f + 0.4f * disc;
            image(x, y) = half(
                Pixel{std::max(base, disc), std::max(base * 0.8f, disc), base * (1 - disc) + disc * 0.7f, 1} *
                a);
        }
    return image;
}

// Holds filters whose resources are created once the base SetUp has run. The blurs and the radial
// blur are passed into the filters that borrow them; bloom and flash are called on their classes
// and need no instance.
class LightFiltersTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        for (Effect::EffectBase* filter :
             std::initializer_list<Effect::EffectBase*>{&blurs, &radial, &glow, &diffusion, &lightFilter})
            filter->createCommonResource();
    }

    Effect::BokashiFilter blurs;
    Effect::BlurFilter radial;
    Effect::GlowFilter glow;
    Effect::DiffusionFilter diffusion;
    Effect::LightFilter lightFilter;
};

// Half floats over several passes, relative above 1.
constexpr float lightTolerance = 6e-3f;

// Each expected size is the source plus twice the spread plus twice the blur: cross 4 with spread
// 7 and blur 1 gives 24 + 14 + 2 = 40 by 16 + 14 + 2 = 32. At fixed size only the blur counts.
TEST_F(LightFiltersTest, Glow) {
    const Image source = glowPicture(24, 16);
    const std::array<float, 4> orange{1, 0.5f, 0, 1};
    struct Case {
        const char* name;
        Effect::Glow values;
        int32_t width, height;
    };
    const Case cases[] = {
        {"soft", {40, 6, 25, 80, 100, 2, 0, {}, false, false}, 40, 32},
        {"soft, spread 1", {40, 1, 25, 60, 100, 0, 0, {}, false, false}, 26, 18},
        {"cross 4, spread 0", {40, 0, 25, 80, 100, 3, 1, {}, false, false}, 30, 22},
        {"cross 4", {40, 7, 25, 60, 50, 1, 1, orange, false, false}, 40, 32},
        {"cross 6", {30, 5, -10, 50, 60, 0, 2, {}, false, false}, 34, 26},
        {"cross 8", {30, 5, 0, 50, 40, 1, 3, {}, false, true}, 26, 18},
        {"cross 10", {30, 5, 15, 50, 70, 0, 4, {}, true, false}, 34, 26},
        {"cross 12", {30, 4, 5, 50, 50, 0, 5, {}, false, false}, 32, 24},
        {"line", {50, 6, 25, 50, 100, 0, 6, orange, false, false}, 36, 28},
        {"another shape is soft", {40, 4, 25, 80, 100, 0, 9, {}, false, false}, 32, 24},
        {"light only, nothing above the threshold", {40, 5, 25, 200, 100, 1, 1, {}, true, false}, 36, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = download(*glow.glow(upload(source), c.values, blurs));
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        expectRelativelyClose(out, glowed(source, c.values), lightTolerance);
    }
    // A threshold of 200 percent lies above what this picture's brightness reaches, so with the
    // picture left out the result must be fully transparent. This holds independently of the
    // reference.
    auto dark = download(*glow.glow(upload(source), {40, 5, 25, 200, 100, 1, 1, {}, true, false}, blurs));
    for (const Pixel& p : dark.pixels)
        MediaGpu::expectPixel(p, {0, 0, 0, 0});
}

// A streak of 5 along -x over an opaque white 3 x 1 light on a target one pixel wider each side: 5
// samples a pixel apart forward, 4 back, weighted 1, 0.896, 0.648, 0.352 and 0.104 (5 in all). Points
// left of the light read nothing, not its first texel.
TEST_F(LightFiltersTest, AStreakReadsNothingLeftOfTheLight) {
    Image light(3, 1);
    for (Pixel& p : light.pixels)
        p = {1, 1, 1, 1};
    // The target starts empty, so what is read back is the streak alone.
    auto target = upload(Image(5, 1));
    auto source = upload(light);
    glow.addStreak(*source, *target, 5, 1, 90);
    const Image out = download(*target);
    // Column 0 sits at -0.5 in the light: forward nothing, back the texels 0, 1 and 2.
    const float expected[] = {1.896f / 5, 2.544f / 5, 2.792f / 5, 2.544f / 5, 1.896f / 5};
    // The middle column shows the sum: its own texel at 1 plus one neighbour each way at 0.896
    // makes 2.792. The columns mirror each other because forward and backward reach are equal.
    for (int32_t x = 0; x < 5; ++x) {
        SCOPED_TRACE(x);
        const float v = expected[x];
        MediaGpu::expectPixel(out.at(x, 0), {v, v, v, v});
    }
}

// The expected radii fit a factor of 0.5 + speed / 100 with fractions dropped: at speed 25, 20
// becomes 15, then 11.25 is cut to 11, and the last is 8.
TEST_F(LightFiltersTest, BloomRadiiShrinkOrGrowBySpeed) {
    using Radii = std::array<int32_t, 4>;
    EXPECT_EQ(Effect::BloomFilter::radii(250, 0), (Radii{250, 125, 62, 31}));
    EXPECT_EQ(Effect::BloomFilter::radii(10, 0), (Radii{10, 5, 2, 1}));
    EXPECT_EQ(Effect::BloomFilter::radii(100, 60), (Radii{100, 110, 121, 133}));
    EXPECT_EQ(Effect::BloomFilter::radii(20, 25), (Radii{20, 15, 11, 8}));
}

// The strength of 250 is the one case that enters the steeper range above 100, and the last case
// is the one that keeps the input size.
TEST_F(LightFiltersTest, Bloom) {
    const Image source = glowPicture(24, 16);
    struct Case {
        const char* name;
        Effect::Bloom values;
    };
    const Case cases[] = {
        {"spread 10", {100, 10, 80, 0, {}, false}},
        {"speed 60: later halos cut to the output", {100, 10, 60, 60, {}, false}},
        {"strong, coloured", {250, 12, 50, 20, std::array<float, 4>{0.2f, 0.6f, 1, 1}, false}},
        {"fixed size", {80, 10, 40, 0, {}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = download(*Effect::BloomFilter::bloom(upload(source), c.values, blurs));
        expectRelativelyClose(out, bloomed(source, c.values), lightTolerance);
    }
}

TEST_F(LightFiltersTest, FlashComposesTheRadialBurst) {
    const Image source = glowPicture(24, 16);
    struct Case {
        const char* name;
        Effect::Flash values;
    };
    const Case cases[] = {
        {"in front", {100, 0, 0, 0, {}, false}},
        {"behind, off centre", {60, 30, -5, 1, {}, false}},
        {"light only, coloured", {100, -8, 4, 2, std::array<float, 4>{1, 0.8f, 0.2f, 1}, false}},
        {"fixed size, half strength", {50, 6, 3, 0, {}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts away from zero so the checks below can tell adding to the caller's offset from
        // overwriting it.
        float offset[2] = {2, -3};
        auto out = download(*Effect::FlashFilter::flash(upload(source), c.values, offset, radial));
        // The burst itself is the radial blur's, tested with it; the flash tints, scales and composes it.
        float local[2] = {0, 0};
        // Runs the same burst with its own zeroed offset, so local holds just the shift the burst
        // causes.
        Image expected = download(
            *radial.radialBlur(*upload(source), local, 75, c.values.x, c.values.y, c.values.fixedSize));
        EXPECT_FLOAT_EQ(offset[0], 2 + local[0]);
        EXPECT_FLOAT_EQ(offset[1], -3 + local[1]);
        if (c.values.color)
            for (Pixel& p : expected.pixels)
                p = half(Pixel{(*c.values.color)[0] * p.a, (*c.values.color)[1] * p.a,
                               (*c.values.color)[2] * p.a, p.a});
        const float s = float(c.values.strength * 0.01);
        // The tint comes before this scaling, and a strength of 100 leaves the burst unchanged.
        if (s < 1)
            for (Pixel& p : expected.pixels)
                p = half(p * s);
        // Finds the source inside the burst: half the size difference, corrected by the shift. A
        // 96-wide burst of the 24-wide source with no shift gives -36, so burst pixel 36 reads
        // source pixel 0.
        const int32_t ox = int32_t(std::lround(float(source.width - expected.width) * 0.5f - local[0]));
        const int32_t oy = int32_t(std::lround(float(source.height - expected.height) * 0.5f - local[1]));
        // Blend 0 adds the picture to the light, 1 draws the picture over it so the light lies
        // behind, and 2 leaves the picture out.
        if (c.values.blend < 2)
            drawOnto(expected, source, ox, oy, c.values.blend == 0 ? Blend::AddPicture : Blend::Over);
        expectRelativelyClose(out, expected, lightTolerance);
    }
}

TEST_F(LightFiltersTest, Diffusion) {
    const Image source = glowPicture(24, 16);
    struct Case {
        float level;
        int32_t spread;
        bool fixed;
    };
    // Covers grown and fixed output, full level, and spread 0 as the lower limit.
    for (const Case& c :
         {Case{0.5f, 12, false}, Case{1, 3, true}, Case{0.3f, 0, false}, Case{0.8f, 5, false}}) {
        SCOPED_TRACE(testing::Message() << c.level << " spread " << c.spread << " fixed " << c.fixed);
        auto out = download(*diffusion.diffuse(upload(source), c.level, c.spread, c.fixed, blurs));
        expectRelativelyClose(out, diffused(source, c.level, c.spread, c.fixed), lightTolerance);
    }
}

TEST_F(LightFiltersTest, Light) {
    const Image source = glowPicture(24, 16);
    struct Case {
        const char* name;
        Effect::Light values;
        int32_t width, height;
    };
    // Outer light adds the spread on each side, so 25 turns 24 x 16 into 74 x 66. With spread 0
    // the outer light is still computed, but over one-texel boxes and with no margin.
    const Case cases[] = {
        {"defaults", {100, 25, 0, false, {1, 1, 1, 1}}, 74, 66},
        {"back light, coloured", {150, 4, 30, true, {1, 0.6f, 0.2f, 1}}, 32, 24},
        {"ratio 100: no inner light", {100, 3, 100, false, {1, 1, 1, 1}}, 30, 22},
        {"ratio -100: no outer light", {200, 3, -100, true, {0.3f, 0.5f, 1, 1}}, 24, 16},
        {"spread 0", {80, 0, -20, false, {1, 1, 1, 1}}, 24, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = download(*lightFilter.light(upload(source), c.values));
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        expectRelativelyClose(out, lit(source, c.values), lightTolerance);
    }
}

// The filters as the registry makes them, borrowing the blurs of the registered prototypes.
class LightFilterValuesTest : public TestSupport::RegistryFixture {
protected:
    // This fixture doesn't derive from MediaGpu::Test, so it calls MediaGpu::shared() itself
    // before the tests draw.
    void SetUp() override {
        RegistryFixture::SetUp();
        MediaGpu::shared();
    }
};

TEST_F(LightFilterValuesTest, FiltersReadTheirItemsAndBorrowTheBlurs) {
    Effect::EffectService service([](Effect::EffectService& registry) {
        registry.registerEffect<Effect::BokashiFilter>();
        registry.registerEffect<Effect::BlurFilter>();
        registry.registerEffect<Effect::GlowFilter>();
        registry.registerEffect<Effect::BloomFilter>();
        registry.registerEffect<Effect::FlashFilter>();
        registry.registerEffect<Effect::DiffusionFilter>();
        registry.registerEffect<Effect::LightFilter>();
    });
    const Image source = glowPicture(20, 14);
    struct Case {
        const char16_t* name;
        uint32_t width, height; // from 20 x 14
        float centerX, centerY; // from (1, 2)
    };
    const Case cases[] = {
        {u"グロー", 122, 116, 1, 2}, // spread 50, blur 1
        {u"発光", 520, 514, 1, 2},   // spread 250
        {u"閃光", 80, 56, 1, 2},     // range 75 toward the centre: four times the size
        {u"拡散光", 44, 38, 1, 2},   // spread 12
        {u"ライト", 70, 64, 1, 2},   // spread 25
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width);
        Render::RenderObject render;
        // A centre other than zero would reveal a filter that resets it; growth equal on both
        // sides must leave it alone.
        render.view.centerX = 1;
        render.view.centerY = 2;
        auto filter = service.createEffect(c.name);
        ASSERT_TRUE(filter);
        auto out = filter->filterVideo(render, upload(source));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, c.width);
        EXPECT_EQ(out->height, c.height);
        EXPECT_FLOAT_EQ(render.view.centerX, c.centerX);
        EXPECT_FLOAT_EQ(render.view.centerY, c.centerY);
    }
    // The items reach the work: a glow with its values against the reference.
    auto glow = std::static_pointer_cast<Effect::GlowFilter>(service.createEffect(u"グロー"));
    glow->spread.storeValue(4, 0);
    glow->shape.value = 3;
    glow->threshold.storeValue(50, 0);
    // The colour counts as chosen only once unset is cleared; setting blue alone must then give
    // the pure blue of the reference.
    glow->color.unset = false;
    glow->color.blue = 255;
    Render::RenderObject render;
    // Spread, shape, threshold and colour are the values set above. The remaining numbers, such as
    // strength 40 and blur 1, must come from the items' defaults, so changing a default breaks
    // this comparison.
    expectRelativelyClose(
        download(*glow->filterVideo(render, upload(source))),
        glowed(source, {40, 4, 25, 50, 100, 1, 3, std::array<float, 4>{0, 0, 1, 1}, false, false}),
        lightTolerance);
}

// Compares the byte offsets and sizes of the C++ blocks with what the programs declare. A field
// moved on one side only would make a shader read the wrong value without any compile error.
TEST(LightFilterConstants, BlocksSitWhereTheProgramsReadThem) {
    using namespace Effect;
    FilterTest::expectConstantFields("glowStreak",
                                     {{"offset", offsetof(StreakBlock, offset)},
                                      {"step", offsetof(StreakBlock, step)},
                                      {"stepRatio", offsetof(StreakBlock, stepRatio)},
                                      {"sampleNum", offsetof(StreakBlock, sampleNum)}},
                                     sizeof(StreakBlock));
    // These five programs are fed by one struct, so a change to LightBlock has to fit them all.
    for (const char* program : {"lightGrowHorizontal", "lightGrowVertical", "lightCentredHorizontal",
                                "lightCentredVertical", "lightCentredVerticalInverse"})
        FilterTest::expectConstantFields(program,
                                         {{"color", offsetof(LightBlock, color)},
                                          {"range", offsetof(LightBlock, range)},
                                          {"divide", offsetof(LightBlock, divide)}},
                                         sizeof(LightBlock));
    // No struct is named here, so the layout is written out: offset takes the first 8 bytes, level
    // follows, and the block is padded to 16.
    FilterTest::expectConstantFields("diffusion", {{"offset", 0}, {"level", 8}}, 16);
    // Direct3D constant buffers need sizes in multiples of 16 bytes, so a new field may also call
    // for padding.
    EXPECT_EQ(sizeof(StreakBlock), 32u);
    EXPECT_EQ(sizeof(LightBlock), 32u);
}

} // namespace
