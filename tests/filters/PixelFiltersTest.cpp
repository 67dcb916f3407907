/*
 * Checks the mosaic, noise reduction, deinterlace and noise filters against CPU versions of the
 * same arithmetic. A test makes a repeatable picture, uploads it, runs the filter and compares the
 * download with the reference within a small tolerance. Where a filter has nothing to do, the test
 * expects the very buffer it handed in. The noise tests also need two lookup tables, which are
 * generated once and used by both the GPU filter and the reference, so the two can agree. The last
 * test compares the constant blocks with the shaders.
 */
#include "filters/PixelFilters.h"

#include "BlurReference.h"
#include "ConstantLayout.h"
#include "core/FileName.h"
#include "core/HashRandom.h"
#include "core/SettingService.h"
#include "media/Dxgi.h"
#include "media/ResourceHolder.h"
#include "render/RenderObject.h"
#include "support/TempFolder.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using BlurReference::download;
using BlurReference::expectClose;
using BlurReference::half;
using BlurReference::Image;
using BlurReference::upload;
using BlurReference::operator+;
using BlurReference::operator*;
using Effect::DeinterlaceFilter;
using Effect::MosaicFilter;
using Effect::NoiseFilter;
using Effect::NoiseReductionFilter;
using MediaGpu::Pixel;

// A small repeatable generator for the test pictures and tables.
struct Lcg {
    uint32_t state;
    // The state wraps modulo 2^32. Its upper 24 bits are divided by 2^24, which a float holds
    // exactly, so the result is at least 0 and below 1.
    float next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
};

// Smooth colours with a little grain, a transparent corner and a soft alpha.
Image grainy(int32_t w, int32_t h, uint32_t seed = 7) {
    Lcg random{seed};
    Image image(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Alpha is 0 where x + y < 3, starts at 0.54 on the next diagonal and is full from x +
            // y = 9 on. This puts clear, partial and opaque pixels into even the small pictures.
            const float a = x + y < 3 ? 0.0f : std::min(1.0f, 0.3f + 0.08f * float(x + y));
            const float grain = (random.next() - 0.5f) * 0.2f;
            const float r = std::clamp(float(x) / float(w) + grain, 0.0f, 1.0f);
            // Each fifth row is bright green against about 0.3 elsewhere, which gives the filters
            // hard edges between rows.
            const float g = y % 5 == 0 ? 0.9f : 0.3f + grain;
            // Colours are stored premultiplied. One random number is drawn per pixel in row order,
            // so seed and size fix the whole picture.
            image(x, y) = half({a * r, a * g, a * 0.5f, a});
        }
    return image;
}

// Blocks of n × n averaged on a grid that starts at (ox - n, oy - n), rows first, edges clamped.
Image mosaicOf(const Image& in, int32_t n) {
    // The remainder over two blocks is split between both sides, which puts a block edge on the
    // centre. For width 100 and n = 12 it is 100 mod 24 = 4, so ox = 2 and the edges lie at 2, 14,
    // ... 50, ... 98.
    const int32_t ox = (in.width % (2 * n)) / 2, oy = (in.height % (2 * n)) / 2;
    // Two more than the whole blocks that fit, for the cut ones at either end: 100 / 12 + 2 = 10
    // columns.
    const int32_t cols = in.width / n + 2, rows = in.height / n + 2;
    Image tall(in.width, rows), small(cols, rows), out(in.width, in.height);
    for (int32_t by = 0; by < rows; ++by)
        for (int32_t x = 0; x < in.width; ++x) {
            Pixel sum{0, 0, 0, 0};
            for (int32_t j = 0; j < n; ++j)
                sum = sum + in.clamped(x, by * n + oy - n + j);
            tall(x, by) = half(sum * (1.0f / float(n)));
        }
    for (int32_t by = 0; by < rows; ++by)
        for (int32_t bx = 0; bx < cols; ++bx) {
            Pixel sum{0, 0, 0, 0};
            for (int32_t i = 0; i < n; ++i)
                sum = sum + tall.clamped(bx * n + ox - n + i, by);
            small(bx, by) = half(sum * (1.0f / float(n)));
        }
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x)
            out(x, y) = small((x + n - ox) / n, (y + n - oy) / n);
    return out;
}

class PixelFilterTest : public MediaGpu::Test {};

TEST_F(PixelFilterTest, MosaicBlocksMeetOnTheCentreLines) {
    MosaicFilter mosaic;
    mosaic.createCommonResource();
    struct Case {
        int32_t width, height, size;
    };
    // The sizes include odd ones, blocks that do not divide the picture and one close to the
    // picture's height, so the cut blocks at the edges differ from case to case.
    for (const auto& c :
         {Case{16, 16, 4}, Case{23, 17, 5}, Case{30, 20, 12}, Case{100, 100, 12}, Case{9, 7, 2}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " size " << c.size);
        const Image source = grainy(c.width, c.height);
        const Image out = download(*mosaic.mosaic(upload(source), c.size));
        expectClose(out, mosaicOf(source, c.size), 2e-3f);
        if (c.width == 100) {
            // 100 mod 24 = 4: blocks of 2 pixels at both edges, 12 from pixel 2 on.
            EXPECT_NE(out.at(1, 50).r, out.at(2, 50).r);
            EXPECT_EQ(out.at(2, 50).r, out.at(13, 50).r);
            EXPECT_NE(out.at(97, 50).r, out.at(98, 50).r);
        }
    }
    Render::RenderObject render;
    // A size of 1.4 comes down to blocks of one pixel, which change nothing, so the input buffer
    // itself must come back. Its address is noted before the move empties the pointer.
    mosaic.size.storeValue(1.4, 0);
    auto input = upload(grainy(6, 4));
    auto* const given = input.get();
    EXPECT_EQ(mosaic.filterVideo(render, std::move(input)).get(), given);
}

// Differences up to the limit pull the pixel towards the window, larger ones less and then not at all.
Image reducedNoise(const Image& in, int32_t range, float strength, float limit) {
    const float window = float(2 * range + 1);
    // The sum is divided by the full window even near the border or beside clear pixels, where
    // fewer neighbours contribute: at range 2 and full strength each difference weighs 1 / 25.
    const float level = strength / (window * window);
    Image out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            const Pixel c = in.at(x, y);
            // An almost clear pixel is copied as it is; it has no colour to smooth.
            if (c.a < 0.001f) {
                out(x, y) = c;
                continue;
            }
            std::array<float, 3> sum{0, 0, 0};
            for (int32_t dy = -range; dy <= range; ++dy)
                for (int32_t dx = -range; dx <= range; ++dx) {
                    const Pixel n = in.at(x + dx, y + dy);
                    const std::array<float, 3> d{n.r - c.r, n.g - c.g, n.b - c.b};
                    for (size_t k = 0; k < 3; ++k) {
                        const float size = std::fabs(d[k]);
                        // The pull equals the difference up to the limit, then falls and reaches 0
                        // at twice the limit. With a limit of 0.039, a difference of 0.03 counts
                        // fully, 0.05 counts as 0.028 and 0.08 not at all.
                        float e = std::max(size - 2 * std::max(size - limit, 0.0f), 0.0f);
                        // Bounded by both alphas, so a clear neighbour, or one outside the
                        // picture, pulls nothing.
                        e = std::min({e, c.a, n.a});
                        sum[k] += d[k] > 0 ? e : d[k] < 0 ? -e : 0;
                    }
                }
            // Alpha is not smoothed, just the three colours.
            out(x, y) = half({c.r + sum[0] * level, c.g + sum[1] * level, c.b + sum[2] * level, c.a});
        }
    return out;
}

TEST_F(PixelFilterTest, NoiseReductionSmoothsSmallDifferencesOnly) {
    NoiseReductionFilter filter;
    filter.createCommonResource();
    struct Case {
        double strength, range, threshold;
    };
    const Image source = grainy(20, 12);
    // Range 8 makes a window of 17 × 17, taller than the 12 rows, so for each pixel part of it
    // lies outside the picture.
    for (const auto& c : {Case{100, 2, 20}, Case{50, 1, 100}, Case{100, 8, 200}, Case{70, 3, 45}}) {
        SCOPED_TRACE(testing::Message() << c.strength << ", " << c.range << ", " << c.threshold);
        filter.strength.storeValue(c.strength, 0);
        filter.range.storeValue(c.range, 0);
        filter.threshold.storeValue(c.threshold, 0);
        Render::RenderObject render;
        auto out = download(*filter.filterVideo(render, upload(source)));
        expectClose(
            out, reducedNoise(source, int32_t(c.range), float(c.strength) * 0.01f, float(c.threshold) / 512),
            3e-3f);
    }
    // Threshold or strength 0: the picture unchanged, without a pass.
    for (const auto& [strength, threshold] : {std::pair{100.0, 0.0}, std::pair{0.0, 20.0}}) {
        filter.strength.storeValue(strength, 0);
        filter.threshold.storeValue(threshold, 0);
        Render::RenderObject render;
        auto input = upload(source);
        auto* const given = input.get();
        auto out = filter.filterVideo(render, std::move(input));
        EXPECT_EQ(out.get(), given);
        expectClose(download(*out), source, 0);
    }
}

// Type 0 keeps the even rows and rebuilds the odd ones from their neighbours, type 1 the reverse,
// and type 2 blends each row with both neighbours. The rows are clamped, so in type 1 row 0
// becomes the mean of itself and row 1. The source is read throughout, never a row already
// rebuilt.
Image deinterlaced(const Image& in, int32_t type) {
    Image out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            const Pixel above = in.clamped(x, y - 1), below = in.clamped(x, y + 1), c = in.at(x, y);
            if (type == 2)
                out(x, y) = half((c * 2 + above + below) * 0.25f);
            else
                out(x, y) = (y & 1) != type ? half((above + below) * 0.5f) : c;
        }
    return out;
}

TEST_F(PixelFilterTest, DeinterlaceRebuildsOneFieldOrBlendsBoth) {
    DeinterlaceFilter filter;
    filter.createCommonResource();
    // An odd number of rows makes the last one even, so the lower border is rebuilt in type 1 and
    // kept in type 0.
    const Image source = grainy(12, 9);
    for (int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        filter.mode.value = type;
        Render::RenderObject render;
        expectClose(download(*filter.filterVideo(render, upload(source))), deinterlaced(source, type), 2e-3f);
    }
    // One bright row: a quarter on each neighbour, half on itself.
    Image row(4, 5);
    for (int32_t x = 0; x < 4; ++x)
        row(x, 2) = {1, 1, 1, 1};
    const Image out = download(*filter.deinterlace(upload(row), 2));
    EXPECT_EQ(out.at(1, 1).a, 0.25f);
    EXPECT_EQ(out.at(1, 2).a, 0.5f);
    EXPECT_EQ(out.at(1, 3).a, 0.25f);
    // Two rows away nothing arrives: the blend reaches one row up and down.
    EXPECT_EQ(out.at(1, 0).a, 0.0f);
}

// The two shared noise tables, made by the test: lattice values in -0.5 ... 0.5 and a ramp in 0 ... 1.
struct NoiseTables {
    std::vector<float> smooth, shuffled;
    // Both tables hold 256 × 256 values and are filled in turn from one generator with a fixed
    // seed, so they differ from each other but are the same in each run.
    NoiseTables() {
        Lcg random{99};
        for (int32_t i = 0; i < 65536; ++i) {
            smooth.push_back(random.next() - 0.5f);
            shuffled.push_back(random.next());
        }
    }
    static std::shared_ptr<Media::ResourceBuffer> upload(const std::vector<float>& values) {
        std::shared_ptr<Media::ResourceBuffer> table =
            Media::ResourceBuffer::makeUnique(256, 256, Media::Dxgi::R32_FLOAT);
        table->createTexture2D(values.data(), 256 * sizeof(float));
        return table;
    }
};

// Made at the first call and then kept, so the uploaded textures and the reference read the same
// numbers.
const NoiseTables& tables() {
    static const NoiseTables made;
    return made;
}

// The noise's alpha at a pixel, as the program computes it.
struct NoiseReference {
    NoiseFilter::Settings s;
    float offset[2];

    NoiseReference(const NoiseFilter::Settings& settings, int32_t width, int32_t height) : s(settings) {
        using namespace System::HashRandom;
        // The second number is drawn from the first, so x and y get different shifts from one
        // seed. They are scaled by 256, the period of the tables.
        const uint64_t first = next(hash(s.seed, 0)), second = next(first);
        // Taking off half the picture's extent in noise units fixes the pattern at the centre, so
        // a changed cycle scales it around there. For width 16 and cycle 0.5 that is 4, and pixel
        // 8 lands on 8 * 0.5 - 4 = 0 plus shift and movement.
        offset[0] = s.moved[0] + unit(first) * 256 - float(width) * s.cycle[0] * 0.5f;
        offset[1] = s.moved[1] + unit(second) * 256 - float(height) * s.cycle[1] * 0.5f;
    }

    // One flat table serves as a volume: layer k reads it shifted by 79 k in both directions. The
    // mask by 255 wraps negative indices too, -1 becoming 255.
    static float lattice(int32_t i, int32_t j, int32_t k) {
        return tables().smooth[size_t(((j + 79 * k) & 255) * 256 + ((i + 79 * k) & 255))];
    }
    // Runs from 0 to 1 with a slope of 0 at both ends, so neighbouring cells join without a
    // visible crease.
    static float ease(float f) { return (1 - std::cos(3.14159265f * f)) * 0.5f; }
    // Blends the eight lattice values around the point: along x, then y, then between the two
    // layers in z. The weights add up to 1, so the result stays in -0.5 ... 0.5.
    static float value(float x, float y, float z) {
        const float bx = std::floor(x), by = std::floor(y), bz = std::floor(z);
        const auto i = int32_t(bx), j = int32_t(by), k = int32_t(bz);
        const float wx = ease(x - bx), wy = ease(y - by), wz = ease(z - bz);
        float plane[2];
        for (int32_t dz = 0; dz < 2; ++dz) {
            const float near = std::lerp(lattice(i, j, k + dz), lattice(i + 1, j, k + dz), wx);
            const float far = std::lerp(lattice(i, j + 1, k + dz), lattice(i + 1, j + 1, k + dz), wx);
            plane[dz] = std::lerp(near, far, wy);
        }
        return std::lerp(plane[0], plane[1], wz);
    }
    float fractal(float x, float y, bool absolute) const {
        float q[3] = {x, y, s.accelerate};
        const float step[3] = {0.02734375f, 0.06640625f, 0.12109375f};
        float a = 0;
        for (int32_t i = 0; i < 6; ++i) {
            const float v = value(q[0], q[1], q[2]);
            // Halving the running sum gives the last and coarsest round weight 1 and the first,
            // finest one 1 / 32. The absolute value is taken per round, before summing, which
            // folds the noise at its zero crossings.
            a = a * 0.5f + (absolute ? std::fabs(v) : v);
            for (int32_t c = 0; c < 3; ++c)
                q[c] = q[c] * 0.5f + step[c];
        }
        return a;
    }
    // Plain bilinear reading of the second table, without the easing of value(), and wrapped at
    // 256.
    static float ramp(float x, float y) {
        const float bx = std::floor(x), by = std::floor(y);
        const float fx = x - bx, fy = y - by;
        auto at = [](int32_t i, int32_t j) { return tables().shuffled[size_t((j & 255) * 256 + (i & 255))]; };
        const auto i = int32_t(bx), j = int32_t(by);
        return std::lerp(std::lerp(at(i, j), at(i + 1, j), fx), std::lerp(at(i, j + 1), at(i + 1, j + 1), fx),
                         fy);
    }
    float shape(float x, float y) const {
        const float ratio = 1 / (1 - s.limit), pi = 3.14159265f;
        // Cuts off what lies below the limit and stretches the rest to 0 ... 1: with a limit of
        // 0.2, 0.2 gives 0, 0.6 gives 0.5 and 1 stays 1. The limit must be below 1, or the ratio
        // divides by zero.
        auto cut = [&](float v) { return std::clamp((v - s.limit) * ratio, 0.0f, 1.0f); };
        switch (s.type) {
        case 0:
            return cut(fractal(x, y, false) + 0.5f);
        case 1:
            return cut(1 - 2 * fractal(x, y, true));
        case 2:
            return cut(2 * fractal(x, y, true));
        case 3: {
            // Fades between two shifted readings of the table. An accelerate of 0.37 gives z =
            // 3.7, so the layers 3 and 4, shifted by 237 and 316, are mixed 0.3 to 0.7.
            const float z = s.accelerate * 10, fz = z - std::floor(z), iz = z - fz;
            const float s0 = ramp(x + 79 * iz, y + 79 * iz), s1 = ramp(x + 79 * (iz + 1), y + 79 * (iz + 1));
            // Unlike the other kinds, the limit is subtracted without stretching, so the factor
            // reaches 1 - limit at most.
            return std::clamp(s0 + (s1 - s0) * fz - s.limit, 0.0f, 1.0f);
        }
        case 4:
            // Stripes along x, one for each 128 noise units, bent by the fractal sum.
            return cut(0.5f + 0.5f * std::sin(4 * pi * (0.5f - fractal(x, y, true) + x / 256)));
        case 5:
            return cut(0.5f + 0.5f * std::sin(2 * pi * std::sin(8 * pi * fractal(x, y, false))));
        default:
            return 0;
        }
    }
    Image apply(const Image& in) const {
        Image out(in.width, in.height);
        for (int32_t y = 0; y < in.height; ++y)
            for (int32_t x = 0; x < in.width; ++x) {
                const float m = shape(float(x) * s.cycle[0] + offset[0], float(y) * s.cycle[1] + offset[1]);
                // Up to level 1 the factor fades from no effect to the full noise; above 1 the
                // whole result darkens, down to 0 at level 2. With m = 0.4, level 0.5 gives 0.7,
                // level 1 gives 0.4 and level 1.5 gives 0.2.
                const float o = s.level > 1 ? (2 - s.level) * m : 1 - s.level * (1 - m);
                const Pixel c = in.at(x, y);
                // Mode 0 scales the premultiplied colours together with alpha, which fades the
                // pixel out. The other mode leaves alpha alone, which darkens it.
                out(x, y) = half(s.mode == 0 ? c * o : Pixel{c.r * o, c.g * o, c.b * o, c.a});
            }
        return out;
    }
};

class NoiseTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        noise.createCommonResource();
        smooth = NoiseTables::upload(tables().smooth);
        shuffled = NoiseTables::upload(tables().shuffled);
    }
    NoiseFilter noise;
    std::shared_ptr<Media::ResourceBuffer> smooth, shuffled;
};

TEST_F(NoiseTest, EachKindMultipliesAlphaOrBrightness) {
    struct Case {
        int32_t type, mode;
        float level, limit;
        float moved[2], cycle[2], accelerate;
        int32_t seed;
        float tolerance;
    };
    const Case cases[] = {
        {0, 0, 1, 0, {0, 0}, {1, 1}, 0, 0, 3e-3f},
        {0, 1, 0.5f, 0.2f, {3.5f, -7}, {0.3f, 0.45f}, 1.25f, 4, 3e-3f},
        {1, 0, 1.5f, 0, {0, 0}, {0.2f, 0.2f}, 0.5f, 1, 3e-3f},
        {2, 1, 1, 0.4f, {10, 20}, {0.5f, 0.25f}, 2.75f, 100, 3e-3f},
        {3, 0, 1, 0.1f, {0.25f, 0.5f}, {1, 1}, 0.37f, 2, 1e-2f}, // bilinear ramp samples
        {4, 0, 0.8f, 0, {0, 0}, {0.1f, 0.3f}, 0, 3, 3e-3f},
        {5, 1, 1.2f, 0.3f, {-40, 8}, {0.05f, 0.05f}, 4, 5, 1e-2f}, // sin(sin) amplifies rounding
        {6, 0, 0.5f, 0, {0, 0}, {1, 1}, 0, 0, 3e-3f},              // no such kind: m = 0
    };
    // The unknown kind 6 still runs: with m = 0 its level of 0.5 makes the factor 0.5 for the
    // whole picture.
    const Image source = grainy(24, 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode << " level " << c.level);
        NoiseFilter::Settings settings;
        settings.type = c.type;
        settings.mode = c.mode;
        settings.level = c.level;
        settings.limit = c.limit;
        std::copy(c.moved, c.moved + 2, settings.moved);
        std::copy(c.cycle, c.cycle + 2, settings.cycle);
        settings.accelerate = c.accelerate;
        settings.seed = c.seed;
        auto input = upload(source);
        auto* const given = input.get();
        // Called below filterVideo(), with settings and table given directly, so a mismatch here
        // lies in the noise itself and not in how values become settings. The table must suit the
        // kind: the ramp for the shuffled kind, the lattice for the others.
        auto out = noise.noise(std::move(input), settings,
                               c.type == NoiseFilter::shuffledKind ? *shuffled : *smooth);
        // The noise is applied in place; the buffer handed in comes back with new contents.
        EXPECT_EQ(out.get(), given);
        expectClose(download(*out), NoiseReference(settings, 24, 16).apply(source), c.tolerance);
    }
}

// The filter as the render object runs it, with the holder's tables standing for the shared ones.
class NoiseFilterTest : public NoiseTest {
protected:
    void SetUp() override {
        // Must come first, since it makes the two textures handed to the holder below.
        NoiseTest::SetUp();
        folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        holder = std::make_unique<Resource::ResourceHolder>();
        // Puts the test's tables into the holder's entries for the current device, where the
        // filter finds them, so that the reference knows each value.
        holder->smoothNoiseTexture.onThisDevice().resource = smooth;
        holder->shuffledRampTexture.onThisDevice().resource = shuffled;
        // 30 frames a second, the base for turning frames into the time that moves the noise.
        scene.videoRate = 30;
        scene.videoScale = 1;
    }
    void TearDown() override {
        holder.reset();
        settings.reset();
        NoiseTest::TearDown();
    }
    // The object starts at frame 15, so frame 45 is 30 frames, or one second, into it. The result
    // points to the fixture's scene and must not outlive it.
    Render::RenderObject at(int32_t frame) const {
        Render::RenderObject render;
        render.scene = &scene;
        render.frame = frame;
        render.time = frame;
        render.objectFrames.start = 15;
        return render;
    }
    TestSupport::TempFolder folder;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Resource::ResourceHolder> holder;
    Edit::Scene scene{1, 0};
};

TEST_F(NoiseFilterTest, ValuesMoveTheNoiseOverTime) {
    const Image source = grainy(16, 12);
    noise.speedX.storeValue(1, 0);
    noise.speedY.storeValue(-2, 0);
    noise.changeSpeed.storeValue(0.5, 0);
    noise.periodX.storeValue(0.5, 0);
    noise.seed.value = 9;
    noise.kind.value = 2;
    noise.blend.value = 1;
    noise.strength.storeValue(80, 0);
    noise.threshold.storeValue(10, 0);
    // One second after the object's start: 30 noise units along x per unit of speed.
    Render::RenderObject render = at(45);
    const Image first = download(*noise.filterVideo(render, upload(source)));
    NoiseFilter::Settings expected;
    expected.type = 2;
    expected.mode = 1;
    expected.level = 0.8f;
    expected.limit = 0.1f;
    // After one second, speed 1 has moved the noise by 30 units and speed -2 by -60, while a
    // change speed of 0.5 has advanced it by 1.5. The period along y is set on neither side, so
    // the defaults of filter and settings have to agree.
    expected.moved[0] = 30;
    expected.moved[1] = -60;
    expected.cycle[0] = 0.5f;
    expected.accelerate = 1.5f;
    expected.seed = 9;
    expectClose(first, NoiseReference(expected, 16, 12).apply(source), 3e-3f);
    // The same seed gives the same pattern again.
    render = at(45);
    expectClose(download(*noise.filterVideo(render, upload(source))), first, 0);
}

TEST_F(NoiseFilterTest, StrengthAndThresholdEnds) {
    const Image source = grainy(8, 6);
    struct Case {
        double strength, threshold;
        int32_t mode;
        bool passes;
    };
    // Strength 0 leaves the picture alone whatever the threshold. Strength 200 is level 2, where
    // the factor is 0. Threshold 100 cuts the whole noise away, so m = 0, which at strength 100 or
    // more again gives 0.
    const Case cases[] = {
        {0, 50, 0, true}, {200, 0, 0, false}, {200, 0, 1, false}, {100, 100, 0, false}, {150, 100, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.strength << ", " << c.threshold << " mode " << c.mode);
        noise.strength.storeValue(c.strength, 0);
        noise.threshold.storeValue(c.threshold, 0);
        noise.blend.value = c.mode;
        Render::RenderObject render = at(20);
        auto input = upload(source);
        auto* const given = input.get();
        auto out = noise.filterVideo(render, std::move(input));
        EXPECT_EQ(out.get(), given);
        // The expected picture is written down directly, since the reference cannot take a limit
        // of 1. A factor of 0 clears the pixel in mode 0, while in mode 1 it turns black and keeps
        // its alpha.
        Image expected = source;
        if (!c.passes)
            for (auto& p : expected.pixels)
                p = c.mode == 0 ? Pixel{0, 0, 0, 0} : Pixel{0, 0, 0, p.a};
        expectClose(download(*out), expected, 0);
    }
}

// The C++ blocks are copied into the shaders' buffers as they are, so each member must sit at the
// offset the compiled program reads. When a member is added or moved, shader, block and this list
// change together.
TEST(PixelConstants, BlocksMatchThePrograms) {
    using namespace Effect;
    using FilterTest::expectConstantLayout;
    expectConstantLayout(
        "mosaic", sizeof(MosaicBlock),
        {{"offset", offsetof(MosaicBlock, offset)}, {"length", offsetof(MosaicBlock, length)}});
    expectConstantLayout("noise", sizeof(NoiseBlock),
                         {{"step", offsetof(NoiseBlock, step)},
                          {"type", offsetof(NoiseBlock, type)},
                          {"offset", offsetof(NoiseBlock, offset)},
                          {"cycle", offsetof(NoiseBlock, cycle)},
                          {"accelerate", offsetof(NoiseBlock, accelerate)},
                          {"level", offsetof(NoiseBlock, level)},
                          {"limit", offsetof(NoiseBlock, limit)},
                          {"limitRatio", offsetof(NoiseBlock, limitRatio)}});
    expectConstantLayout("noiseReduction", sizeof(NoiseReductionBlock),
                         {{"range", offsetof(NoiseReductionBlock, range)},
                          {"level", offsetof(NoiseReductionBlock, level)},
                          {"limit", offsetof(NoiseReductionBlock, limit)}});
    expectConstantLayout("deinterlace", sizeof(DeinterlaceBlock),
                         {{"type", offsetof(DeinterlaceBlock, type)}});
    // Three registers of 16 bytes, the unit in which constant buffers are sized.
    EXPECT_EQ(sizeof(NoiseBlock), 48u);
}

} // namespace
