/*
 * Compares the GPU blur filters with pictures worked out by BlurReference: a test builds a small
 * picture, uploads it, runs a pass or a whole filter, downloads the result and checks it within a
 * tolerance. The fixtures that own a filter create its common resource in SetUp, ahead of any
 * pass. Blurs with light run between an exponential and a logarithmic step, and their references
 * are built in the same order. The last tests go through filterVideo, where the ranges come from
 * stored values and the render object's centre may move.
 */
#include "filters/BlurFilters.h"

#include "BlurReference.h"
#include "render/RenderObject.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using BlurReference::download;
using BlurReference::expectClose;
using BlurReference::Image;
using BlurReference::upload;
using Effect::BokashiFilter;
using MediaGpu::Pixel;

// A premultiplied picture with sharp steps, so that a misplaced sample shows.
Image pattern(int32_t w, int32_t h) {
    Image image(w, h);
    // A fixed seed gives the same picture on every call, which lets a test build the expected
    // picture a second time instead of keeping the first.
    uint32_t state = 12345;
    for (auto& p : image.pixels) {
        state = state * 1103515245u + 12345u;
        // Alpha takes one of five values from 0 to 1, and the colours are alpha times a factor of
        // at most 1, so no colour exceeds its alpha, as premultiplied pixels require.
        const float a = float((state >> 16) % 5) / 4;
        p = BlurReference::half(
            {a * float((state >> 8) % 3) / 2, a * float((state >> 4) % 7) / 6, a * 0.5f, a});
    }
    return image;
}

// A premultiplied picture without steps, for the blurs whose sample positions round on the way.
Image gradient(int32_t w, int32_t h) {
    Image image(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Alpha rises from 0.5 at the left edge towards 1 and the colours are fractions of it.
            // In a picture 40 wide, x = 20 has alpha 0.75 and red 0.375.
            const float a = 0.5f + 0.5f * float(x) / float(w);
            image(x, y) =
                BlurReference::half({a * float(x) / float(w), a * float(y) / float(h), a * 0.25f, a});
        }
    return image;
}

// Four passes of half-float rounding.
constexpr float boxTolerance = 4e-3f;

class BlurTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        bokashi.createCommonResource();
    }

    BokashiFilter bokashi;
};

TEST_F(BlurTest, BlurPassSizesAndPixelsFollowTheModeAndAspect) {
    struct Case {
        int32_t range;
        float aspect;
        BokashiFilter::Mode mode;
        uint32_t width, height;
    };
    // Grow adds the range on both sides: 10 gives 100 + 20 by 50 + 20. An aspect above 0 shrinks
    // the vertical range, one below 0 the horizontal one, so 0.5 leaves 5 vertically and a height
    // of 60. An odd range is split unevenly over the two rounds of boxes, 9 into 5 and 4, and
    // still adds 18.
    const Case cases[] = {
        {10, 0, BokashiFilter::Grow, 120, 70},
        {10, 0, BokashiFilter::Transparent, 100, 50},
        {10, 0, BokashiFilter::Clamp, 100, 50},
        {9, 0, BokashiFilter::Grow, 118, 68},
        {10, 1, BokashiFilter::Grow, 120, 50}, // horizontal only
        {10, -1, BokashiFilter::Grow, 100, 70},
        {10, 0.5f, BokashiFilter::Grow, 120, 60},
        {10, -0.35f, BokashiFilter::Clamp, 100, 50},
        {1, 0, BokashiFilter::Grow, 102, 52}, // the second boxes of range 0 pass through
    };
    const Image source = pattern(100, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "range " << c.range << " aspect " << c.aspect << " mode " << c.mode);
        auto out = bokashi.blurPass(upload(source), c.range, c.aspect, c.mode);
        ASSERT_EQ(out->width, c.width);
        ASSERT_EQ(out->height, c.height);
        expectClose(download(*out), BlurReference::blurPass(source, c.range, c.aspect, c.mode), boxTolerance);
    }
}

TEST_F(BlurTest, RangeZeroHandsTheInputBack) {
    auto input = upload(pattern(8, 4));
    // The address is noted before the move; getting it back shows that the input itself is handed
    // on, not a copy.
    auto* const address = input.get();
    auto out = bokashi.blurPass(std::move(input), 0, 0.3f, BokashiFilter::Grow);
    EXPECT_EQ(out.get(), address);
    out = bokashi.boxBlur(std::move(out), 0);
    EXPECT_EQ(out.get(), address);
}

TEST_F(BlurTest, PixelAndComputePassesAgree) {
    const Image source = pattern(60, 40);
    for (auto mode : {BokashiFilter::Grow, BokashiFilter::Transparent, BokashiFilter::Clamp}) {
        for (bool vertical : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (vertical ? " vertical" : " horizontal"));
            // The last argument picks the program, false the per-pixel one and true the compute
            // one. Both are held to the reference and not just to each other, at a tighter
            // tolerance than boxTolerance because one pass rounds less than four.
            auto pixel = bokashi.boxPass(upload(source), vertical, 25, mode, false);
            auto compute = bokashi.boxPass(upload(source), vertical, 25, mode, true);
            const Image expected = BlurReference::boxPass(source, vertical, 25, mode);
            expectClose(download(*pixel), expected, 1e-3f);
            expectClose(download(*compute), expected, 1e-3f);
        }
    }
}

TEST_F(BlurTest, WideBlursTakeTheComputePathAndStillMatch) {
    // Radii summing to 200 and more run the compute programs; the sizes and pixels stay those of the
    // per-pixel definition.
    const Image source = pattern(30, 20);
    struct Case {
        int32_t range;
        BokashiFilter::Mode mode;
    };
    for (const auto& c : {Case{100, BokashiFilter::Grow}, Case{99, BokashiFilter::Grow},
                          Case{150, BokashiFilter::Clamp}, Case{100, BokashiFilter::Transparent}}) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " mode " << c.mode);
        auto out = bokashi.blurPass(upload(source), c.range, 0, c.mode);
        expectClose(download(*out), BlurReference::blurPass(source, c.range, 0, c.mode), boxTolerance);
    }
    // boxBlur makes one vertical and one horizontal pass at the full range, unlike blurPass, which
    // splits the range over four passes; the reference is built the same way.
    for (int32_t range : {199, 200}) {
        SCOPED_TRACE(range);
        auto out = bokashi.boxBlur(upload(source), range);
        Image expected = BlurReference::boxPass(source, true, range, 0);
        expected = BlurReference::boxPass(expected, false, range, 0);
        expectClose(download(*out), expected, boxTolerance);
    }
}

// The four box passes of blurPass, each with the per-pixel program.
Media::RenderBufferPtr perPixelBlur(BokashiFilter& bokashi, Media::RenderBufferPtr input, int32_t range,
                                    BokashiFilter::Mode mode) {
    // The larger half of an odd range goes first: 9 runs with radius 5 down and across, then with
    // 4 down and across. At range 1 the second round has radius 0.
    input = bokashi.boxPass(std::move(input), true, range - range / 2, mode, false);
    input = bokashi.boxPass(std::move(input), false, range - range / 2, mode, false);
    input = bokashi.boxPass(std::move(input), true, range / 2, mode, false);
    return bokashi.boxPass(std::move(input), false, range / 2, mode, false);
}

TEST_F(BlurTest, RunningSumsGiveThePerPixelProgramsPixelsAtEveryRange) {
    // Edge values (empty, full, the smallest steps, beyond 1) in runs, on sides that fill no whole group
    // of lines.
    Image source(45, 37);
    const Pixel values[] = {{0, 0, 0, 0},        {1, 1, 1, 1}, {1.0f / 1024, 0, 1.0f / 512, 1.0f / 256},
                            {2, 1.5f, 0.75f, 1}, {0, 1, 0, 1}, {0.25f, 0.5f, 0.125f, 0.5f}};
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x)
            source(x, y) = BlurReference::half(values[size_t(x / 3 + y / 4) % std::size(values)]);
    for (int32_t range : {1, 10, 40, 120}) {
        for (auto mode : {BokashiFilter::Grow, BokashiFilter::Transparent, BokashiFilter::Clamp}) {
            SCOPED_TRACE(testing::Message() << "range " << range << " mode " << mode);
            auto out = bokashi.blurPass(upload(source), range, 0, mode);
            // The expectation comes from the per-pixel passes on the GPU here, not from
            // BlurReference, so the test ties the two ways of blurring to each other.
            expectClose(download(*out), download(*perPixelBlur(bokashi, upload(source), range, mode)), 2e-3f);
        }
    }
}

TEST_F(BlurTest, TentPassGivesItsTwoBoxPasses) {
    // Edge values in runs, beyond 1 and down to the smallest steps, on sides that fill no whole group.
    Image source(45, 37);
    const Pixel values[] = {{0, 0, 0, 0},
                            {1, 1, 1, 1},
                            {1.0f / 1024, 0, 1.0f / 512, 1.0f / 256},
                            {2, 1.5f, 0.75f, 1},
                            {0.25f, 0.5f, 0.125f, 0.5f}};
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x)
            source(x, y) = BlurReference::half(values[size_t(x / 2 + y / 3) % std::size(values)]);
    struct Case {
        int32_t first, second;
    };
    // Two boxes along one axis make a tent: two of three samples give the weights 1, 2, 3, 2, 1
    // over 9. Unequal radii flatten the top, and a radius of 0 leaves a single box, tried here as
    // the first and as the second.
    for (const Case c :
         {Case{1, 1}, Case{5, 5}, Case{3, 2}, Case{1, 7}, Case{60, 60}, Case{4, 0}, Case{0, 3}}) {
        for (bool vertical : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.first << " then " << c.second << (vertical ? " down" : " across"));
            auto out = bokashi.tentPass(upload(source), vertical, c.first, c.second);
            Image expected = BlurReference::boxPass(source, vertical, c.first, BokashiFilter::Grow);
            expected = BlurReference::boxPass(expected, vertical, c.second, BokashiFilter::Grow);
            ASSERT_EQ(int32_t(out->width), expected.width);
            ASSERT_EQ(int32_t(out->height), expected.height);
            expectClose(download(*out), expected, 2e-3f);
        }
    }
}

void expectFinitePositive(const Image& image) {
    for (const auto& p : image.pixels) {
        for (float v : {p.r, p.g, p.b, p.a}) {
            // Infinity would pass the comparison with 0, so it is ruled out first. A failed ASSERT
            // leaves this helper, not the test that called it.
            ASSERT_TRUE(std::isfinite(v)) << v;
            ASSERT_GE(v, 0.0f);
        }
    }
}

TEST_F(BlurTest, LightBlurNeverGoesNegativeOrInfinite) {
    // The grown margin averages exponential values with the transparent black read outside.
    const Image source = pattern(40, 30);
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        auto out = download(*bokashi.blur(upload(source), 10, 0, 30, fixed));
        expectFinitePositive(out);
        // Light 30 gives the base 5.5. The picture is blurred between the exponential and the
        // logarithmic step, so bright pixels weigh more in the average than in a plain blur.
        const float base = 1 + 0.15f * 30;
        Image expected = BlurReference::exponential(source, base);
        expected = BlurReference::blurPass(expected, 10, 0, fixed ? 2 : 0);
        expected = BlurReference::logarithmic(expected, base);
        // The logarithm stretches the half-float steps of values up to e^6.5.
        expectClose(out, expected, 2e-2f);
    }
}

TEST_F(BlurTest, LightWithRangeZeroStillRunsTheLightPrograms) {
    const Image source = pattern(6, 4);
    auto out = download(*bokashi.blur(upload(source), 0, 0, 10, false));
    // A blur of range 0 without light hands its input back; with light 10 both programs run, here
    // with base 2.5, so the picture makes a round trip and the tolerance leaves room for its
    // rounding.
    const float base = 1 + 0.15f * 10;
    expectClose(out, BlurReference::logarithmic(BlurReference::exponential(source, base), base), 1e-2f);
}

class RadialBlurTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        radial.createCommonResource();
    }
    Effect::BlurFilter radial;
};

TEST_F(RadialBlurTest, GrowsAwayFromTheCentreAndMovesTheCentreOffset) {
    struct Case {
        float range, x, y;
        bool fixed;
        uint32_t width, height;
        float offsetX, offsetY; // after starting from (3, -2)
    };
    // The scale s is 1 / (1 - range / 100), and the edges move away from the centre by it; an edge
    // that would move inward stays. For range 50 and x = 200 the centre lies at 250: the left edge
    // goes to 250 - 250 * 2 = -250, the right one would go to -50 and stays at 100, so the width
    // is 350. The offset moves by half the difference between the two sides' growth: 3 + 250 / 2 =
    // 128.
    const Case cases[] = {
        {50, 0, 0, false, 200, 100, 3, -2},        // s = 2: both sides grow alike
        {50, 200, 0, false, 350, 100, 128, -2},    // centre far right: only the left side grows
        {50, 0, -100, false, 200, 175, 3, -64.5f}, // centre far above: only the bottom grows
        {50, 200, 0, true, 100, 50, 3, -2},        // fixed size
        {20, 10, 5, false, 125, 63, 5.5f, -0.5f},  // s = 1.25
        {0, 200, 0, false, 100, 50, 3, -2},        // range 0: a copy
    };
    auto input = upload(gradient(100, 50));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << " (" << c.x << ", " << c.y << ") fixed " << c.fixed);
        // radialBlur changes the offset in place, so it starts over for each case. The input is
        // lent and not given away: one upload serves the whole table, and even range 0 must yield
        // a separate buffer.
        float offset[2] = {3, -2};
        auto out = radial.radialBlur(*input, offset, c.range, c.x, c.y, c.fixed);
        ASSERT_NE(out.get(), input.get());
        EXPECT_EQ(out->width, c.width);
        EXPECT_EQ(out->height, c.height);
        EXPECT_FLOAT_EQ(offset[0], c.offsetX);
        EXPECT_FLOAT_EQ(offset[1], c.offsetY);
    }
}

TEST_F(RadialBlurTest, PixelsAverageTowardTheCentre) {
    const Image source = gradient(40, 20);
    auto input = upload(source);
    float offset[2] = {0, 0};
    // cx = 30, cy = 10, s = 1.5: left = -15, right = 45, top = -5, bottom = 25; N = hypot(15, 5).
    auto out = radial.radialBlur(*input, offset, 100.0f / 3, 10, 0, false);
    ASSERT_EQ(out->width, 60u);
    ASSERT_EQ(out->height, 30u);
    // hypot(15, 5) is 15.8, cut to 15 samples. The last argument of the reference is the range as
    // a fraction, 1/3, divided by them: about 0.022.
    const int32_t samples = 15;
    const Image expected =
        BlurReference::radial(source, -15, -5, 60, 30, 30, 10, samples, 100.0f / 3 * 0.01f / float(samples));
    // A sample on a pixel boundary may round either way: one sample of fifteen.
    expectClose(download(*out), expected, 0.07f);
}

class DirectionalBlurTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        directional.createCommonResource();
    }
    Effect::BlurDirectionFilter directional;
};

TEST_F(DirectionalBlurTest, ZeroDegreesBlursVerticallyAndNinetyHorizontally) {
    // One opaque pixel: the blur spreads it along one line only.
    Image dot(21, 21);
    dot(10, 10) = {1, 1, 1, 1};
    struct Case {
        float degrees;
        bool vertical;
    };
    // Half a turn changes nothing, since the blur spreads to both sides alike: 180 degrees repeats
    // 0 and -90 repeats 90.
    for (const auto& c : {Case{0, true}, Case{90, false}, Case{180, true}, Case{-90, false}}) {
        SCOPED_TRACE(c.degrees);
        auto out = download(*directional.blur(upload(dot), 8, c.degrees, 1, true));
        ASSERT_EQ(out.width, 21);
        ASSERT_EQ(out.height, 21);
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 21; ++x) {
                const bool onLine = c.vertical ? x == 10 : y == 10;
                const int32_t along = c.vertical ? y : x;
                if (!onLine || std::abs(along - 10) > 7)
                    EXPECT_EQ(out.at(x, y).a, 0.0f) << x << ", " << y;
                else
                    EXPECT_GT(out.at(x, y).a, 0.0f) << x << ", " << y;
            }
    }
}

TEST_F(DirectionalBlurTest, GrowsByTheReachAndMatchesTheReference) {
    const Image source = gradient(30, 20);
    struct Case {
        float range, degrees;
        bool fixed;
    };
    for (const auto& c : {Case{6, 0, false}, Case{6, 30, false}, Case{12, -135, true}, Case{4, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.range << " at " << c.degrees << " fixed " << c.fixed);
        auto out = download(*directional.blur(upload(source), c.range, c.degrees, 1, c.fixed));
        const float theta = c.degrees * 0.017453292f;
        const float dx = -std::sin(theta) * c.range, dy = std::cos(theta) * c.range;
        // The picture grows by the reach along each axis, rounded up: range 6 at 0 degrees reaches
        // 0 across and 6 down, which gives 30 x 32. A fixed size keeps 30 x 20.
        const int32_t w = c.fixed ? 30 : 30 + 2 * int32_t(std::ceil(std::fabs(dx)));
        const int32_t h = c.fixed ? 20 : 20 + 2 * int32_t(std::ceil(std::fabs(dy)));
        // One sample per pixel of range, but at least five: range 4 takes 5 and range 12 takes 12.
        // The steps are the reach divided by that number.
        const int32_t samples = std::max(5, int32_t(std::ceil(c.range)));
        const Image expected =
            BlurReference::directional(source, w, h, dx / float(samples), dy / float(samples), samples);
        expectClose(out, expected, 0.05f);
    }
}

TEST_F(DirectionalBlurTest, RangeZeroCopies) {
    auto out = directional.blur(upload(pattern(7, 5)), 0, 45, 1, false);
    expectClose(download(*out), pattern(7, 5), 0);
}

class BorderBlurTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        border.createCommonResource();
    }
    Effect::BorderBlurFilter border;
};

TEST_F(BorderBlurTest, FadesEdgesOrTransparencyBorders) {
    Image source = gradient(40, 30);
    // A transparent hole, whose border the alpha mode softens.
    for (int32_t y = 10; y < 20; ++y)
        for (int32_t x = 15; x < 25; ++x)
            source(x, y) = {0, 0, 0, 0};
    struct Case {
        int32_t range;
        float aspect;
        bool alpha;
        int32_t rx, ry;
    };
    // The aspect shrinks one radius and leaves the other: 0.5 turns 8 into 4 vertically, -0.75
    // turns it into 2 horizontally, and 1 leaves no vertical blur at all.
    const Case cases[] = {
        {0, 0, false, 0, 0}, // unchanged
        {5, 0, false, 5, 5}, {8, 0.5f, false, 8, 4}, {8, -0.75f, false, 2, 8},
        {3, 0, true, 3, 3},  {6, 1, true, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << " aspect " << c.aspect << " alpha " << c.alpha);
        auto out = download(*border.blur(upload(source), c.range, c.aspect, c.alpha));
        const Image expected = c.alpha ? BlurReference::borderAlpha(source, c.rx, c.ry)
                                       : BlurReference::borderFade(source, c.rx, c.ry);
        expectClose(out, expected, 3e-3f);
        if (c.range == 0 && !c.alpha)
            expectClose(out, source, 0);
    }
}

class LensBlurTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        bokeh.createCommonResource();
    }
    Effect::BokehFilter bokeh;
};

TEST_F(LensBlurTest, KernelsAbove80SamplesAreDownscaled) {
    struct Case {
        int32_t samples, factor, downscaled;
    };
    // The factor is the sample count over 80, rounded up, and the reduced count is the original
    // over that factor, rounded up: 2001 / 80 = 25.01 gives 26, and 2001 / 26 = 76.96 gives 77. So
    // 80 still passes whole and 81 is reduced to 41.
    const Case cases[] = {{1, 1, 1}, {79, 1, 79}, {80, 1, 80}, {81, 2, 41}, {161, 3, 54}, {2001, 26, 77}};
    for (const auto& c : cases) {
        const auto down = Effect::BokehFilter::downscaleOf(c.samples);
        EXPECT_EQ(down.factor, c.factor) << c.samples;
        EXPECT_EQ(down.samples, c.downscaled) << c.samples;
    }
}

// A mask weighting only some cells, so that a flipped or shifted kernel shows.
Image lopsidedMask(int32_t side) {
    Image mask(side, side);
    // For side 3 the rows are 1, 0.5, 0.5, then 0, 1, 0, then 0, 0, 1, so turning the mask upside
    // down gives another kernel. The weight is in alpha alone.
    for (int32_t j = 0; j < side; ++j)
        for (int32_t i = 0; i < side; ++i)
            mask(i, j).a = (i + 2 * j) % 3 == 0 ? 1.0f : (j == 0 ? 0.5f : 0.0f);
    return mask;
}

TEST_F(LensBlurTest, SmallKernelsWeightThePictureByTheUpsideDownMask) {
    const Image source = pattern(24, 16);
    for (int32_t range : {1, 3}) {
        for (bool fixed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "range " << range << " fixed " << fixed);
            // The kernel spans range pixels on both sides of its centre, so the mask needs 2 *
            // range + 1 per side: 3 and 7 here, both too few to be downscaled.
            const Image mask = lopsidedMask(2 * range + 1);
            auto maskBuffer = MediaGpu::picture(uint32_t(mask.width), uint32_t(mask.height), mask.pixels);
            auto out = download(*bokeh.lensBlur(upload(source), range, *maskBuffer, fixed));
            expectClose(out, BlurReference::lens(source, range, mask, fixed), 3e-3f);
        }
    }
}

TEST_F(LensBlurTest, WideKernelsSampleTheDownscaledPicture) {
    // Range 40: 81 samples, downscaled by 2 to 41. An opaque plain picture stays plain where the
    // kernel sees only the picture, and fades toward the grown margin.
    const Pixel grey{0.5f, 0.5f, 0.5f, 1};
    const Image source(130, 110, std::vector<Pixel>(130 * 110, grey));
    // The mask has the 41 samples of the reduced kernel, not the 81 of the full one.
    Image mask(41, 41);
    for (auto& p : mask.pixels)
        p.a = 1;
    auto maskBuffer = MediaGpu::picture(41, 41, mask.pixels);
    auto grown = download(*bokeh.lensBlur(upload(source), 40, *maskBuffer, false));
    ASSERT_EQ(grown.width, 210);
    ASSERT_EQ(grown.height, 190);
    MediaGpu::expectPixel(grown.at(105, 95), grey, 1e-2f);
    // Around (2, 2) the kernel reaches to 42 and the picture begins at 40, so 3 x 3 of its 81 x 81
    // samples are opaque, far below the limit.
    EXPECT_LT(grown.at(2, 2).a, 0.05f);
    // On each edge of the picture 41 of the 81 kernel rows or columns are inside: the kernel sits
    // centred to a pixel.
    const std::pair<int32_t, int32_t> edges[] = {{105, 40}, {105, 149}, {40, 95}, {169, 95}};
    for (const auto& [x, y] : edges)
        EXPECT_NEAR(grown.at(x, y).a, 41.0f / 81, 0.006f) << x << ", " << y;
    auto fixed = download(*bokeh.lensBlur(upload(source), 40, *maskBuffer, true));
    ASSERT_EQ(fixed.width, 130);
    ASSERT_EQ(fixed.height, 110);
    // With a fixed size the edges must not fade: opaque grey is demanded right up to the border.
    for (const auto& p : fixed.pixels)
        MediaGpu::expectPixel(p, grey, 1e-2f);
}

TEST_F(LensBlurTest, LightLensBlurNeverGoesNegativeOrInfinite) {
    const Image source = pattern(30, 20);
    Image mask(7, 7);
    for (auto& p : mask.pixels)
        p.a = 1;
    auto maskBuffer = MediaGpu::picture(7, 7, mask.pixels);
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        auto out = download(*bokeh.blur(upload(source), 3, 30, maskBuffer.get(), fixed));
        expectFinitePositive(out);
        const float base = 1 + 0.15f * 30;
        Image expected = BlurReference::exponential(source, base);
        expected = BlurReference::lens(expected, 3, mask, fixed);
        expectClose(out, BlurReference::logarithmic(expected, base), 2e-2f);
    }
}

TEST_F(BlurTest, TwoThreadsBlurringAtOnceKeepTheirOwnConstants) {
    // Two filters sharing the class resource, one with light (the shared block too): a constant block
    // filled by one thread and drawn by the other would give the wrong blur.
    BokashiFilter other;
    // other takes over the resource of bokashi instead of creating its own, and that sharing is
    // what the test is about.
    other.shareResource(bokashi);
    const Image source = pattern(40, 30);
    const float base = 1 + 0.15f * 20;
    struct Job {
        BokashiFilter& filter;
        int32_t range, light;
        Image expected;
        float tolerance;
        Image results[4];
    } jobs[2] = {
        {bokashi, 3, 0, BlurReference::blurPass(source, 3, 0, 0), boxTolerance, {}},
        {other,
         7,
         20,
         BlurReference::logarithmic(
             BlurReference::blurPass(BlurReference::exponential(source, base), 7, 0, 0), base),
         2e-2f,
         {}},
    };
    // Each thread writes to the results of its own job and reads the shared source. Four runs in a
    // row raise the chance that the two overlap, and the comparisons wait until both threads have
    // been joined.
    auto run = [&](Job& job) {
        for (auto& result : job.results)
            result = download(*job.filter.blur(upload(source), job.range, 0, job.light, false));
    };
    // std::thread copies its arguments, so std::ref is needed to fill the jobs themselves.
    std::thread first(run, std::ref(jobs[0]));
    std::thread second(run, std::ref(jobs[1]));
    first.join();
    second.join();
    for (const auto& job : jobs)
        for (const auto& result : job.results)
            expectClose(result, job.expected, job.tolerance);
}

// The filters as the render object runs them: their values read, the picture replaced.
class BlurFilterValuesTest : public MediaGpu::Test {};

TEST_F(BlurFilterValuesTest, FiltersReadTheirValuesAndSizeThePicture) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Effect::EffectBase>()> make;
        uint32_t width, height; // from 100 x 50
        float centerX, centerY; // from (4, 6)
    };
    auto bokashi = [](double range, double aspect, bool fixed) {
        auto f = std::make_shared<BokashiFilter>();
        f->range.storeValue(range, 0);
        f->aspect.storeValue(aspect, 0);
        f->fixedSize.value = fixed;
        return f;
    };
    auto radial = [](double range, double x, bool fixed) {
        auto f = std::make_shared<Effect::BlurFilter>();
        f->range.storeValue(range, 0);
        f->x.storeValue(x, 0);
        f->fixedSize.value = fixed;
        return f;
    };
    auto direction = [](double range, double angle) {
        auto f = std::make_shared<Effect::BlurDirectionFilter>();
        f->range.storeValue(range, 0);
        f->angle.storeValue(angle, 0);
        return f;
    };
    // The aspect is stored as a percentage, so 100 corresponds to 1 in blurPass. The radial
    // filter's offset reaches the view: the left side grows by 250, so centerX becomes 4 + 125 =
    // 129. Range 20 at 30 degrees reaches 10 across and 17.3 down, which gives 120 by 50 + 36.
    const Case cases[] = {
        {"ぼかし 10", [&] { return bokashi(10, 0, false); }, 120, 70, 4, 6},
        {"ぼかし 10 fixed", [&] { return bokashi(10, 0, true); }, 100, 50, 4, 6},
        {"ぼかし 縦横比 100", [&] { return bokashi(10, 100, false); }, 120, 50, 4, 6},
        {"ぼかし 縦横比 -100", [&] { return bokashi(10, -100, false); }, 100, 70, 4, 6},
        {"放射ブラー 50", [&] { return radial(50, 0, false); }, 200, 100, 4, 6},
        {"放射ブラー 50 X 200", [&] { return radial(50, 200, false); }, 350, 100, 129, 6},
        {"放射ブラー fixed", [&] { return radial(50, 200, true); }, 100, 50, 4, 6},
        {"方向ブラー 0°", [&] { return direction(20, 0); }, 100, 90, 4, 6},
        {"方向ブラー 30°", [&] { return direction(20, 30); }, 120, 86, 4, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Render::RenderObject render;
        render.view.centerX = 4;
        render.view.centerY = 6;
        auto filter = c.make();
        filter->createCommonResource();
        auto out = filter->filterVideo(render, upload(gradient(100, 50)));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, c.width);
        EXPECT_EQ(out->height, c.height);
        EXPECT_FLOAT_EQ(render.view.centerX, c.centerX);
        EXPECT_FLOAT_EQ(render.view.centerY, c.centerY);
    }
}

TEST_F(BlurFilterValuesTest, RangeZeroPassesOrCopiesThePicture) {
    Render::RenderObject render;
    const Image source = pattern(12, 8);
    BokashiFilter bokashi;
    bokashi.createCommonResource();
    bokashi.range.storeValue(0, 0);
    auto input = upload(source);
    auto* const given = input.get();
    // With neither light nor range there is nothing to do, so the very same buffer is passed on.
    EXPECT_EQ(bokashi.filterVideo(render, std::move(input)).get(), given);
    // With light the exponential and logarithmic programs still run: the colour is kept to 0 ... 1.
    bokashi.lightStrength.storeValue(20, 0);
    auto lit = download(*bokashi.filterVideo(render, upload(source)));
    expectClose(lit, source, 1e-2f);

    // This filter and the directional one below are held to tolerance 0 at range 0: the picture
    // may go through a copy, but its pixels must not change.
    Effect::BorderBlurFilter border;
    border.createCommonResource();
    border.range.storeValue(0, 0);
    expectClose(download(*border.filterVideo(render, upload(source))), source, 0);

    Effect::BlurDirectionFilter direction;
    direction.createCommonResource();
    direction.range.storeValue(0, 0);
    expectClose(download(*direction.filterVideo(render, upload(source))), source, 0);
}

} // namespace
