/*
 * Checks the mask filter pixel by pixel against a reference computed on the CPU. Each test sets
 * the filter's values and runs a picture through it. The result is compared with the same picture
 * multiplied by the luminance of the mask, sampled at the place, size and angle that those values
 * should give. The fixture reads the mask back from the GPU, so filter and reference work from the
 * same texels. Further tests cover masks that are empty, missing, coloured, stored under a name or
 * drawn from the figure list, and the layout of the shader's constants.
 */
#include "filters/MaskFilter.h"

#include "../effect/RegistryFixture.h"
#include "BlurReference.h"
#include "FakeImageInput.h"
#include "FilterPictures.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "media/Direct2DService.h"
#include "media/ResourceHolder.h"
#include "media/Shader.h"
#include "media/ShaderList.h"
#include "render/CacheService.h"
#include "render/MaskSelect.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"

#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace FilterTest {

using namespace Effect;
using BlurReference::Image;

namespace {

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;
constexpr int32_t kMaskWidth = 16;
constexpr int32_t kMaskHeight = 12;

// Bilinear with transparent black outside, as sampler 0 reads.
Pixel sample(const Image& image, float u, float v) {
    // Texel centres lie at half positions, hence the shift by 0.5. With width 16, u = 0.5 gives
    // 7.5, so texels 7 and 8 count half each. Floor, not truncation, keeps the weights in 0 ... 1
    // left of and above the first texel.
    const float tx = u * float(image.width) - 0.5f;
    const float ty = v * float(image.height) - 0.5f;
    const auto x0 = int32_t(std::floor(tx)), y0 = int32_t(std::floor(ty));
    const float fx = tx - float(x0), fy = ty - float(y0);
    using BlurReference::operator+;
    using BlurReference::operator*;
    return (image.at(x0, y0) * (1 - fx) + image.at(x0 + 1, y0) * fx) * (1 - fy) +
           (image.at(x0, y0 + 1) * (1 - fx) + image.at(x0 + 1, y0 + 1) * fx) * fy;
}

// Where the mask lies on the picture: x and y shift it from the picture's centre in pixels,
// degrees turns it, and mw and mh are its drawn size in pixels after scale and aspect. Both sizes
// are divisors in the reference, so they must not be 0.
struct Placement {
    float x = 0, y = 0, degrees = 0, mw = 0, mh = 0;
    bool invert = false;
};

// Walks the picture and asks for each pixel which point of the mask covers it, so the turn is
// applied backwards, from picture to mask. Outside the mask the sample is transparent black, which
// gives a factor of 0, or 1 when inverted.
std::vector<Pixel> maskedReference(const std::vector<Pixel>& pixels, const Image& mask, const Placement& at) {
    const float theta = at.degrees * 3.14159265f / 180;
    std::vector<Pixel> out;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            // Measured from the pixel's centre to the mask's centre. For x = 20 without a shift
            // this is 0.5; with mw = 32 the coordinate becomes 0.5 / 32 + 0.5 = 0.515625, which is
            // 7.75 in a mask 16 texels wide: a quarter of texel 7 and three quarters of texel 8.
            const float px = float(x) + 0.5f - float(kWidth) / 2 - at.x;
            const float py = float(y) + 0.5f - float(kHeight) / 2 - at.y;
            const float u = px * std::cos(theta) + py * std::sin(theta);
            const float v = -px * std::sin(theta) + py * std::cos(theta);
            const Pixel s = sample(mask, u / at.mw + 0.5f, v / at.mh + 0.5f);
            // The mask's alpha plays no part of its own. Its colours are weighted as stored, so a
            // transparent black texel counts as 0.
            float m = 0.299f * s.r + 0.587f * s.g + 0.114f * s.b;
            if (at.invert)
                m = 1 - m;
            const Pixel& p = pixels[size_t(y) * kWidth + size_t(x)];
            // The colours are premultiplied, so alpha is scaled by the same factor as the three
            // channels.
            out.push_back({p.r * m, p.g * m, p.b * m, p.a * m});
        }
    }
    return out;
}

// A soft bright disc on a dark ground, brighter to the right, so that turns and mirrors show.
std::vector<std::array<uint8_t, 3>> discPicture() {
    std::vector<std::array<uint8_t, 3>> rgb;
    for (int32_t y = 0; y < kMaskHeight; ++y)
        for (int32_t x = 0; x < kMaskWidth; ++x) {
            // The centre (7.5, 5.5) is the middle of the 16 × 12 picture. The level is full up to
            // 1.2 pixels from it and 0 from 7.2 pixels on; the second factor rises from 0.6 at the
            // left column to 0.975 at the right one.
            const float d = std::hypot(float(x) - 7.5f, float(y) - 5.5f) / 6;
            const float level = std::clamp(1.2f - d, 0.0f, 1.0f) * (0.6f + 0.4f * float(x) / kMaskWidth);
            rgb.push_back({uint8_t(255 * level), uint8_t(230 * level), uint8_t(200 * level)});
        }
    return rgb;
}

} // namespace

class MaskFilterTest : public TestSupport::RegistryFixture {
protected:
    // Leaves the filter with the disc file as its mask and its other values at their defaults. The
    // images are added to the input before a test fetches them.
    void SetUp() override {
        RegistryFixture::SetUp();
        MediaGpu::shared();
        registry = std::make_unique<EffectService>(
            [](EffectService& service) { service.registerEffect<BokashiFilter>(); });
        caches = std::make_unique<Cache::CacheService>(settings);
        input.add(u"/disc.png", kMaskWidth, kMaskHeight, discPicture());
        input.add(u"/red.png", 4, 4, std::vector<std::array<uint8_t, 3>>(16, {255, 0, 0}));
        filter.createCommonResource();
        filter.mask.setFilePath(u"/disc.png");
        // The reference mask comes from the texture and not from discPicture(), so rounding in the
        // upload cannot show up as a difference.
        Media::ResourceBuffer held(*input.images.at(u"/disc.png"));
        disc = Image(kMaskWidth, kMaskHeight, MediaGpu::read(held));
    }
    // The caches are released before the registry, the reverse of the order in which SetUp made
    // them.
    void TearDown() override {
        caches.reset();
        registry.reset();
    }

    // Takes the filter through its two steps, preInputVideo() before filterVideo(), both with the
    // same render object. A mask must not change the size of the object, whatever its own size is.
    std::vector<Pixel> run(const std::vector<Pixel>& source) {
        filter.preInputVideo(render);
        auto out = filter.filterVideo(render, objectPicture(kWidth, kHeight, source));
        EXPECT_EQ(out->width, uint32_t(kWidth));
        EXPECT_EQ(out->height, uint32_t(kHeight));
        return MediaGpu::read(*out);
    }

    FakeImageInput input;
    std::unique_ptr<EffectService> registry;
    std::unique_ptr<Cache::CacheService> caches;
    MaskFilter filter;
    Render::RenderObject render;
    Image disc;
    const std::vector<Pixel> pixels = distinctPixels(kWidth, kHeight);
};

TEST_F(MaskFilterTest, ThePictureIsMultipliedByThePlacedMasksLuminance) {
    struct Case {
        float x, y, degrees, size, aspect;
        bool fit, invert;
        Placement at;
    };
    // サイズ 32 scales the 16 × 12 mask by 2.
    const Case cases[] = {
        {0, 0, 0, 32, 0, false, false, {0, 0, 0, 32, 24}},
        {5, -3, 0, 32, 0, false, false, {5, -3, 0, 32, 24}},
        {0, 0, 30, 32, 0, false, false, {0, 0, 30, 32, 24}},
        {2, 1, -75, 20, 0, false, true, {2, 1, -75, 20, 15}},
        {0, 0, 0, 32, 50, false, false, {0, 0, 0, 16, 24}},
        {0, 0, 0, 32, -50, false, false, {0, 0, 0, 32, 12}},
        {3, 0, 0, 32, 100, true, false, {3, 0, 0, kWidth, kHeight}},
        {0, 0, 10, 7, -30, true, true, {0, 0, 10, kWidth, kHeight}},
    };
    // The last member of a case is the placement the values should lead to. Size sets the drawn
    // width before the aspect: 20 on a 16 × 12 mask scales by 1.25 to 20 × 15. A positive aspect
    // narrows the width, so 50 turns 32 × 24 into 16 × 24; a negative one lowers the height, so
    // -50 gives 32 × 12. Fitting takes the object's 40 × 30 and ignores size and aspect, but shift
    // and turn still apply.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "x " << c.x << " angle " << c.degrees << " size " << c.size << " aspect " << c.aspect
                     << " fit " << c.fit << " invert " << c.invert);
        filter.x.storeValue(c.x, 0);
        filter.y.storeValue(c.y, 0);
        filter.angle.storeValue(c.degrees, 0);
        filter.size.storeValue(c.size, 0);
        filter.aspect.storeValue(c.aspect, 0);
        filter.fitSize.value = c.fit;
        Placement at = c.at;
        at.invert = c.invert;
        filter.invert.value = c.invert;
        expectPictures(run(pixels), maskedReference(pixels, disc, at), kWidth, 6e-3f);
    }
}

// The blur grows the mask by its reach, the scale stays that of the fetched mask.
TEST_F(MaskFilterTest, ABlurredMaskKeepsItsScale) {
    filter.size.storeValue(32, 0);
    filter.blur.storeValue(3, 0);
    // A blur of 3 adds 3 texels on each side, 16 × 12 becoming 22 × 18. The scale remains 32 / 16
    // = 2, so the drawn mask is 44 × 36; taking it from the grown width would give 32 / 22.
    const Image blurred = BlurReference::blurPass(disc, 3, 0, 0);
    expectPictures(run(pixels), maskedReference(pixels, blurred, {0, 0, 0, 44, 36}), kWidth, 8e-3f);
}

TEST_F(MaskFilterTest, AnEmptyMaskClearsOrKeepsAndAMissingOneKeeps) {
    struct Case {
        float size, aspect;
        bool fit, invert, missing, cleared;
    };
    // Size 0 and an aspect of 100 or -100 each leave the mask without area. Such a mask covers
    // nothing, so the object is cleared, or kept when inverted. A file that cannot be found is a
    // different case: there is no mask at all, and the object stays even without inversion.
    const Case cases[] = {
        {0, 0, false, false, false, true},     {0, 0, false, true, false, false},
        {30, 100, false, false, false, true},  {30, -100, false, false, false, true},
        {30, -100, false, true, false, false}, {30, 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "size " << c.size << " aspect " << c.aspect << " invert " << c.invert);
        filter.size.storeValue(c.size, 0);
        filter.aspect.storeValue(c.aspect, 0);
        filter.fitSize.value = c.fit;
        filter.invert.value = c.invert;
        filter.mask.path = c.missing ? u"/gone.png" : u"/disc.png";
        const auto out = run(pixels);
        if (c.cleared)
            expectPictures(out, std::vector<Pixel>(pixels.size(), {0, 0, 0, 0}), kWidth);
        else
            expectPictures(out, pixels, kWidth);
    }
}

// A red mask keeps 29.9 % of the object; an image stored under a name serves as a mask too. Fitted to
// the object, the mask fades into the sampler's transparent border over its outer half texels.
TEST_F(MaskFilterTest, ColouredMasksUseTheirLuminance) {
    filter.fitSize.value = true;
    const auto opaque = std::vector<Pixel>(size_t(kWidth) * kHeight, {1, 1, 1, 1});
    const Image red(4, 4, std::vector<Pixel>(16, {1, 0, 0, 1}));
    const auto expected = maskedReference(opaque, red, {0, 0, 0, kWidth, kHeight});
    // Tests the reference itself first. Pixel (20, 15) samples between inner texels, far from the
    // border, so it must hold exactly the red weight.
    MediaGpu::expectPixel(expected[15 * kWidth + 20], {0.299f, 0.299f, 0.299f, 0.299f});
    filter.mask.setFilePath(u"/red.png");
    expectPictures(run(opaque), expected, kWidth);
    Render::ResourceCache named(-1);
    named.put("赤", MediaGpu::filled(4, 4, {1, 0, 0, 1}), 16);
    render.cache = &named;
    // The asterisk marks a name in the render object's cache instead of a file. The second name
    // below was not stored, and like a missing file it leaves the picture unchanged.
    filter.mask.setFilePath(u"*赤");
    expectPictures(run(opaque), expected, kWidth);
    filter.mask.setFilePath(u"*青");
    expectPictures(run(pixels), pixels, kWidth);
}

// Figure masks come from the figure list: white on transparent at サイズ square.
class FigureMaskTest : public MaskFilterTest {
protected:
    // The folder names are set before the settings service and the resource holder are made;
    // TearDown releases these two in reverse order and then the base fixture's services.
    void SetUp() override {
        MaskFilterTest::SetUp();
        folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settingService = std::make_unique<Setting::SettingService>();
        holder = std::make_unique<Resource::ResourceHolder>();
    }
    void TearDown() override {
        holder.reset();
        settingService.reset();
        MaskFilterTest::TearDown();
    }

    Media::Direct2DService direct2d;
    std::unique_ptr<Setting::SettingService> settingService;
    std::unique_ptr<Resource::ResourceHolder> holder;
};

TEST_F(FigureMaskTest, TheDefaultCircleKeepsItsDiscOrCutsItOut) {
    // A filter of its own, because the fixture's filter already has a file as its mask.
    MaskFilter defaults;
    defaults.createCommonResource();
    defaults.size.storeValue(24, 0);
    defaults.mask.figure = 1; // the circle, the default where the figure names are offered
    const auto opaque = std::vector<Pixel>(size_t(kWidth) * kHeight, {1, 1, 1, 1});
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        defaults.invert.value = invert;
        auto out = MediaGpu::read(*defaults.filterVideo(render, objectPicture(kWidth, kHeight, opaque)));
        auto alpha = [&](int32_t x, int32_t y) { return out[size_t(y) * kWidth + size_t(x)].a; };
        const float inside = invert ? 0 : 1;
        // Size 24 gives a disc of radius 12 around (20, 15). Pixel (9, 4) lies 10.5 pixels off on
        // both axes: inside the 24 × 24 square but 14.8 from the centre, so it tells a disc from a
        // plain square. The samples stay clear of the soft rim, which allows exact comparison.
        EXPECT_EQ(alpha(20, 15), inside);
        EXPECT_EQ(alpha(10, 15), inside); // 9.5 pixels from the centre
        EXPECT_EQ(alpha(20, 5), inside);
        EXPECT_EQ(alpha(5, 15), 1 - inside);
        EXPECT_EQ(alpha(9, 4), 1 - inside); // a corner of the square, outside the disc
        EXPECT_EQ(alpha(0, 0), 1 - inside);
    }
    // A figure past the list gives no mask.
    defaults.mask.figure = 1000;
    expectPictures(MediaGpu::read(*defaults.filterVideo(render, objectPicture(kWidth, kHeight, pixels))),
                   pixels, kWidth);
}

// Compares names and offsets in the compiled shader with the C++ block that is copied into its
// buffer; a member moved on one side alone would silently feed wrong values.
TEST(MaskConstants, BlockMatchesTheProgram) {
    const auto reflection =
        Media::ShaderCompile::getShaderReflection(Shader::builtinShader("maskByLuminance"));
    ASSERT_EQ(reflection.constantBuffers.size(), 1u);
    const auto& block = reflection.constantBuffers[0];
    const std::vector<std::pair<std::string, uint32_t>> fields{
        {"offset", 0}, {"inverseMaskSize", 8}, {"angleS", 16}, {"angleC", 20}};
    ASSERT_EQ(block.members.size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(block.members[i].name, fields[i].first);
        EXPECT_EQ(block.members[i].offset, fields[i].second);
    }
    // The last member ends at byte 24, and constant buffers are sized in steps of 16 bytes, hence
    // 32.
    EXPECT_EQ(sizeof(MaskBlock), 32u);
    EXPECT_EQ(offsetof(MaskBlock, inverseMaskSize), 8u);
    EXPECT_EQ(offsetof(MaskBlock, angleC), 20u);
}

} // namespace FilterTest
