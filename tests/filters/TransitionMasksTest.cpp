/*
 * Compares the masks behind the wipes with masks computed on the CPU or with sizes worked out by
 * hand. createTransitionImage takes an entry of the transition list and makes its mask in one of
 * three ways: through a registered clipping filter for the clock and the straight wipes, from a
 * shape whose rectangle shapeArea gives, or by thresholding the luminance of a picture between the
 * limits of luminanceMaskBlock. The fixture holds the registry and the list, and the last test
 * ties the layout of the constant block to the shader that reads it.
 */
#include "filters/TransitionMasks.h"

#include "../effect/RegistryFixture.h"
#include "ClipReference.h"
#include "FakeImageInput.h"
#include "FilterPictures.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "filters/ClipFilters.h"
#include "media/Direct2DService.h"
#include "media/Shader.h"
#include "media/ShaderList.h"
#include "render/CacheService.h"

#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace FilterTest {

using namespace Effect;
using Resource::TransitionEntry;

namespace {

constexpr uint32_t kWidth = 48;
constexpr uint32_t kHeight = 32;

// The values are used as indices into the transition list, so their order must be that of its
// entries.
enum Wipe : size_t { Circle, Diamond, Clock, Horizontal, Vertical, Star, Heart };

float luma(const Pixel& p) {
    return 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
}

// Clipping masks carry their coverage in alpha alone, with colour 0, unlike the white shape masks.
std::vector<Pixel> clipMask(const std::function<float(int32_t, int32_t)>& mask) {
    std::vector<Pixel> pixels;
    for (int32_t y = 0; y < int32_t(kHeight); ++y)
        for (int32_t x = 0; x < int32_t(kWidth); ++x)
            pixels.push_back({0, 0, 0, mask(x, y)});
    return pixels;
}

} // namespace

class TransitionMasksTest : public TestSupport::RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        MediaGpu::shared();
        registry = std::make_unique<EffectService>([](EffectService& service) {
            service.registerEffect<AngleClipFilter>();
            service.registerEffect<LineClipFilter>();
            service.registerEffect<BokashiFilter>();
        });
    }

    std::vector<Pixel> mask(size_t wipe, float progress, int32_t blur = 0, bool keepAspect = false) {
        auto picture = createTransitionImage(list[wipe], kWidth, kHeight, progress, blur, keepAspect);
        // ASSERT cannot be used in a function that returns a value, so a null picture is reported
        // here and the early return keeps it from being dereferenced.
        EXPECT_TRUE(picture);
        if (!picture)
            return {};
        EXPECT_EQ(picture->width, kWidth);
        EXPECT_EQ(picture->height, kHeight);
        return MediaGpu::read(*picture);
    }

    Media::Direct2DService direct2d;
    std::unique_ptr<EffectService> registry;
    // Must stay declared before list, whose initializer reads it.
    const std::vector<std::shared_ptr<Resource::PathData>> shapes = Resource::PathData::buildShapes();
    const Resource::TransitionList list{shapes};
};

// The clock sweeps from the top; the straight wipes move an edge across the frame.
TEST_F(TransitionMasksTest, ClockAndStraightWipesDrawTheClippingMasks) {
    struct Case {
        Wipe wipe;
        float progress;
        int32_t blur;
        std::function<float(int32_t, int32_t)> expected;
    };
    using namespace ClipReference;
    const int32_t w = kWidth, h = kHeight;
    // A straight edge lies (progress - 0.5) times the frame side from the centre: (0.2 - 0.5) * 48
    // = -14.4 and (0.7 - 0.5) * 32 = 6.4. The angle given to fanMask shrinks as the clock
    // advances: 360 * (1 - 0.25) = 270 and 360 * (1 - 0.75) = 90.
    const Case cases[] = {
        {Clock, 0, 0, [](int32_t, int32_t) { return 0.0f; }},
        {Clock, 1, 0, [](int32_t, int32_t) { return 1.0f; }},
        {Clock, 0.25f, 2, [&](int32_t x, int32_t y) { return fanMask(w, h, x, y, -180, 270, 0, 0, 2); }},
        {Clock, 0.75f, 0, [&](int32_t x, int32_t y) { return fanMask(w, h, x, y, 0, 90, 0, 0, 0); }},
        {Horizontal, 0.5f, 0, [&](int32_t x, int32_t y) { return lineMask(w, h, x, y, -90, 0, 0, 0, 0); }},
        {Horizontal, 0.2f, 3,
         [&](int32_t x, int32_t y) { return lineMask(w, h, x, y, -90, 0, -14.4f, 0, 3); }},
        {Vertical, 0.7f, 1, [&](int32_t x, int32_t y) { return lineMask(w, h, x, y, 0, 0, 0, 6.4f, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wipe " << c.wipe << " progress " << c.progress);
        expectPictures(mask(c.wipe, c.progress, c.blur), clipMask(c.expected), kWidth, 4e-3f);
    }
    // The straight edge at 0.5 runs through the centre: opaque on the left, clear on the right.
    const auto half = mask(Horizontal, 0.5f);
    // The edge is at x = 24; the probes skip columns 23 and 24 right beside it, which may be
    // partly covered.
    EXPECT_EQ(half[16 * kWidth + 22].a, 1);
    EXPECT_EQ(half[16 * kWidth + 25].a, 0);
}

TEST_F(TransitionMasksTest, ShapesGrowAboutTheCentre) {
    struct Case {
        Wipe wipe;
        uint32_t width, height;
        float progress;
        bool keepAspect;
        float sw, sh;
    };
    // At progress 1 the ellipse is sqrt(2) times the frame and the diamond 2 times, just enough to
    // take in the corners; the star uses 3. The circle at 0.5 is thus 1920 * 1.4142 * 0.5 = 1357.6
    // wide, and with the aspect kept its height comes from the 1920 as well.
    const Case cases[] = {
        {Circle, 1920, 1080, 0.5f, false, 1357.6f, 763.7f},
        {Circle, 1920, 1080, 0.5f, true, 1357.6f, 1357.6f},
        {Diamond, 100, 50, 1, false, 200, 100},
        {Star, 100, 50, 0.2f, true, 60, 60},
        {Heart, 100, 50, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wipe " << c.wipe << " at " << c.progress);
        const auto [x, y, sw, sh] = shapeArea(list[c.wipe], c.width, c.height, c.progress, c.keepAspect);
        EXPECT_NEAR(sw, c.sw, 0.05f);
        EXPECT_NEAR(sh, c.sh, 0.05f);
        // The area may reach past the frame: the diamond, 200 wide in a frame of 100, starts at x
        // = -50.
        EXPECT_FLOAT_EQ(x + sw / 2, float(c.width) / 2);
        EXPECT_FLOAT_EQ(y + sh / 2, float(c.height) / 2);
    }
}

TEST_F(TransitionMasksTest, ShapeMasksCoverTheirAreaInOpaqueWhite) {
    for (size_t wipe : {Circle, Diamond, Star, Heart}) {
        SCOPED_TRACE(wipe);
        for (const Pixel& p : mask(wipe, 0))
            ASSERT_EQ(p.a, 0);
    }
    // At 1 the circle reaches the corners.
    const auto full = mask(Circle, 1);
    // The ellipse, now 67.9 x 45.3, runs through the corners of the frame, so the centres of the
    // corner pixels lie just inside it.
    for (size_t corner : {size_t(0), size_t(kWidth - 1), size_t(kWidth * kHeight - 1)})
        EXPECT_GT(full[corner].a, 0.5f);
    // At 0.5 the ellipse spans 33.9 × 22.6 pixels: the middle row and column count that many opaque pixels.
    const auto half = mask(Circle, 0.5f);
    // Summing alphas counts a partly covered edge pixel as a fraction, so each sum approximates a
    // diameter of the ellipse.
    float across = 0, down = 0;
    for (uint32_t x = 0; x < kWidth; ++x)
        across += half[16 * kWidth + x].a;
    for (uint32_t y = 0; y < kHeight; ++y)
        down += half[y * kWidth + 24].a;
    EXPECT_NEAR(across, 48 * std::sqrt(2.0f) / 2, 1.0f);
    EXPECT_NEAR(down, 32 * std::sqrt(2.0f) / 2, 1.0f);
    EXPECT_EQ(half[16 * kWidth + 24].r, 1);
    EXPECT_EQ(half[16 * kWidth + 24].a, 1);
    // A blur keeps the size and softens the edge.
    const auto soft = mask(Circle, 0.5f, 6);
    // The left end of the ellipse is at 24 - 33.9 / 2 = 7.0, so column 7 sits on the softened
    // edge.
    const float edge = soft[16 * kWidth + 24 - 17].a;
    EXPECT_GT(edge, 0.1f);
    EXPECT_LT(edge, 0.9f);
    EXPECT_EQ(soft[0].a, 0);
}

TEST_F(TransitionMasksTest, PictureWipeBandsAndAspect) {
    struct Case {
        uint32_t width, height, pictureWidth, pictureHeight;
        float progress;
        int32_t blur;
        bool keepAspect;
        float limitMin, limitMax, scaleX, scaleY;
    };
    // Half the width of the soft band at blur 0; blur 176 widens it to (176 + 16) / 384 = 0.5.
    const float b0 = 16.0f / 384;
    // The limits are compared with 1 - luminance. At progress 0 the band starts at 1, so no pixel
    // gets into it and the mask is clear; at 1 it ends at 0 and the mask is opaque. With the
    // aspect kept, a square picture is scaled by 1080 / 1920 = 0.5625 along the shorter side of
    // the frame.
    const Case cases[] = {
        {1920, 1080, 1000, 1000, 0, 0, false, 1, 1 + 2 * b0, 1, 1},
        {1920, 1080, 1000, 1000, 1, 0, false, -2 * b0, 0, 1, 1},
        {1920, 1080, 1000, 1000, 0.5f, 176, true, 0, 1, 1, 0.5625f},
        {1080, 1920, 1000, 1000, 0.5f, 0, true, 0.5f - b0, 0.5f + b0, 0.5625f, 1},
        {1920, 1080, 1920, 1080, 0.5f, 0, true, 0.5f - b0, 0.5f + b0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.progress);
        const LuminanceMaskBlock block = luminanceMaskBlock(
            c.width, c.height, c.pictureWidth, c.pictureHeight, c.progress, c.blur, c.keepAspect);
        EXPECT_NEAR(block.limitMin, c.limitMin, 1e-6f);
        EXPECT_NEAR(block.limitMax, c.limitMax, 1e-6f);
        EXPECT_FLOAT_EQ(block.scale[0], c.scaleX);
        EXPECT_FLOAT_EQ(block.scale[1], c.scaleY);
    }
}

// Dark parts of the picture turn opaque first; a picture that does not load gives no mask.
TEST_F(TransitionMasksTest, PictureWipeThresholdsTheLuminance) {
    FakeImageInput input;
    Cache::CacheService caches(settings);
    std::vector<std::array<uint8_t, 3>> rgb;
    // x * 5 ends at 235 and y * 8 at 248, so neither wraps in a byte; x * y reaches 1457 and needs
    // the remainder.
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            rgb.push_back({uint8_t(x * 5), uint8_t(y * 8), uint8_t((x * y) % 256)});
    input.add(u"/wipe.png", kWidth, kHeight, rgb);
    // The reference reads the picture as the working format holds it.
    Media::ResourceBuffer converted(*input.images.at(u"/wipe.png"));
    const std::vector<Pixel> held = MediaGpu::read(converted);
    const TransitionEntry entry{u"wipe", nullptr, 1, u"/wipe.png", TransitionEntry::Shape};
    for (float progress : {0.0f, 0.3f, 0.6f, 1.0f}) {
        SCOPED_TRACE(progress);
        const LuminanceMaskBlock block =
            luminanceMaskBlock(kWidth, kHeight, kWidth, kHeight, progress, 4, false);
        auto picture = createTransitionImage(entry, kWidth, kHeight, progress, 4, false);
        ASSERT_TRUE(picture);
        std::vector<Pixel> expected;
        // The ratio is 0 at limitMin and 1 at limitMax. With limits of 0.4583 and 0.5417, as at
        // progress 0.5 without blur, a luminance under 0.4583 is opaque and one over 0.5417 clear.
        for (const Pixel& p : held)
            expected.push_back({0, 0, 0,
                                ClipReference::smoothUnit((1 - luma(p) - block.limitMin) /
                                                          (block.limitMax - block.limitMin))});
        expectPictures(MediaGpu::read(*picture), expected, kWidth, 4e-3f);
    }
    const TransitionEntry missing{u"gone", nullptr, 1, u"/gone.png", TransitionEntry::Shape};
    EXPECT_FALSE(createTransitionImage(missing, kWidth, kHeight, 0.5f, 0, false));
    // A frame without width gives no mask either, even for a valid entry.
    EXPECT_FALSE(createTransitionImage(list[Circle], 0, kHeight, 0.5f, 0, false));
}

TEST_F(TransitionMasksTest, ClippingWipesNeedTheRegisteredFilters) {
    // The fixture's registry goes first, so that the one without clipping filters is in use. A
    // missing filter throws, whereas a missing picture gives null.
    registry.reset();
    EffectService other([](EffectService& service) { service.registerEffect<BokashiFilter>(); });
    EXPECT_THROW(createTransitionImage(list[Clock], kWidth, kHeight, 0.5f, 0, false), std::runtime_error);
    EXPECT_THROW(createTransitionImage(list[Vertical], kWidth, kHeight, 0.5f, 0, false), std::runtime_error);
}

} // namespace FilterTest

namespace FilterTest {

TEST(LuminanceMaskConstants, BlockMatchesTheProgram) {
    const auto reflection =
        Media::ShaderCompile::getShaderReflection(Shader::builtinShader("maskFromLuminance"));
    ASSERT_EQ(reflection.constantBuffers.size(), 1u);
    const auto& block = reflection.constantBuffers[0];
    const std::vector<std::pair<std::string, uint32_t>> fields{
        {"limitMin", 0}, {"limitMax", 4}, {"scale", 8}};
    // Asserted, since the loop indexes both lists by the same i.
    ASSERT_EQ(block.members.size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(block.members[i].name, fields[i].first);
        EXPECT_EQ(block.members[i].offset, fields[i].second);
    }
    // The C++ block has to match the shader's byte for byte: two floats, then the two of scale
    // from offset 8, 16 bytes in all.
    EXPECT_EQ(sizeof(LuminanceMaskBlock), 16u);
    EXPECT_EQ(offsetof(LuminanceMaskBlock, scale), 8u);
}

} // namespace FilterTest
