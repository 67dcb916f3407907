/*
 * Checks the colour filters that run on the GPU against the same formulas computed pixel by pixel
 * on the processor. A reference function per filter builds the expected Image. A test uploads a
 * source picture, runs the filter, downloads the result and compares the two within a tolerance,
 * so a change to a filter's formula has to be made in its reference function too. One fixture
 * calls the filters directly with explicit values. The other creates them by name through the
 * registry, so it also covers item defaults and the conversion from items to values. The last test
 * compares the layout of the constant blocks with what the programs read.
 */
#include "filters/ColorFilters.h"

#include "../effect/RegistryFixture.h"
#include "ColorReference.h"
#include "ConstantLayout.h"
#include "effect/EffectService.h"
#include "filters/ColorKeys.h"
#include "render/RenderObject.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using namespace ColorReference;
using BlurReference::half;
using BlurReference::operator*;
using BlurReference::operator+;

// Colour formulas that work on straight colour end here, because the pictures hold colour
// multiplied by alpha. The alpha passes through unchanged.
Pixel premultiplied(const std::array<float, 3>& rgb, float a) {
    return {rgb[0] * a, rgb[1] * a, rgb[2] * a, a};
}

// Works on straight colour in YCbCr and applies luminance, hue and saturation before contrast and
// brightness. The last two form one scale and one offset: at 100 and 100 the offset is (1 - 1.5) *
// 1 + 0.5 = 0, so nothing changes. Brightness 150 with contrast 130 gives channel * 1.3 + 0.5.
// Contrast 0 leaves 0.5 in each channel, whatever the picture holds.
Image colorCorrected(const Image& in, const Effect::ColorCorrection& v) {
    const float contrast = float(v.contrast * 0.01);
    const float brightness = (float(v.brightness * 0.01) - 1.5f) * contrast + 0.5f;
    const float hue = float(v.hue * std::numbers::pi / 180);
    Image out(in.width, in.height);
    for (size_t i = 0; i < in.pixels.size(); ++i) {
        const Pixel c = in.pixels[i];
        // Dividing by an alpha near 0 would blow up the colour, so such a pixel is copied as it
        // stands.
        if (c.a < 0.001f) {
            out.pixels[i] = c;
            continue;
        }
        const YCbCr y = toYCbCr(c.r / c.a, c.g / c.a, c.b / c.a);
        const float chroma = float(v.saturation * 0.01);
        // Turns the (Cb, Cr) pair by the hue angle, then scales it by the saturation. At 90
        // degrees Cb becomes -Cr and Cr becomes the old Cb. Both lines read the unturned y, so
        // their order does not matter.
        const float cb = (y.cb * std::cos(hue) - y.cr * std::sin(hue)) * chroma;
        const float cr = (y.cb * std::sin(hue) + y.cr * std::cos(hue)) * chroma;
        std::array<float, 3> u = fromYCbCr({y.y * float(v.luminance * 0.01), cb, cr});
        float a = c.a;
        for (float& channel : u) {
            channel = channel * contrast + brightness;
            // The clamp acts on straight colour, before the multiplication by alpha, so a
            // saturated channel cannot end up above its pixel's alpha. Without it, values beyond 1
            // and below 0 survive.
            if (v.saturate)
                channel = std::clamp(channel, 0.0f, 1.0f);
        }
        if (v.saturate)
            a = std::clamp(a, 0.0f, 1.0f);
        out.pixels[i] = half(premultiplied(u, a));
    }
    return out;
}

// The gradient alone, by the shapes' formulas with D3D's division.
Pixel gradientAt(const Effect::Gradation& g, int32_t w, int32_t h, int32_t x, int32_t y) {
    const double theta = g.angle * std::numbers::pi / 180;
    // The unit vector of the angle: 0 degrees points towards smaller y, 90 degrees towards larger
    // x.
    const float dx = float(std::sin(theta)), dy = float(-std::cos(theta));
    // Measured from the pixel's centre, hence the 0.5, to the picture's centre moved by the
    // offset. In a picture 8 wide with centerX 0.5, pixel 4 gives 4.5 - 4.5 = 0.
    const float px = float(x) + 0.5f - (float(w) / 2 + g.centerX);
    const float py = float(y) + 0.5f - (float(h) / 2 + g.centerY);
    // The position in axes turned with the gradient: along its direction, and at right angles to
    // it.
    const float along = px * dx + py * dy, across = px * -dy + py * dx;
    // f runs from 0 at the start colour to 1 at the end colour. A shape outside the switch keeps 0
    // and so paints the start colour everywhere.
    float f = 0;
    switch (g.shape) {
    case 0:
        // The start colour lies on the side the direction points to. The added 1 keeps the divisor
        // above 0 at width 0, where the ramp is one pixel long: along = 0.5 gives the start
        // colour, 0 the halfway mix and -0.5 the end colour.
        f = 1 - smoothstep(saturate((along + (g.width + 1) / 2) / (g.width + 1)));
        break;
    case 1:
        // The start colour sits in the centre and the end colour is reached at a distance of
        // width. At width 0 the centre is 0 / 0, which saturate turns to 0, and any other distance
        // is infinity, which becomes 1.
        f = smoothstep(saturate(std::hypot(px, py) / g.width));
        break;
    case 2:
        // The sum of the two distances makes a square standing on its corner in the turned axes,
        // with the end colour from a sum of width outwards. At width 0 the centre's NaN becomes 0
        // before the subtraction from 1, so here it takes the end colour, unlike the circle.
        f = 1 - smoothstep(saturate((g.width - std::fabs(along) - std::fabs(across)) / g.width));
        break;
    case 3:
        // Only the distance along the direction counts, so the start colour forms a line through
        // the centre and fades to both sides.
        f = 1 - smoothstep(saturate((g.width - std::fabs(along)) / g.width));
        break;
    }
    const auto& c0 = g.startColor;
    const auto& c1 = g.endColor;
    // Alpha is mixed along with the colours. Halfway from opaque white to {0, 0, 0, 0} all four
    // values are 0.5, which is still a premultiplied white.
    return {c0[0] + f * (c1[0] - c0[0]), c0[1] + f * (c1[1] - c0[1]), c0[2] + f * (c1[2] - c0[2]),
            c0[3] + f * (c1[3] - c0[3])};
}

// Blend modes 0 (normal), 1 (add) and 3 (multiply) of the gradient onto the picture, inside its alpha.
Image graded(const Image& in, const Effect::Gradation& g) {
    Image out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width; ++x) {
            const Pixel d = in.at(x, y);
            const Pixel s = half(gradientAt(g, in.width, in.height, x, y));
            // Strength scales colour and alpha together, so the gradient stays premultiplied and
            // strength 0 leaves the picture unchanged in the mix below.
            Pixel src = s * g.strength;
            if (g.blend != 0) {
                // In the other blend modes a gradient pixel without alpha leaves the picture's
                // pixel untouched.
                if (s.a < 0.001f) {
                    out(x, y) = d;
                    continue;
                }
                // The gradient's colours already carry its alpha, so adding scales only the
                // picture's part by s.a. Both modes keep s.a as the alpha, which then decides how
                // much of the picture shows through.
                const Pixel mixed = g.blend == 1
                                        ? Pixel{s.r + d.r * s.a, s.g + d.g * s.a, s.b + d.b * s.a, s.a}
                                        : Pixel{s.r * d.r, s.g * d.g, s.b * d.b, s.a};
                src = mixed * g.strength;
            }
            // The gradient is weighted by the picture's alpha and laid over what remains of the
            // picture. Opaque white at strength 1 on a pixel of alpha 0.5 gives 0.5 in each
            // colour, a premultiplied white. The alpha is written back from d, so the picture's
            // outline does not change.
            const Pixel painted = Pixel{src.r, src.g, src.b, 0} * d.a + d * (1 - src.a);
            out(x, y) = half(Pixel{painted.r, painted.g, painted.b, d.a});
        }
    }
    return out;
}

// Moves each pixel's Y, Cb and Cr towards those of the colour by the share s; keepLuma sets the
// share for Y to 0. The target is multiplied by the pixel's alpha because the pixel is
// premultiplied. With no division by alpha, transparent pixels need no special case.
Image tinted(const Image& in, float s, const std::array<float, 3>& color, bool keepLuma) {
    const YCbCr target = toYCbCr(color[0], color[1], color[2]);
    const float level[3] = {keepLuma ? 0 : s, s, s};
    Image out(in.width, in.height);
    for (size_t i = 0; i < in.pixels.size(); ++i) {
        const Pixel c = in.pixels[i];
        const YCbCr v = toYCbCr(c.r, c.g, c.b);
        const auto rgb =
            fromYCbCr({v.y + (target.y * c.a - v.y) * level[0], v.cb + (target.cb * c.a - v.cb) * level[1],
                       v.cr + (target.cr * c.a - v.cr) * level[2]});
        out.pixels[i] = half(Pixel{rgb[0], rgb[1], rgb[2], c.a});
    }
    return out;
}

// Replaces the keyed colour instead of removing it. In the key map, a is the weight of the
// original pixel (1 keeps it, 0 replaces it), r the strength of the colour correction, and g and b
// the pixel's Cb and Cr.
Image changed(const Image& in, const Effect::ChromaKeySettings& keys, const std::array<float, 3>& after) {
    const Image map = chromaKeyMap(in, keys);
    const YCbCr to = toYCbCr(after[0], after[1], after[2]);
    const YCbCr from = toYCbCr(keys.color[0], keys.color[1], keys.color[2]);
    // The floor keeps the division by max(luma, beforeY) defined when the colour to replace and
    // the pixel are both black.
    const float beforeY = std::max(from.y, 0.001f);
    Image out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width; ++x) {
            const Pixel c = in.at(x, y), k = map.at(x, y);
            // A transparent pixel keeps the value a new Image starts with.
            if (c.a < 0.001f)
                continue;
            const float w = keys.border <= 0 ? k.a : eroded(map, x, y, k.a, keys.border);
            const float luma = toYCbCr(c.r / c.a, c.g / c.a, c.b / c.a).y;
            const float corr = keys.colorCorrection ? k.r : 0;
            float u = k.g, v = k.b;
            // Moves Cb and Cr away from the key in proportion to how little of the pixel is its
            // own. With a key Cb of -0.2, a pixel Cb of -0.1 and corr 0.5, the result is 0.1 / 0.5
            // - 0.2 = 0. A corr of 0 would divide by zero and 1 would change nothing, so both are
            // left out.
            if (corr > 0 && corr < 1) {
                u = std::clamp((k.g - from.cb) / corr + from.cb, -0.5f, 0.5f);
                v = std::clamp((k.b - from.cr) / corr + from.cr, -0.5f, 0.5f);
            }
            // Shading carries over to the new colour: a pixel darker than the old colour is
            // darkened in proportion, and one at least as bright takes the new luma in full. With
            // an old luma of 0.6 and a new one of 1, a pixel at 0.3 gets 0.5.
            const float yt = luma * to.y / std::max(luma, beforeY);
            const auto rgb =
                fromYCbCr({yt + w * (luma - yt), to.cb + w * (u - to.cb), to.cr + w * (v - to.cr)});
            out(x, y) = half(premultiplied(rgb, c.a));
        }
    }
    return out;
}

// A bilinear read in texture coordinates, transparent black outside.
Pixel sampled(const Image& in, float u, float v) {
    // Texel centres lie at half positions, so u = (i + 0.5) / width reads texel i alone. At u = 0
    // the position is -0.5, and half of the weight falls on the transparent column outside.
    const float x = u * float(in.width) - 0.5f, y = v * float(in.height) - 0.5f;
    const float x0 = std::floor(x), y0 = std::floor(y);
    const float fx = x - x0, fy = y - y0;
    const auto ix = int32_t(x0), iy = int32_t(y0);
    return in.at(ix, iy) * ((1 - fx) * (1 - fy)) + in.at(ix + 1, iy) * (fx * (1 - fy)) +
           in.at(ix, iy + 1) * ((1 - fx) * fy) + in.at(ix + 1, iy + 1) * (fx * fy);
}

// Reads each colour channel from its own position, one displaced by (dx, dy), one by the opposite
// amount and one in place, then mixes the result with the unshifted picture by strength. The
// picture grows by ex and ey on each side to hold the displaced channels.
Image colorShifted(const Image& in, float distance, double degrees, float strength, int32_t kind) {
    const double theta = degrees * std::numbers::pi / 180;
    const auto dx = float(-std::sin(theta) * distance), dy = float(std::cos(theta) * distance);
    // The 0.001 absorbs rounding. At 90 degrees the cosine comes out as a tiny value instead of 0,
    // and a plain ceil could add a row above and below. True fractions still round up: 2.5 at 30
    // degrees gives 1.25 and about 2.17, hence 2 and 3.
    const auto ex = int32_t(std::ceil(std::fabs(dx) - 0.001f)),
               ey = int32_t(std::ceil(std::fabs(dy) - 0.001f));
    const float ux = dx / float(in.width), uy = dy / float(in.height);
    // Per kind, the channel moving forward and the one moving back.
    const int32_t forward[3] = {0, 0, 1}, backward[3] = {1, 2, 2};
    Image out(in.width + 2 * ex, in.height + 2 * ey);
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            // Output positions go back to input pixels by subtracting the added border.
            const float px = float(x) + 0.5f - float(ex), py = float(y) + 0.5f - float(ey);
            Pixel channels[3];
            for (int32_t ch = 0; ch < 3; ++ch) {
                // kind % 3 picks the pair of channels that move, and kind / 3 whether the colours
                // are scaled by the alpha. Kind 4 moves red and blue and does not scale. A channel
                // that reads from +u shows its content displaced by -u.
                const float sign = ch == forward[kind % 3] ? 1.0f : (ch == backward[kind % 3] ? -1.0f : 0.0f);
                channels[ch] =
                    sampled(in, px / float(in.width) + sign * ux, py / float(in.height) + sign * uy);
            }
            // The alpha is the mean of the three reads, so where only one channel finds an opaque
            // picture it is 1/3.
            const float a = (channels[0].a + channels[1].a + channels[2].a) / 3;
            const float scale = kind / 3 == 0 ? a : 1;
            const Pixel shifted{channels[0].r * scale, channels[1].g * scale, channels[2].b * scale, a};
            const Pixel o = in.at(int32_t(std::floor(px)), int32_t(std::floor(py)));
            // Strength 0 would give the unshifted pixel and strength 1 the shifted one; alpha is
            // mixed the same way.
            out(x, y) = half(o + (shifted + o * -1) * strength);
        }
    }
    return out;
}

// Holds the filters as plain members, without registry or render object. Their resources are
// created only after the base class has been set up.
class ColorFiltersTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        for (Effect::EffectBase* filter : std::initializer_list<Effect::EffectBase*>{
                 &correction, &gradation, &mono, &change, &keys, &shift})
            filter->createCommonResource();
    }

    Effect::ColorFilter correction;
    Effect::GradationFilter gradation;
    Effect::MonochromeFilter mono;
    Effect::ColorChangeFilter change;
    // Not a subject of these tests: ColorChangeFilter takes a chroma key filter as an argument.
    Effect::ChromaKeyFilter keys;
    Effect::ColorShiftFilter shift;
};

TEST_F(ColorFiltersTest, ColorCorrection) {
    const Image source = hueChart(32, 20);
    struct Case {
        const char* name;
        Effect::ColorCorrection values;
    };
    // The first two numbers are brightness and contrast, in percent. The two unsaturated cases
    // take the path without the clamp.
    const Case cases[] = {
        {"defaults", {}},
        {"brighter, more contrast", {150, 130, 0, 100, 100, true}},
        {"hue turned", {100, 100, 120, 100, 100, true}},
        {"hue, luminance, saturation", {80, 90, -45, 140, 160, true}},
        {"no luminance, no saturation", {100, 100, 0, 0, 0, true}},
        {"unsaturated beyond 1", {200, 100, 0, 100, 100, false}},
        {"contrast 0", {100, 0, 30, 120, 50, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRelativelyClose(download(*correction.correct(upload(source), c.values)),
                              colorCorrected(source, c.values), 3e-3f);
    }
    // The defaults keep the picture; luminance and saturation 0 leave black before brightness and contrast.
    expectRelativelyClose(download(*correction.correct(upload(source), {})), source, 2e-3f);
    auto black = download(*correction.correct(upload(source), {100, 100, 0, 0, 0, true}));
    for (size_t i = 0; i < source.pixels.size(); ++i)
        MediaGpu::expectPixel(black.pixels[i], {0, 0, 0, source.pixels[i].a});
    // Brightness 200 at contrast 100 adds (2 - 1.5) * 1 + 0.5 = 1 to each channel, so a channel
    // near 1 must come out near 2 when nothing clamps it.
    auto bright = download(*correction.correct(upload(source), {200, 100, 0, 100, 100, false}));
    float brightest = 0;
    for (const Pixel& p : bright.pixels)
        if (p.a > 0)
            brightest = std::max({brightest, p.r / p.a, p.g / p.a, p.b / p.a});
    EXPECT_GT(brightest, 1.9f);
}

TEST_F(ColorFiltersTest, Gradation) {
    const Image source = hueChart(32, 20);
    using Effect::Gradation;
    const std::array<float, 4> white{1, 1, 1, 1}, blue{0, 0, 1, 1}, none{0, 0, 0, 0};
    struct Case {
        const char* name;
        Gradation values;
    };
    // The numbers stand for strength, centre x and y, angle, width, blend and shape, followed by
    // the start and end colours. The width 0 cases put the centre at 0.5 so that it falls on a
    // pixel's centre, where the shapes other than the linear one divide 0 by 0.
    const Case cases[] = {
        {"defaults", {1, 0, 0, 0, 100, 0, 0, white, none}},
        {"linear at 30°, both colours", {0.7f, 3, -2, 30, 12, 0, 0, white, blue}},
        {"linear, width 0: a hard edge", {1, 0.5f, 0.5f, 90, 0, 0, 0, white, blue}},
        {"circle", {1, -4, 2, 0, 10, 0, 1, blue, white}},
        {"circle, width 0", {1, 0.5f, 0.5f, 0, 0, 0, 1, blue, white}},
        {"rectangle", {0.8f, 2, 1, 20, 9, 0, 2, white, blue}},
        {"rectangle, width 0", {1, 0.5f, 0.5f, 0, 0, 0, 2, blue, white}},
        {"convex", {1, 0, 3, -60, 7, 0, 3, white, blue}},
        {"convex, width 0", {1, 0.5f, 0.5f, 45, 0, 0, 3, blue, white}},
        {"unknown shape", {1, 0, 0, 0, 10, 0, 7, blue, white}},
        {"both unset", {1, 0, 0, 0, 10, 0, 0, none, none}},
        {"add", {0.6f, 1, 1, 10, 14, 1, 1, white, blue}},
        {"multiply", {1, 1, 1, 10, 14, 3, 0, white, blue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRelativelyClose(download(*gradation.lay(upload(source), c.values)), graded(source, c.values),
                              3e-3f);
    }
    // With the centre on a pixel's centre, width 0 puts that pixel at the start colour for the circle and
    // at the end colour for the rectangle and the convex shape; every other pixel takes the end colour.
    const Image opaque(8, 6, std::vector<Pixel>(48, Pixel{0.5f, 0.5f, 0.5f, 1}));
    for (int32_t shape : {1, 2, 3}) {
        SCOPED_TRACE(shape);
        auto out = download(*gradation.lay(upload(opaque), {1, 0.5f, 0.5f, 0, 0, 0, shape, blue, white}));
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // Pixel (4, 3) has its centre at (4.5, 3.5), which is half of 8 x 6 plus the
                // offset 0.5. On an opaque picture at strength 1 the output is the gradient
                // itself.
                const bool centre = x == 4 && y == 3;
                MediaGpu::expectPixel(out.at(x, y),
                                      centre && shape == 1 ? Pixel{0, 0, 1, 1} : Pixel{1, 1, 1, 1});
            }
    }
}

TEST_F(ColorFiltersTest, Monochrome) {
    const Image source = hueChart(32, 20);
    struct Case {
        float strength;
        std::array<float, 3> color;
        bool keepLuma;
    };
    const Case cases[] = {{1, {1, 1, 1}, true},
                          {1, {1, 1, 1}, false},
                          {0.4f, {0.9f, 0.3f, 0.1f}, true},
                          {0.75f, {0.2f, 0.5f, 1}, false},
                          {0, {1, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.strength << (c.keepLuma ? " keeping luma" : ""));
        auto out = download(
            *mono.tint(upload(source), c.strength, {c.color[0], c.color[1], c.color[2], 1}, c.keepLuma));
        expectRelativelyClose(out, tinted(source, c.strength, c.color, c.keepLuma), 3e-3f);
        // Only the first case goes on to the direct check, which does not rely on the reference
        // function.
        if (!c.keepLuma || c.strength != 1)
            continue;
        // Each pixel keeps its luma and takes the colour's Cb and Cr.
        const YCbCr target = toYCbCr(c.color[0], c.color[1], c.color[2]);
        for (size_t i = 0; i < source.pixels.size(); ++i) {
            const Pixel in = source.pixels[i], p = out.pixels[i];
            const YCbCr before = toYCbCr(in.r, in.g, in.b), after = toYCbCr(p.r, p.g, p.b);
            EXPECT_NEAR(after.y, before.y, 3e-3f);
            // The colour's Cb is scaled by alpha, as both pixels are premultiplied.
            EXPECT_NEAR(after.cb, target.cb * in.a, 3e-3f);
        }
    }
}

TEST_F(ColorFiltersTest, ColorChange) {
    const Image source = hueChart(40, 24);
    struct Case {
        const char* name;
        Effect::ChromaKeySettings keys;
        std::array<float, 3> after;
    };
    const Case cases[] = {
        {"green to white", {{0, 1, 0}, 16, 96, 1, false, false}, {1, 1, 1}},
        {"border 0: no neighbourhood", {{0, 1, 0}, 16, 96, 0, false, false}, {1, 0, 0}},
        {"colour correction, border 3", {{1, 0.2f, 0.1f}, 40, 160, 3, true, false}, {0.1f, 0.3f, 0.9f}},
        {"wide range to dark", {{0.2f, 0.3f, 1}, 64, 256, 2, false, false}, {0.1f, 0.1f, 0.1f}},
        {"black before", {{0, 0, 0}, 16, 96, 1, true, false}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The colour change receives the fixture's chroma key filter, whose resources SetUp has
        // created as well.
        auto out = download(*change.change(upload(source), keys, c.keys, c.after));
        expectRelativelyClose(out, changed(source, c.keys, c.after), 3e-3f);
    }
}

TEST_F(ColorFiltersTest, ColorShift) {
    const Image source = hueChart(24, 16);
    struct Case {
        float distance;
        double degrees;
        float strength;
        int32_t kind;
        int32_t width, height;
    };
    // The last two numbers are the expected size. Distance 5 at 90 degrees adds 5 columns on both
    // sides, 24 + 10 = 34, and no rows. Distance 6 at 135 degrees is about 4.24 on each axis,
    // rounded up to 5, so 34 x 26.
    const Case cases[] = {
        {5, 90, 1, 0, 34, 16},    {5, 90, 1, 3, 34, 16},     {3, 0, 1, 1, 24, 22},  {4, -90, 0.5f, 2, 32, 16},
        {2.5f, 30, 1, 4, 28, 22}, {6, 135, 0.8f, 5, 34, 26}, {0, 90, 1, 0, 24, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " at " << c.degrees << " kind " << c.kind);
        auto out = download(*shift.shiftColors(upload(source), c.distance, c.degrees, c.strength, c.kind));
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        expectRelativelyClose(out, colorShifted(source, c.distance, c.degrees, c.strength, c.kind), 1e-2f);
    }
    // At 90° kind 0 moves red one way and green the other along x: a white dot splits.
    Image dot(9, 3);
    // The border of 2 puts the dot at column 6 of the result, with red at 8 and green at 4. Each
    // part has alpha 1/3 and kind 0 scales its colour by that, hence the bound of 0.3.
    dot(4, 1) = {1, 1, 1, 1};
    auto split = download(*shift.shiftColors(upload(dot), 2, 90, 1, 0));
    ASSERT_EQ(split.width, 13);
    EXPECT_GT(split.at(8, 1).r, 0.3f);
    EXPECT_EQ(split.at(8, 1).g, 0.0f);
    EXPECT_GT(split.at(4, 1).g, 0.3f);
    EXPECT_EQ(split.at(4, 1).r, 0.0f);
    EXPECT_GT(split.at(6, 1).b, 0.3f);
    // 強さ 50 on an opaque white 10 x 10, 5 pixels along x: red reads 5 pixels left, green 5 right, blue
    // in place. Column 4 lies left of the picture, whose first texel it must not read.
    Image white(10, 10);
    for (Pixel& p : white.pixels)
        p = {1, 1, 1, 1};
    auto halfShifted = download(*shift.shiftColors(upload(white), 5, 90, 0.5f, 0));
    ASSERT_EQ(halfShifted.width, 20);
    // In column 3 only green finds the picture: alpha and green are 1/3, halved by the strength to
    // 1/6. In column 5 red is missing, so the shifted pixel is {0, 2/3, 2/3, 2/3}, and its mean
    // with white is {1/2, 5/6, 5/6, 5/6}.
    const std::pair<int32_t, Pixel> columns[] = {
        {3, {0, 1 / 6.0f, 0, 1 / 6.0f}},           {4, {0, 1 / 6.0f, 0, 1 / 6.0f}},
        {5, {0.5f, 5 / 6.0f, 5 / 6.0f, 5 / 6.0f}}, {14, {5 / 6.0f, 0.5f, 5 / 6.0f, 5 / 6.0f}},
        {15, {1 / 6.0f, 0, 0, 1 / 6.0f}},          {16, {1 / 6.0f, 0, 0, 1 / 6.0f}},
    };
    for (const auto& [x, expected] : columns) {
        SCOPED_TRACE(x);
        MediaGpu::expectPixel(halfShifted.at(x, 5), expected);
    }
    // Kinds outside the list leave the picture itself.
    auto input = upload(source);
    // Taken before the move so that the returned pointer can be compared with it: the very same
    // picture has to come back, not an equal copy.
    auto* const given = input.get();
    EXPECT_EQ(shift.shiftColors(std::move(input), 5, 90, 1, 6).get(), given);
}

// The filters as the registry makes them, reading their items through the render object.
class ColorFilterValuesTest : public TestSupport::RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        // This fixture does not derive from MediaGpu::Test, so it asks for the shared GPU itself.
        MediaGpu::shared();
    }
};

TEST_F(ColorFilterValuesTest, FiltersReadTheirItems) {
    Effect::EffectService service([](Effect::EffectService& registry) {
        registry.registerEffect<Effect::ColorFilter>();
        registry.registerEffect<Effect::GradationFilter>();
        registry.registerEffect<Effect::MonochromeFilter>();
        registry.registerEffect<Effect::ColorChangeFilter>();
        registry.registerEffect<Effect::ExpandedColorFilter>();
        registry.registerEffect<Effect::ColorShiftFilter>();
        registry.registerEffect<Effect::ChromaKeyFilter>();
    });
    const Image source = hueChart(24, 16);
    Render::RenderObject render;

    // The cast is unchecked, so the name must be the one this class registers under. Items not
    // stored below keep their defaults, which the expected values therefore pin down too.
    auto correction = std::static_pointer_cast<Effect::ColorFilter>(service.createEffect(u"色調補正"));
    correction->hue.storeValue(90, 0);
    correction->brightness.storeValue(120, 0);
    expectRelativelyClose(download(*correction->filterVideo(render, upload(source))),
                          colorCorrected(source, {120, 100, 90, 100, 100, true}), 3e-3f);

    auto gradation =
        std::static_pointer_cast<Effect::GradationFilter>(service.createEffect(u"グラデーション"));
    gradation->centerX.storeValue(2, 0);
    gradation->shape.value = 1;
    gradation->width.storeValue(8, 0);
    // Clearing unset turns the end colour into an opaque one: the expected value is {0, 0, 1, 1},
    // with red and green left at their defaults.
    gradation->endColor.unset = false;
    gradation->endColor.blue = 255;
    expectRelativelyClose(download(*gradation->filterVideo(render, upload(source))),
                          graded(source, {1, 2, 0, 0, 8, 0, 1, {1, 1, 1, 1}, {0, 0, 1, 1}}), 3e-3f);

    auto mono = std::static_pointer_cast<Effect::MonochromeFilter>(service.createEffect(u"単色化"));
    // The default white without green is magenta, the {1, 0, 1} expected below.
    mono->color.green = 0;
    mono->keepLuminance.value = false;
    expectRelativelyClose(download(*mono->filterVideo(render, upload(source))),
                          tinted(source, 1, {1, 0, 1}, false), 3e-3f);

    // The colour change keys through the registered chroma key; unset colours pass the picture.
    auto change = std::static_pointer_cast<Effect::ColorChangeFilter>(service.createEffect(u"特定色域変換"));
    auto input = upload(source);
    auto* const given = input.get();
    EXPECT_EQ(change->filterVideo(render, std::move(input)).get(), given);
    // Only the colour to replace is set; the new colour stays at its default, expected as white.
    change->fromColor.unset = false;
    change->fromColor.green = 255;
    change->edge.storeValue(0, 0);
    expectRelativelyClose(download(*change->filterVideo(render, upload(source))),
                          changed(source, {{0, 1, 0}, 16, 96, 0, false, false}, {1, 1, 1}), 3e-3f);

    auto shift = std::static_pointer_cast<Effect::ColorShiftFilter>(service.createEffect(u"色ずれ"));
    shift->kind.value = 1;
    expectRelativelyClose(download(*shift->filterVideo(render, upload(source))),
                          colorShifted(source, 5, 90, 1, 1), 1e-2f);

    // The extended colour setting alone changes nothing.
    auto expanded = service.createEffect(u"拡張色設定");
    input = upload(source);
    auto* const kept = input.get();
    EXPECT_EQ(expanded->filterVideo(render, std::move(input)).get(), kept);
}

// The filters fill these structs and the programs read them by offset, so a field moved on one
// side alone would feed wrong numbers without any error. This test makes such a change fail.
TEST(ColorFilterConstants, BlocksSitWhereTheProgramsReadThem) {
    using namespace Effect;
    FilterTest::expectConstantFields("colorCorrection",
                                     {{"brightness", offsetof(ColorCorrectionBlock, brightness)},
                                      {"contrast", offsetof(ColorCorrectionBlock, contrast)},
                                      {"hue", offsetof(ColorCorrectionBlock, hue)},
                                      {"luminance", offsetof(ColorCorrectionBlock, luminance)},
                                      {"chroma", offsetof(ColorCorrectionBlock, chroma)},
                                      {"processSaturate", offsetof(ColorCorrectionBlock, processSaturate)},
                                      {"processYUV", offsetof(ColorCorrectionBlock, processYUV)}},
                                     sizeof(ColorCorrectionBlock));
    FilterTest::expectConstantFields("gradation",
                                     {{"col0", offsetof(GradationBlock, col0)},
                                      {"col1", offsetof(GradationBlock, col1)},
                                      {"offset", offsetof(GradationBlock, offset)},
                                      {"direction", offsetof(GradationBlock, direction)},
                                      {"range", offsetof(GradationBlock, range)},
                                      {"type", offsetof(GradationBlock, type)}},
                                     sizeof(GradationBlock));
    FilterTest::expectConstantFields(
        "monochrome", {{"level", offsetof(MonochromeBlock, level)}, {"yuv", offsetof(MonochromeBlock, yuv)}},
        sizeof(MonochromeBlock));
    const FilterTest::ConstantFields change = {
        {"afterY", offsetof(ColorChangeBlock, afterY)},   {"afterU", offsetof(ColorChangeBlock, afterU)},
        {"afterV", offsetof(ColorChangeBlock, afterV)},   {"beforeY", offsetof(ColorChangeBlock, beforeY)},
        {"beforeU", offsetof(ColorChangeBlock, beforeU)}, {"beforeV", offsetof(ColorChangeBlock, beforeV)},
        {"range", offsetof(ColorChangeBlock, range)},     {"divie", offsetof(ColorChangeBlock, divie)},
        {"correct", offsetof(ColorChangeBlock, correct)},
    };
    // Both programs read the same block, so its layout has to suit the two of them.
    for (const char* program : {"colorChange", "colorChangeEroded"})
        FilterTest::expectConstantFields(program, change, sizeof(ColorChangeBlock));
    FilterTest::expectConstantFields("colorShift",
                                     {{"inverseSize", offsetof(ColorShiftBlock, inverseSize)},
                                      {"offset", offsetof(ColorShiftBlock, offset)},
                                      {"offsetR", offsetof(ColorShiftBlock, offsetR)},
                                      {"offsetG", offsetof(ColorShiftBlock, offsetG)},
                                      {"offsetB", offsetof(ColorShiftBlock, offsetB)},
                                      {"alpha", offsetof(ColorShiftBlock, alpha)},
                                      {"mode", offsetof(ColorShiftBlock, mode)}},
                                     sizeof(ColorShiftBlock));
    // D3D constant buffers come in multiples of 16 bytes; these sizes show that the padding is in
    // place.
    EXPECT_EQ(sizeof(ColorCorrectionBlock), 32u);
    EXPECT_EQ(sizeof(GradationBlock), 64u);
    EXPECT_EQ(sizeof(MonochromeBlock), 32u);
    EXPECT_EQ(sizeof(ColorChangeBlock), 48u);
    EXPECT_EQ(sizeof(ColorShiftBlock), 48u);
}

} // namespace
