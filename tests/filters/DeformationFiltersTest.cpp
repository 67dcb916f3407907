/*
 * Checks the deformation filters against CPU versions of the same formulas. For displacement,
 * polar, ripple and raster, a test uploads a small gradient, runs the filter, downloads the result
 * and compares it with a function here that works pixel by pixel from a constant block.
 * Displacement and polar take that block from the filter's own blockFor, so separate tests pin its
 * numbers to literal values. The quake filter moves the view position and leaves the picture
 * alone, so its tests compare offsets instead. A filter built directly here gets its common
 * resource, created or shared, before it draws.
 */
#include "filters/DeformationFilters.h"

#include "../effect/RegistryFixture.h"
#include "../timeline/TimelineFixture.h"
#include "ConstantLayout.h"
#include "SamplingReference.h"
#include "core/HashRandom.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "support/ThrownText.h"
#include "timeline/Scene.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using namespace SamplingReference;
using Render::RenderObject;

constexpr float pi = std::numbers::pi_v<float>;
// Bilinear weights carry 8 fractional bits on the device.
constexpr float sampleTolerance = 6e-3f;

// Plain mean with equal weights. The list must not be empty: the factor would be 1 / 0 and the
// zero sum would turn into NaN. The sampling loops here meet this by taking at least one sample.
Pixel average(const std::vector<Pixel>& samples) {
    Pixel sum{0, 0, 0, 0};
    for (const Pixel& s : samples)
        sum = sum + s;
    return sum * (1.0f / float(samples.size()));
}

// False as soon as one channel of one pixel is NaN or infinite. The picture tests call it beside
// the comparison, so a division by a zero radius or size is reported as such.
bool finite(const Image& image) {
    for (const Pixel& p : image.pixels)
        if (!std::isfinite(p.r) || !std::isfinite(p.g) || !std::isfinite(p.b) || !std::isfinite(p.a))
            return false;
    return true;
}

// The CPU fills these blocks as plain structs, so a member at another offset than the program
// expects would feed it a neighbour's number without an error. Checking sizeof as well catches
// padding added or lost at the end, which the offsets alone would not reveal.
TEST(DeformationBlocks, MatchTheirPrograms) {
    using namespace Effect;
    // Moving and scaling share one program and turning has another, but both read the same block,
    // so one member list serves for the two checks below.
    const std::vector<FilterTest::ConstantMember> displacement = {
        {"offset", offsetof(DisplacementBlock, offset)},
        {"len", offsetof(DisplacementBlock, len)},
        {"inverseMaskSize", offsetof(DisplacementBlock, inverseMaskSize)},
        {"angleS", offsetof(DisplacementBlock, angleS)},
        {"angleC", offsetof(DisplacementBlock, angleC)},
        {"type", offsetof(DisplacementBlock, type)},
    };
    EXPECT_EQ(sizeof(DisplacementBlock), 48u);
    FilterTest::expectConstantLayout("displacementMove", sizeof(DisplacementBlock), displacement);
    FilterTest::expectConstantLayout("displacementRotate", sizeof(DisplacementBlock), displacement);
    EXPECT_EQ(sizeof(PolarBlock), 32u);
    FilterTest::expectConstantLayout("polar", sizeof(PolarBlock),
                                     {{"rsize", offsetof(PolarBlock, rsize)},
                                      {"offset", offsetof(PolarBlock, offset)},
                                      {"pix", offsetof(PolarBlock, pix)},
                                      {"pia", offsetof(PolarBlock, pia)},
                                      {"pio", offsetof(PolarBlock, pio)},
                                      {"kx", offsetof(PolarBlock, kx)},
                                      {"ky", offsetof(PolarBlock, ky)}});
    EXPECT_EQ(sizeof(RippleBlock), 32u);
    FilterTest::expectConstantLayout("ripple", sizeof(RippleBlock),
                                     {{"center", offsetof(RippleBlock, center)},
                                      {"multiply", offsetof(RippleBlock, multiply)},
                                      {"offset", offsetof(RippleBlock, offset)},
                                      {"rippleNum", offsetof(RippleBlock, rippleNum)},
                                      {"interval", offsetof(RippleBlock, interval)},
                                      {"amplifier", offsetof(RippleBlock, amplifier)}});
    EXPECT_EQ(sizeof(RasterBlock), 32u);
    // The four raster programs are filled from one RasterBlock, so the plain ones must keep the
    // same layout as the random ones, even for members they have no use for.
    for (const char* program :
         {"rasterHorizontal", "rasterVertical", "rasterHorizontalRandom", "rasterVerticalRandom"})
        FilterTest::expectConstantLayout(program, sizeof(RasterBlock),
                                         {{"type", offsetof(RasterBlock, type)},
                                          {"length", offsetof(RasterBlock, length)},
                                          {"cycle", offsetof(RasterBlock, cycle)},
                                          {"PI2divideRange", offsetof(RasterBlock, PI2divideRange)},
                                          {"divideRange", offsetof(RasterBlock, divideRange)}});
}

// ---- displacement ----

using Values = Effect::DisplacementFilter::Values;

// Settings with a single amount set, the one that goes with the method: 0 takes deformX, 1
// deformScale, 2 deformRotation. The other amounts stay 0, so a case that needs a second one sets
// it on the returned value.
Values values(int32_t method, double amount = 0) {
    Values v{64, 0, false, 0, 0, 0, 0, method, 0, 0, 0, 0, 0};
    if (method == 0)
        v.deformX = amount;
    if (method == 1)
        v.deformScale = amount;
    if (method == 2)
        v.deformRotation = amount;
    return v;
}

// The picture over the box [low, high] of displacements from p, as the programs average it.
Pixel sampleBox(const Image& in, float px, float py, std::array<float, 2> low, std::array<float, 2> high) {
    // The box is given as displacements in pixels, so its centre is added to the pixel position
    // and divided by the picture size just before sampling. The centre and extent are enough from
    // here on.
    const float w = float(in.width), h = float(in.height);
    const float cx = px + (low[0] + high[0]) / 2, cy = py + (low[1] + high[1]) / 2;
    const float fx = high[0] - low[0], fy = high[1] - low[1];
    // A box of about one pixel needs a single bilinear sample. The limit lies a little above 1
    // because an unturned pixel in the turning method yields a box of exactly 1 by 1, and rounding
    // must not push that into the averaging branch.
    if (std::fabs(fx) < 1.05f && std::fabs(fy) < 1.05f)
        return bilinear(in, cx / w, cy / h, Address::Border);
    // Roughly one sample for two pixels of extent, at least 1 and at most 16 per axis. For a box 6
    // wide and 0 high this gives int(4.5) = 4 columns and int(1.5) = 1 row, with a step of 1.5, so
    // the samples lie at -2.25, -0.75, 0.75 and 2.25 from the centre.
    const auto nx = int32_t(std::min(std::fabs(fx) * 0.5f + 1.5f, 16.0f));
    const auto ny = int32_t(std::min(std::fabs(fy) * 0.5f + 1.5f, 16.0f));
    const float sx = fx / float(nx), sy = fy / float(ny);
    std::vector<Pixel> samples;
    for (int32_t j = 0; j < ny; ++j)
        for (int32_t i = 0; i < nx; ++i)
            samples.push_back(bilinear(in, (cx - fx / 2 + sx / 2 + sx * float(i)) / w,
                                       (cy - fy / 2 + sy / 2 + sy * float(j)) / h, Address::Border));
    return average(samples);
}

// Computes for each output pixel the box of displacements that its footprint in the map calls for,
// then averages the source over that box. The box, rather than one point, is what keeps steep maps
// from skipping source pixels.
Image displaced(const Image& in, const Image& map, const Effect::DisplacementBlock& b) {
    Image out(in.width, in.height);
    const float corner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // q is the pixel position relative to the middle of the map. With the offset at minus
            // half the picture, as blockFor gives for an unmoved map, it is also the position
            // relative to the picture's centre, about which methods 1 and 2 scale and turn.
            const float qx = px + b.offset[0], qy = py + b.offset[1];
            // Turns the position into the map's own axes. The half pixel is added before the turn
            // and taken off after it, so the turn acts on the middle of the 2 by 2 footprint and
            // not on its first corner.
            const float tx = (qx + 0.5f) * b.angleC + (qy + 0.5f) * b.angleS;
            const float ty = -(qx + 0.5f) * b.angleS + (qy + 0.5f) * b.angleC;
            // Scales to map coordinates, where 0.5 is the middle of the map. With a map 40 pixels
            // wide and no turn, q = -12 lands on -12 / 40 + 0.5 = 0.2.
            const float mx = (tx - 0.5f) * b.inverseMaskSize[0] + 0.5f;
            const float my = (ty - 0.5f) * b.inverseMaskSize[1] + 0.5f;
            float red[4], green[4];
            for (int32_t i = 0; i < 4; ++i) {
                // The four corners lie one picture pixel apart along the map's axes. Positions
                // outside the map take the border instead of repeating its edge.
                const Pixel t = bilinear(map, mx + corner[i][0] * b.inverseMaskSize[0],
                                         my + corner[i][1] * b.inverseMaskSize[1], Address::Border);
                // Map colours are premultiplied, so the neutral level is half the alpha and not a
                // fixed 0.5. Opaque grey gives 0.5 - 0.5 = 0, a transparent texel 0 - 0 = 0 and
                // opaque white 0.5, which is why the lengths in the block are twice the amount
                // that white should cause.
                red[i] = t.r - t.a / 2;
                green[i] = t.g - t.a / 2;
            }
            std::array<float, 2> low, high;
            // In the turning method each corner of the pixel is turned by its own angle, and the
            // box is the bounding box of the four results. Red alone sets the angle; green is not
            // read.
            if (b.type == 2) {
                // Starts inverted, with low above high, so the first corner replaces both ends.
                low = {1e30f, 1e30f};
                high = {-1e30f, -1e30f};
                for (int32_t i = 0; i < 4; ++i) {
                    const float cx = qx + corner[i][0], cy = qy + corner[i][1], a = red[i] * b.len[0];
                    const float turnedX = cx * std::cos(a) - cy * std::sin(a);
                    const float turnedY = cx * std::sin(a) + cy * std::cos(a);
                    low = {std::min(low[0], turnedX), std::min(low[1], turnedY)};
                    high = {std::max(high[0], turnedX), std::max(high[1], turnedY)};
                }
                // Makes the box relative to the pixel again. The corners run from q to q + 1, so
                // their middle is q + 0.5; with a zero angle the box comes out as -0.5 to 0.5 and
                // the pixel reads itself.
                low = {low[0] - qx - 0.5f, low[1] - qy - 0.5f};
                high = {high[0] - qx - 0.5f, high[1] - qy - 0.5f};
            } else {
                // The extremes of the four corners bound the displacement, red for X and green for
                // Y. A negative length swaps them, so the products are ordered once more before
                // they become low and high.
                const float r0 = *std::min_element(red, red + 4) * b.len[0];
                const float r1 = *std::max_element(red, red + 4) * b.len[0];
                const float g0 = *std::min_element(green, green + 4) * b.len[1];
                const float g1 = *std::max_element(green, green + 4) * b.len[1];
                low = {std::min(r0, r1), std::min(g0, g1)};
                high = {std::max(r0, r1), std::max(g0, g1)};
                // For scaling, the bounds so far are factors of the distance from the centre.
                // Multiplying by q can swap them again, since q is negative left of and above the
                // centre, hence the second ordering.
                if (b.type == 1) {
                    const float ax = qx * low[0], bx = qx * high[0], ay = qy * low[1], by = qy * high[1];
                    low = {std::min(ax, bx), std::min(ay, by)};
                    high = {std::max(ax, bx), std::max(ay, by)};
                }
            }
            out(x, y) = sampleBox(in, px, py, low, high);
        }
    return out;
}

// A uniform map gives the four corners of a pixel the same value, so in the moving and scaling
// methods the box shrinks to a point wherever the map covers the picture.
Image filledMap(int32_t side, Pixel p) {
    Image map(side, side);
    for (Pixel& texel : map.pixels)
        texel = p;
    return map;
}

// A map whose red and green run across it, premultiplied by a falling alpha.
Image slopedMap(int32_t side) {
    // Both colours run from 0 to the full alpha, so after the subtraction of half the alpha the
    // displacement goes from negative at the left or top to positive at the other end. The falling
    // alpha makes a reader that subtracts a fixed 0.5 give other results. The side must be above
    // 1, as the ramp divides by side - 1.
    Image map(side, side);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const float a = 1 - 0.5f * float(y) / float(side);
            map(x, y) =
                BlurReference::half({a * float(x) / float(side - 1), a * float(y) / float(side - 1), 0, a});
        }
    return map;
}

// Shared set-up for tests that call the filter directly: a filter with its programs ready and a
// render object whose cache can hold a named map.
class DisplacementTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        filter.createCommonResource();
        // The filter reaches the map through the render object's cache, so the cache has to be
        // attached before nameMap's picture can be found. The object just points at the fixture's
        // member.
        render.cache = &named;
    }

    // The map as the mask selection finds a named image of the frame.
    void nameMap(const Image& map) {
        // The picture is stored under the bare name while the file path carries a leading
        // asterisk. A path such as *none, with no entry behind it, therefore stands for a missing
        // map.
        named.put("map", MediaGpu::picture(uint32_t(map.width), uint32_t(map.height), map.pixels),
                  uint64_t(map.width) * uint64_t(map.height));
        filter.map.setFilePath(u"*map");
    }

    Effect::DisplacementFilter filter;
    Render::ResourceCache named{-1};
    RenderObject render;
};

// Pins the numbers that the picture tests take for granted, since their expected images are built
// from this same blockFor.
TEST_F(DisplacementTest, AmountsBecomeTheBlockByMethod) {
    struct Case {
        const char* name;
        Values v;
        float len[2];
    };
    // White should scale X by some factor s, and the length for that is 2 / s - 2. An amount of
    // 100 means s = 2 and a length of -1; an aspect of 50 halves the X amount, so s = 1.5 and the
    // length is 2 / 1.5 - 2.
    Values aspectX = values(1, 100);
    aspectX.deformAspect = 50;
    // The negative counterpart: an amount of -50 means s = 1 / 1.5 and a length of 1, while the
    // aspect of -50 halves it for Y, giving s = 1 / 1.25 and a length of 0.5.
    Values aspectY = values(1, -50);
    aspectY.deformAspect = -50;
    Values moveY = values(0, 3);
    moveY.deformY = -4;
    const Case cases[] = {
        {"移動変形", moveY, {6, -8}},
        {"拡大変形 100", values(1, 100), {-1, -1}},
        {"拡大変形 -50", values(1, -50), {1, 1}},
        {"拡大縦横 50 narrows X", aspectX, {2 / 1.5f - 2, -1}},
        {"拡大縦横 -50 narrows Y", aspectY, {1, 0.5f}},
        {"回転変形 25", values(2, 25), {-pi, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture is 24 by 16 and the map covers 40 by 20 pixels, four different numbers, so a
        // mix-up of width and height or of picture and map would show in the checks below.
        const auto block = Effect::DisplacementFilter::blockFor(c.v, 24, 16, 40, 20);
        EXPECT_NEAR(block.len[0], c.len[0], 1e-6);
        EXPECT_NEAR(block.len[1], c.len[1], 1e-6);
        EXPECT_FLOAT_EQ(block.offset[0], -12);
        EXPECT_FLOAT_EQ(block.offset[1], -8);
        EXPECT_FLOAT_EQ(block.inverseMaskSize[0], 1 / 40.0f);
        EXPECT_FLOAT_EQ(block.inverseMaskSize[1], 1 / 20.0f);
        EXPECT_EQ(block.type, c.v.method);
    }
}

// Runs displace with ready-made settings, past the items, and compares with the CPU version. The
// neutral maps are also held against the source itself, which does not depend on displaced being
// right.
TEST_F(DisplacementTest, MapsMoveScaleAndTurnThePicture) {
    struct Case {
        const char* name;
        Values v;
        Image map;
        bool unchanged; // besides matching the reference
    };
    // Combines a turned and shifted map with movement on both axes. The angle here is in radians,
    // unlike the filter's item, which takes degrees.
    Values turned = values(0, 6);
    turned.angle = 0.4;
    turned.deformY = -3;
    turned.x = 3;
    turned.y = -2;
    Values wide = values(0, 5);
    wide.aspect = 0.5f;
    // With fit the map spans the picture whatever its size and aspect say. An aspect of 1 would
    // otherwise shrink its width by 1 - 1 to nothing, so this case fails if fit does not come
    // first.
    Values fitted = values(1, 60);
    fitted.fit = true;
    fitted.aspect = 1; // ignored with fit
    const Case cases[] = {
        {"grey changes nothing", values(0, 40), filledMap(8, {0.5f, 0.5f, 0.5f, 1}), true},
        {"transparent changes nothing", values(2, 40), filledMap(8, {0, 0, 0, 0}), true},
        {"white moves by 変形X", values(0, 10), filledMap(8, {1, 1, 1, 1}), false},
        {"white 拡大変形 100 magnifies twice", values(1, 100), filledMap(8, {1, 1, 1, 1}), false},
        {"white 拡大変形 -50 shrinks to 2/3", values(1, -50), filledMap(8, {1, 1, 1, 1}), false},
        {"white 回転変形 25 turns", values(2, 25), filledMap(8, {1, 1, 1, 1}), false},
        {"a sloped map, turned and moved", turned, slopedMap(8), false},
        {"a sloped map, narrowed", wide, slopedMap(8), false},
        {"a sloped map over the whole picture", fitted, slopedMap(8), false},
        {"a sloped map turning strongly", values(2, 300), slopedMap(8), false},
        {"a sloped map scaling strongly", values(1, 900), slopedMap(8), false},
    };
    const Image source = gradient(24, 16, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = upload(c.map);
        // Picture pixels for one map texel. The maps here are 8 wide, so a size of 64 gives 8.
        const double scale = double(c.v.size) / 8;
        auto out = filter.displace(upload(source), *map, scale, c.v);
        ASSERT_EQ(out->width, 24u);
        ASSERT_EQ(out->height, 16u);
        // The size the map covers in the picture, worked out apart from the filter: 64 by 64 by
        // default, 24 by 16 with fit, and 32 by 64 for the aspect of 0.5, which here is a fraction
        // and not a percentage.
        float mw = float(8 * scale), mh = float(8 * scale);
        if (c.v.fit) {
            mw = 24;
            mh = 16;
        } else if (c.v.aspect > 0) {
            mw *= 1 - c.v.aspect;
        }
        const Image result = download(*out);
        EXPECT_TRUE(finite(result));
        expectClose(result,
                    displaced(source, c.map, Effect::DisplacementFilter::blockFor(c.v, 24, 16, mw, mh)),
                    sampleTolerance);
        if (c.unchanged)
            expectClose(result, source, MediaGpu::halfTolerance);
    }
}

// An absolute check without the CPU version: white is 0.5 above neutral, the length is 20, so each
// pixel reads 10 to its right. The samples fall on pixel centres, which leaves no bilinear mixing,
// and from x = 14 on they lie beyond the picture's edge.
TEST_F(DisplacementTest, WhiteMapWith変形X10ReadsTenPixelsToTheRight) {
    const Image source = gradient(24, 16);
    auto out = filter.displace(upload(source), *upload(filledMap(8, {1, 1, 1, 1})), 8, values(0, 10));
    Image expected(24, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x)
            expected(x, y) = source.at(x + 10, y);
    expectClose(download(*out), expected, MediaGpu::halfTolerance);
}

// With no size, no width, no height or no map there is nothing to displace by, and the filter must
// return the very buffer it was given rather than a copy.
TEST_F(DisplacementTest, FilterPassesThePictureOnWithoutAMap) {
    struct Case {
        const char* name;
        double size, aspect;
        bool hasMap;
    };
    const Case cases[] = {
        {"サイズ 0", 0, 0, true},
        {"縦横比 100", 40, 100, true},
        {"縦横比 -100", 40, -100, true},
        {"no map", 40, 0, false},
    };
    nameMap(filledMap(4, {1, 1, 1, 1}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter.map.setFilePath(c.hasMap ? u"*map" : u"*none");
        filter.size.storeValue(c.size, 0);
        filter.aspect.storeValue(c.aspect, 0);
        // A movement that would show if the map were used.
        filter.deformX.storeValue(10, 0);
        auto input = upload(gradient(12, 8));
        // The address has to be taken before the move, because the pointer is handed over to the
        // filter.
        auto* const given = input.get();
        EXPECT_EQ(filter.filterVideo(render, std::move(input)).get(), given);
    }
}

TEST_F(DisplacementTest, FilterAsksForTheMapAtItsSizeAndBlursIt) {
    // The map as the mask selection makes it: a sloped 20 x 10 picture for a square of 40.
    const Image map = slopedMap(20);
    // The upper half of the square map, so green and alpha cover half their range and the two
    // sides differ. A filter that took the scale from the height would stretch this map to 80 by
    // 40.
    Image wideMap(20, 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            wideMap(x, y) = map.at(x, y);
    nameMap(wideMap);
    filter.size.storeValue(40, 0);
    // With a blur of 0 the map is used as it is, and the test needs no effect registry.
    filter.blur.storeValue(0, 0);
    filter.deformX.storeValue(4, 0);
    filter.deformY.storeValue(-3, 0);
    filter.angle.storeValue(30, 0);
    // Called before filterVideo, so the test goes through the input step as well as the drawing.
    filter.preInputVideo(render);
    const Image source = gradient(24, 16);
    const Image out = download(*filter.filterVideo(render, upload(source)));
    Values v = values(0, 4);
    v.size = 40;
    v.deformY = -3;
    // The item holds 30 degrees, the settings want radians.
    v.angle = 30 * std::numbers::pi / 180;
    // The larger side of the map spans the size: 2 pixels a texel.
    expectClose(out, displaced(source, wideMap, Effect::DisplacementFilter::blockFor(v, 24, 16, 40, 20)),
                sampleTolerance);
}

// The map's blur borrows the registry's ぼかし; without a registry the filter fails as the registry does
// for a missing default effect.
TEST_F(DisplacementTest, AMapBlurWithoutTheRegistryFailsAsAMissingDefaultEffect) {
    // A registry left alive by another test could supply the blur, and the call would then not
    // fail. The condition is asserted first so that such a leftover is reported as the cause.
    ASSERT_EQ(Effect::EffectService::instance(), nullptr);
    nameMap(slopedMap(10));
    filter.size.storeValue(30, 0);
    filter.blur.storeValue(3, 0);
    filter.deformX.storeValue(6, 0);
    const std::string text =
        TestSupport::thrownText([&] { filter.filterVideo(render, upload(gradient(24, 16))); });
    EXPECT_NE(text.find("default effect not found"), std::string::npos) << text;
}

// The registry fixture takes the place of MediaGpu::Test as the base class, so the GPU is brought
// up by hand in SetUp.
class DisplacementBlurTest : public TestSupport::RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        MediaGpu::shared();
    }
};

TEST_F(DisplacementBlurTest, TheMapIsBlurredByTheDefaultBlurAndKeepsItsScale) {
    // Declared before the filter and therefore destroyed after it, so the registry is there for
    // the whole life of an effect it created and while the map's blur is looked up.
    Effect::EffectService service([](Effect::EffectService& registry) {
        registry.registerEffect<Effect::BokashiFilter>();
        registry.registerEffect<Effect::DisplacementFilter>();
    });
    const Image map = slopedMap(10);
    Render::ResourceCache named(-1);
    named.put("map", MediaGpu::picture(10, 10, map.pixels), 100);
    auto filter = service.createEffect(u"ディスプレイスメントマップ");
    // The cast is unchecked and relies on the name above belonging to the DisplacementFilter
    // registered here.
    auto& displacement = static_cast<Effect::DisplacementFilter&>(*filter);
    displacement.map.setFilePath(u"*map");
    displacement.size.storeValue(30, 0);
    displacement.blur.storeValue(3, 0);
    displacement.deformX.storeValue(6, 0);
    RenderObject render;
    render.cache = &named;
    const Image source = gradient(24, 16);
    const Image out = download(*filter->filterVideo(render, upload(source)));
    // The blurred map grows by 3 on each side and still spans 3 pixels a texel.
    const Image blurred = BlurReference::blurPass(map, 3, 0, 0);
    ASSERT_EQ(blurred.width, 16);
    Values v = values(0, 6);
    v.size = 30;
    v.blur = 3;
    expectClose(out, displaced(source, blurred, Effect::DisplacementFilter::blockFor(v, 24, 16, 48, 48)),
                1e-2f);
}

// The visible items follow from the method after updateItemState, not from the assignment itself,
// which is why the test calls it before looking.
TEST(DisplacementItems, OnlyTheMethodsOwnAmountsShow) {
    struct Case {
        int32_t method;
        bool x, y, scale, aspect, rotation;
    };
    const Case cases[] = {
        {0, true, true, false, false, false},
        {1, false, false, true, true, false},
        {2, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Effect::DisplacementFilter filter;
        filter.mode.value = c.method;
        filter.updateItemState();
        EXPECT_EQ(filter.deformX.visible, c.x);
        EXPECT_EQ(filter.deformY.visible, c.y);
        EXPECT_EQ(filter.deformScale.visible, c.scale);
        EXPECT_EQ(filter.deformAspect.visible, c.aspect);
        EXPECT_EQ(filter.deformRotation.visible, c.rotation);
    }
}

class DisplacementEventTest : public TestSupport::TimelineFixture {};

// Choosing another method shows other items, so the panes must be rebuilt. The second case sends
// the same item with a different kind of event and expects no rebuild, which shows that the item
// alone is not enough. In both cases handleEvent returns false.
TEST_F(DisplacementEventTest, AMethodChangeRebuildsTheSettingPanes) {
    Effect::DisplacementFilter filter;
    struct Case {
        int32_t kind;
        bool rebuilt;
    };
    for (const Case c : {Case{Effect::EffectEventRecord::kItemChanged, true},
                         Case{Effect::EffectEventRecord::kToolTip, false}}) {
        SCOPED_TRACE(c.kind);
        Edit::UpdateSection scope = edit->beginUpdate();
        Effect::EffectEventRecord record;
        record.kind = c.kind;
        record.scope = &scope;
        record.item = &filter.mode;
        EXPECT_FALSE(filter.handleEvent(record));
        EXPECT_EQ(scope.rebuildSetting, c.rebuilt);
        EXPECT_EQ(scope.refreshTimeSetting, c.rebuilt);
        EXPECT_EQ(scope.refreshColorSetting, c.rebuilt);
        EXPECT_EQ(scope.refreshTextSetting, c.rebuilt);
        // The requests are cleared once checked, so that closing the section has no pane refresh
        // left to carry out.
        scope.rebuildSetting = scope.refreshTimeSetting = scope.refreshColorSetting =
            scope.refreshTextSetting = false;
        scope.end();
    }
}

// ---- polar ----

Image polar(const Image& in, const Effect::PolarBlock& b, int32_t side) {
    Image out(side, side);
    const float w = float(in.width), h = float(in.height);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const float dx = float(x) + 0.5f - b.rsize, dy = float(y) + 0.5f - b.rsize;
            const float r = std::hypot(dx, dy);
            // The angle, plus the swirl that grows towards the centre, is turned into source
            // columns by kx. With pix at 3.5 pi and no swirl, a pixel straight above the centre
            // has atan2 = -pi / 2 and a total of 4 pi, which is twice the width, so the row's two
            // ends meet at the top.
            float u = (b.pia * (b.rsize - r) + b.pix - std::atan2(dy, dx)) * b.kx;
            // Brings the column into one width. trunc keeps the sign, so a negative rest is raised
            // by one width: for a width of 200, 450 becomes 50 and -50 becomes 150.
            u -= w * std::trunc(u / w);
            if (u < 0)
                u += w;
            const float v = r * b.ky - b.offset;
            // How many source columns one output pixel spans. At distance r a pixel covers about 1
            // / r radians, which is kx / r columns, widened by the square root of 2 for a diagonal
            // crossing; pio adds the share of the swirl. The radius is held at 1 or more so that
            // the centre does not divide by zero.
            const float footprint = b.kx / std::max(r, 1.0f) * std::numbers::sqrt2_v<float> + b.pio;
            auto at = [&](float su, float sv) {
                // Columns past either end are mirrored, so a footprint across the seam reads the
                // near end of the row and not the far one. Rows past the picture take the border,
                // which is what fills the corners outside the circle.
                return bilinear(in, su / w, sv / h, Address::Mirror, Address::Border);
            };
            if (std::fabs(footprint) < 1.05f) {
                out(x, y) = at(u, v);
                continue;
            }
            // The footprint is at least 1.05 here, so there are 2 to 16 columns of samples. They
            // are taken on two rows, a quarter above and below v.
            const auto n = int32_t(std::min(std::fabs(footprint) * 0.5f + 1.5f, 16.0f));
            const float step = footprint / float(n);
            std::vector<Pixel> samples;
            for (int32_t j = 0; j < 2; ++j)
                for (int32_t i = 0; i < n; ++i)
                    samples.push_back(
                        at(u - footprint / 2 + (float(i) + 0.5f) * step, v - 0.25f + 0.5f * float(j)));
            out(x, y) = average(samples);
        }
    return out;
}

// Literal values for the block that the drawing test below reuses. The radius is 300 / pi = 95.49,
// so the square measures 190.99 and takes 191 whole pixels; with no centre width the 100 rows are
// spread over the whole radius, which gives ky.
TEST(PolarBlock, DefaultsOn200x100MakeASquareOf191) {
    const auto block = Effect::PolarFilter::blockFor(200, 100, 0, 100, 0, 0);
    EXPECT_FLOAT_EQ(block.rsize, float(300 / std::numbers::pi));
    EXPECT_EQ(Effect::PolarFilter::sideOf(block), 191u);
    EXPECT_FLOAT_EQ(block.pix, float(3.5 * std::numbers::pi));
    EXPECT_FLOAT_EQ(block.kx, float(200 / (2 * std::numbers::pi)));
    EXPECT_FLOAT_EQ(block.ky, float(100 / (300 / std::numbers::pi)));
    // A turn below zero is raised by whole circles.
    EXPECT_FLOAT_EQ(Effect::PolarFilter::blockFor(200, 100, 0, 100, -370, 0).pix,
                    float(350 * 2 * std::numbers::pi / 360 + 3.5 * std::numbers::pi));
    // A strong swirl widens the footprint up to the width.
    EXPECT_FLOAT_EQ(Effect::PolarFilter::blockFor(10, 5, 0, 100, 0, 8).pio, 10);
}

class PolarTest : public MediaGpu::Test {};

// Sets the items rather than a block, and builds the expected block from the same numbers, so a
// value passed on in the wrong place or unit shows up in the picture.
TEST_F(PolarTest, WrapsThePictureRoundTheCentre) {
    struct Case {
        const char* name;
        double centerWidth, zoom, angle, swirl;
    };
    // Turns that put no pixel centre on the seam, where the mirrored ends of the rows meet.
    const Case cases[] = {
        {"defaults", 0, 100, 0, 0},   {"中心幅 6", 6, 100, 0, 0},  {"拡大率 250 turned back", 0, 250, -50, 0},
        {"渦巻 1.5", 0, 100, 0, 1.5}, {"渦巻 -8", 3, 120, 90, -8},
    };
    const Image source = gradient(24, 12, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect::PolarFilter filter;
        filter.createCommonResource();
        filter.centerWidth.storeValue(c.centerWidth, 0);
        filter.zoom.storeValue(c.zoom, 0);
        filter.angle.storeValue(c.angle, 0);
        filter.swirl.storeValue(c.swirl, 0);
        RenderObject render;
        // Starts from a shifted centre so that the reset to 0 can be seen. The result is a new
        // square turned about its own middle, and the filter clears the old centre.
        render.view.centerX = 5;
        render.view.centerY = -7;
        auto out = filter.filterVideo(render, upload(source));
        const auto block =
            Effect::PolarFilter::blockFor(24, 12, c.centerWidth, c.zoom, c.angle, float(c.swirl));
        const auto side = int32_t(Effect::PolarFilter::sideOf(block));
        ASSERT_EQ(int32_t(out->width), side);
        ASSERT_EQ(int32_t(out->height), side);
        EXPECT_EQ(render.view.centerX, 0);
        EXPECT_EQ(render.view.centerY, 0);
        const Image result = download(*out);
        EXPECT_TRUE(finite(result));
        expectClose(result, polar(source, block, side), 1e-2f);
    }
}

// ---- ripple ----

Image rippled(const Image& in, const Effect::RippleBlock& b) {
    Image out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float dx = px - b.center[0], dy = py - b.center[1];
            const float r = std::hypot(dx, dy);
            // The source pixel is written first, so the conditions below can leave flat areas
            // unchanged by skipping the rest.
            out(x, y) = in.at(x, y);
            // The centre has no direction to shift along, and the shift divides by r.
            if (r <= 0)
                continue;
            // offset is how far the wave has travelled. With slots 12 wide and an offset of 20, a
            // pixel at distance 8 has s = 1, the start of the second slot behind the front.
            const float s = (b.offset - r) * b.multiply[0];
            // The cast rounds towards zero, so negative values go down by one more: s = -0.5
            // belongs to slot -1, not 0. Otherwise the slots on both sides of the front would
            // merge into one.
            const int32_t k = int32_t(s) - (s < 0 ? 1 : 0);
            // A positive count keeps slots 0 up to the count. With 0 there is no limit, and slots
            // ahead of the front, with negative numbers, are drawn too.
            if (b.rippleNum > 0 && (k < 0 || k >= b.rippleNum))
                continue;
            // Slots whose number is not a multiple of the interval stay flat. With 2, every second
            // slot does.
            if (b.interval > 0 && k % b.interval != 0)
                continue;
            // The cosine term is 0 at both ends of a slot, so rings join flat areas without a
            // jump, and -2 in the middle. With a multiplier of 3 the middle reads 6 pixels nearer
            // to the centre; dividing by r turns the offset from the centre into a unit direction.
            float f = (std::cos(2 * pi * (s - float(k))) - 1) * b.multiply[1] / r;
            // Growing rings: with 2, slot 0 is flat, slot 1 has half strength and later ones full
            // strength.
            if (b.amplifier > 0 && k < b.amplifier)
                f *= float(k) / float(b.amplifier);
            // Fading rings: with -3, the slots 0, 1 and 2 get the factors -1, -2/3 and -1/3, and
            // later ones stay flat. The factor is negative, so the shift points the other way from
            // that of the other rings.
            if (b.amplifier < 0)
                f = k < -b.amplifier ? f * (float(k) / float(-b.amplifier) - 1) : 0;
            out(x, y) = bilinear(in, (px + dx * f) / float(in.width), (py + dy * f) / float(in.height),
                                 Address::Border);
        }
    return out;
}

// Follows the items into the block for a picture of 30 by 20, one second after the object starts.
// The centre is half the picture plus the item, 15 + 4 = 19.
TEST(RippleValues, BecomeTheBlock) {
    Edit::Scene scene(1, 0);
    scene.videoRate = 30;
    scene.videoScale = 1;
    RenderObject render;
    render.scene = &scene;
    // The time counts in frames from the scene's start: (45 - 15) / 30 = 1 second. The offset of
    // 40 is then the speed times that second.
    render.time = 45;
    render.objectFrames.start = 15;
    EXPECT_DOUBLE_EQ(Effect::objectSeconds(render), 1.0);
    Effect::RippleFilter filter;
    filter.width.storeValue(20, 0);
    filter.height.storeValue(-6, 0);
    filter.speed.storeValue(40, 0);
    filter.count.value = 3;
    filter.interval.value = 1;
    filter.amplification.value = -2;
    filter.centerX.storeValue(4, 0);
    const auto block = filter.blockAt(render, 30, 20);
    EXPECT_FLOAT_EQ(block.center[0], 19);
    EXPECT_FLOAT_EQ(block.center[1], 10);
    EXPECT_FLOAT_EQ(block.multiply[0], 1 / 40.0f);
    EXPECT_FLOAT_EQ(block.multiply[1], -3);
    EXPECT_FLOAT_EQ(block.offset, 40);
    // An interval of 1 flat ring makes each ring take 2 slots. The count and the amplification are
    // given in rings, so both are doubled: 3 becomes 6 and -2 becomes -4.
    EXPECT_EQ(block.interval, 2);
    EXPECT_EQ(block.rippleNum, 6);
    EXPECT_EQ(block.amplifier, -4);
}

class RippleTest : public MediaGpu::Test {};

// Passes blocks straight to ripple, one for each branch of the CPU version. The last case places
// the centre exactly on pixel (15, 11), where the distance is 0.
TEST_F(RippleTest, RingsReadThePictureAlongTheirRadius) {
    struct Case {
        const char* name;
        Effect::RippleBlock block;
    };
    // center, multiply (1 / 2·幅, 高さ / 2), offset, rippleNum, interval, amplifier
    const Case cases[] = {
        {"rings everywhere", {{16, 12}, {1 / 12.0f, 3}, 20, 0, 1, 0}},
        {"one ring leaving the centre", {{16, 12}, {1 / 12.0f, 3}, 9, 1, 1, 0}},
        {"every second slot flat", {{10, 8}, {1 / 8.0f, -4}, 30, 0, 2, 0}},
        {"growing over two slots", {{20, 5}, {1 / 6.0f, 2}, 25, 4, 1, 2}},
        {"fading over three slots", {{12, 12}, {1 / 6.0f, 2.5f}, 25, 0, 1, -3}},
        {"centre on a pixel centre", {{15.5f, 11.5f}, {1 / 10.0f, 3}, 15, 0, 1, 0}},
    };
    const Image source = gradient(32, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect::RippleFilter filter;
        filter.createCommonResource();
        const Image result = download(*filter.ripple(upload(source), c.block));
        EXPECT_TRUE(finite(result));
        expectClose(result, rippled(source, c.block), sampleTolerance);
    }
}

TEST_F(RippleTest, TwoThreadsAtOnceKeepTheirOwnConstants) {
    // Two filters sharing the class resource: a block filled by one thread and drawn by the other would
    // show the other's rings.
    Effect::RippleFilter first;
    first.createCommonResource();
    Effect::RippleFilter second;
    // Both filters must use one resource for the test to mean anything; with a resource each, the
    // threads could not get in each other's way.
    second.shareResource(first);
    const Image source = gradient(32, 24);
    // Each job has its own block and its own room for results, so what the threads have in common
    // lies in the filters. The two blocks differ in every part but the count and the amplifier, so
    // a mix-up changes the picture.
    struct Job {
        Effect::RippleFilter& filter;
        Effect::RippleBlock block;
        Image results[4];
    } jobs[2] = {
        {first, {{16, 12}, {1 / 12.0f, 3}, 20, 0, 1, 0}, {}},
        {second, {{4, 20}, {1 / 6.0f, -4}, 31, 0, 2, 0}, {}},
    };
    // Drawing is repeated four times per thread to give the two a chance to overlap. Results are
    // merely stored here and compared after both joins.
    auto run = [&](Job& job) {
        for (auto& result : job.results)
            result = download(*job.filter.ripple(upload(source), job.block));
    };
    // std::thread copies its arguments, so the job goes in by std::ref; run takes a plain
    // reference and has to write into this array.
    std::thread one(run, std::ref(jobs[0]));
    std::thread two(run, std::ref(jobs[1]));
    one.join();
    two.join();
    for (const auto& job : jobs)
        for (const auto& result : job.results)
            expectClose(result, rippled(source, job.block), sampleTolerance);
}

// ---- raster ----

// The smooth random texture's stand-in: values between -0.5 and 0.5.
Image noiseTexture() {
    Image noise(256, 256);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            // A fixed pattern in steps of 0.01. Neighbours in a row differ by 0.37 or 0.64 and in
            // a column by 0.1 or 0.91, so a lookup one texel off yields a clearly different wave.
            const float v = float((x * 37 + y * 91) % 101) / 100 - 0.5f;
            noise(x, y) = BlurReference::half({v, v, v, 1});
        }
    return noise;
}

// Shifts whole rows, or columns when vertical, by a wave that runs across them. The result grows
// by the amplitude on both sides of the shifted axis, to hold the largest shift in either
// direction.
Image rastered(const Image& in, int32_t amplitude, const Effect::RasterBlock& b, bool vertical,
               const Image* noise) {
    const int32_t along = vertical ? 1 : 0;
    Image out(in.width + (vertical ? 0 : 2 * amplitude), in.height + (vertical ? 2 * amplitude : 0));
    auto wave = [&](float u) {
        if (!noise)
            return std::sin((u + b.cycle) * b.PI2divideRange);
        float sum = 0;
        // Three layers drift at full, half and quarter speed, each with three octaves of doubling
        // frequency. The weights sum to (16 / 49) * (7 / 4) * (7 / 4) = 1, so noise within 0.5
        // keeps the wave within 0.5.
        for (int32_t j = 0; j < 3; ++j) {
            const float a = u + b.cycle / float(1 << j);
            for (int32_t octave = 0; octave < 3; ++octave) {
                const float h = float(1 << octave);
                // The texel for this stretch of the wave. The remainder of a negative number is
                // negative in C++, and such an index lies outside the texture, so it counts as 0
                // below instead of wrapping round.
                const int32_t n = (int32_t(h * a * b.divideRange) + octave + 1 + 6 * j) % 256;
                // Each layer walks the texture its own way: the first along a row, the second down
                // a column, the third along the diagonal. This keeps the layers from repeating one
                // another.
                const int32_t tx = j == 1 ? 7 + octave : n, ty = j == 0 ? octave + 1 : n;
                const float t = n < 0 ? 0 : noise->at(tx, ty).r;
                sum += 16.0f / (49.0f * float(1 << j) * h) * t * std::sin(h * a * b.PI2divideRange);
            }
        }
        return sum;
    };
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const int32_t p[2] = {x, y};
            // The wave is taken one line before and one after, and the pixel averages over the
            // range between the two shifts, which smooths steep parts of the wave.
            const float before = wave(float(p[1 - along] - 1)), after = wave(float(p[1 - along] + 1));
            // The amplitude is taken off because the source sits in the middle of the widened
            // result. For a length of 5 and waves of 0.2 and 0.6 the shifts are int(1.5) = 1 and
            // int(3.5) = 3, three source pixels. The smaller wave always gives the first end, so
            // the divisor below is at least 1.
            const int32_t first = p[along] - amplitude + int32_t(std::min(before, after) * b.length + 0.5f);
            const int32_t last = p[along] - amplitude + int32_t(std::max(before, after) * b.length + 0.5f);
            Pixel sum{0, 0, 0, 0};
            for (int32_t i = first; i <= last; ++i)
                sum = sum + (vertical ? in.at(x, i) : in.at(i, y));
            out(x, y) = sum * (1.0f / float(last - first + 1));
        }
    return out;
}

class RasterTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        filter.createCommonResource();
    }
    Effect::RasterFilter filter;
};

// Builds the block by hand instead of asking the filter, so the conversion from amplitude, wave
// length, cycles and seconds is checked together with the drawing.
TEST_F(RasterTest, RowsOrColumnsFollowTheWave) {
    struct Case {
        const char* name;
        int32_t amplitude, waveLength;
        double cycles, seconds;
        bool vertical, random;
    };
    const Case cases[] = {
        {"rows at time 0", 5, 10, 1, 0, false, false}, {"rows later, fast", 4, 7, 3.5, 0.4, false, false},
        {"columns", 3, 12, -2, 1.25, true, false},     {"random rows", 6, 9, 1, 0.7, false, true},
        {"random columns", 2, 20, 40, 3, true, true},
    };
    const Image source = gradient(20, 16, 1);
    const Image noise = noiseTexture();
    auto noisePicture = MediaGpu::picture(256, 256, noise.pixels);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = filter.raster(upload(source), c.amplitude, c.waveLength, c.cycles, c.seconds, c.vertical,
                                 c.random ? noisePicture.get() : nullptr);
        // The wave runs across the lines it shifts: down the 16 rows, or along the 20 columns when
        // vertical.
        const int32_t span = c.vertical ? 20 : 16;
        Effect::RasterBlock block;
        block.length = float(c.amplitude);
        // Sets the phase so that the wave passes zero in the middle of the picture at time 0. For
        // 16 rows and a wave length of 10 it is (1 + 1) * 10 - 8 = 12, and row 8 gives 20, two
        // whole waves. The divisions are between integers and must stay so, because whole wave
        // lengths are being added.
        block.cycle = float(c.seconds * (c.cycles * c.waveLength) + (span / c.waveLength + 1) * c.waveLength -
                            span / 2);
        block.PI2divideRange = float(2 * std::numbers::pi / c.waveLength);
        block.divideRange = float(1.0 / c.waveLength);
        expectClose(download(*out),
                    rastered(source, c.amplitude, block, c.vertical, c.random ? &noise : nullptr),
                    MediaGpu::halfTolerance);
    }
}

// A width of 0 hands back the same buffer. Otherwise the shifted axis grows by twice the width:
// 200 + 2 * 100 = 400 for rows, and 10 + 2 * 3 = 16 in height once vertical is set. The other axis
// keeps its size.
TEST_F(RasterTest, SizesAndPassThrough) {
    RenderObject render;
    auto input = upload(gradient(20, 10));
    auto* const given = input.get();
    filter.width.storeValue(0, 0);
    EXPECT_EQ(filter.filterVideo(render, std::move(input)).get(), given);
    filter.width.storeValue(100, 0);
    auto out = filter.filterVideo(render, upload(gradient(200, 10)));
    EXPECT_EQ(out->width, 400u);
    EXPECT_EQ(out->height, 10u);
    filter.vertical.value = true;
    filter.width.storeValue(3, 0);
    out = filter.filterVideo(render, upload(gradient(20, 10)));
    EXPECT_EQ(out->width, 20u);
    EXPECT_EQ(out->height, 16u);
}

// ---- quake ----

// The offset of one octave set as the shaking defines it, on its own.
std::array<float, 3> shaken(int32_t frame, int32_t period, bool random, bool complex,
                            std::array<double, 3> amount, int32_t start, int32_t end, int32_t index,
                            int32_t seed) {
    std::array<float, 3> sum{0, 0, 0};
    double weight = 1;
    // Each further octave halves both the period, in whole numbers, and the strength: 5 goes on to
    // 2 and 1 with weights 1, 0.5 and 0.25. A period below 1 would skip the loop and give no
    // offset.
    for (int32_t k = 0, p = period; p >= 1; ++k, p /= 2, weight /= 2) {
        const double q = double(frame - start) / p;
        const auto n = int32_t(q);
        // One period is half a swing, and odd periods add pi so that the direction alternates.
        // With a period of 4, frame 2 gives sin(pi / 2) = 1 and frame 6 gives sin(1.5 pi) = -1.
        const double x = (q - n) * std::numbers::pi + (n % 2 != 0 ? std::numbers::pi : 0);
        // At a period of 1 each frame falls on a multiple of pi, where the sine is 0 and nothing
        // would move. The cosine gives 1 and -1 in turn.
        const double w = p == 1 ? std::cos(x) : std::sin(x);
        // The shift binds tighter than the exclusive or, so the object's numbers are moved up by 8
        // bits before the octave and the layer are mixed in. The arithmetic is unsigned, so high
        // bits drop off instead of overflowing.
        const auto s = int32_t(((((uint32_t(end) << 4) ^ uint32_t(index)) << 4) ^ uint32_t(start)) << 8 ^
                               uint32_t(3571 * k) ^ uint32_t(seed));
        // Hashed from the number of the period and not from the frame, so the strength stays the
        // same for a whole half swing. For periods above 1 it changes where the sine is 0, and the
        // position does not jump.
        uint64_t d = System::HashRandom::hash(s, n);
        for (size_t axis = 0; axis < 3; ++axis) {
            // The axes draw one after another from the same chain, so their order is part of the
            // result: x first, then y, then z.
            d = System::HashRandom::next(d);
            const double strength = random ? System::HashRandom::unit(d) : 1;
            sum[axis] += float(strength * amount[axis] * w * weight);
        }
        if (!complex)
            break;
    }
    return sum;
}

// Compares the moved view with shaken over the first 12 frames of an object. A fresh render object
// for each frame keeps the offsets from adding up.
TEST(QuakeFilter, ShakesThePositionByPeriod) {
    struct Case {
        const char* name;
        double period;
        bool random, complex;
    };
    const Case cases[] = {
        {"周期 1", 1, false, false},     {"周期 1 random", 1, true, false}, {"周期 2", 2, false, false},
        {"周期 4", 4, false, false},     {"周期 4 random", 4, true, false}, {"複雑 周期 8", 8, true, true},
        {"複雑 周期 5", 5, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect::QuakeFilter filter;
        filter.x.storeValue(10, 0);
        filter.y.storeValue(-6, 0);
        filter.z.storeValue(3, 0);
        filter.period.storeValue(c.period, 0);
        filter.randomStrength.value = c.random;
        filter.complex.value = c.complex;
        for (int32_t frame = 20; frame < 32; ++frame) {
            SCOPED_TRACE(frame);
            RenderObject render;
            render.frame = frame;
            render.objectFrames.start = 20;
            render.objectFrames.end = 90;
            render.index = 2;
            render.layer = 7;
            render.view.x = 100;
            render.view.y = 50;
            // An empty buffer is enough, since the filter returns it untouched and changes just
            // the view.
            Media::RenderBufferPtr picture = std::make_unique<Media::RenderBuffer>();
            auto* const given = picture.get();
            EXPECT_EQ(filter.filterVideo(render, std::move(picture)).get(), given);
            const auto expected =
                shaken(frame, int32_t(c.period), c.random, c.complex, {10, -6, 3}, 20, 90, 2, 7);
            EXPECT_NEAR(render.view.x, 100 + expected[0], 1e-4);
            EXPECT_NEAR(render.view.y, 50 + expected[1], 1e-4);
            EXPECT_NEAR(render.view.z, expected[2], 1e-4);
            const int32_t local = frame - 20;
            // Checked without shaken: a steady period of 1 jumps between 100 + 10 and 100 - 10.
            if (c.period == 1 && !c.random) {
                EXPECT_FLOAT_EQ(render.view.x, local % 2 == 0 ? 110 : 90);
            }
            // At whole periods the sine is 0 and the view is back at its own position, whatever
            // strength was drawn, because that strength multiplies the 0.
            if (!c.complex && c.period > 1 && local % int32_t(c.period) == 0) {
                EXPECT_NEAR(render.view.x, 100, 1e-4);
            }
        }
    }
}

TEST(QuakeFilter, APeriodBelowOneShakesEveryFrame) {
    // Only a script or a hand-edited value gets below the item's range.
    for (int32_t period : {0, -3}) {
        SCOPED_TRACE(period);
        Effect::QuakeFilter filter;
        filter.randomStrength.value = false;
        // Written straight into the stored values. The expected signs are those of a period of 1,
        // minus on odd frames and plus on even ones, and the size of 10 is the X amount a new
        // filter starts with.
        filter.period.values[0] = period;
        RenderObject render;
        render.frame = 3;
        EXPECT_FLOAT_EQ(filter.offsetAt(render)[0], -10);
        render.frame = 4;
        EXPECT_FLOAT_EQ(filter.offsetAt(render)[0], 10);
    }
}

} // namespace
