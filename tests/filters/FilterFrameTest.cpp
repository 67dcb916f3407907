/*
 * Checks the shared drawing helpers of the filters and how the registry deals with filter classes.
 * The drawing tests make pictures with makePicture, run one of the frame programs through
 * drawWithBlock and compare the pixels read back with values worked out here. The registry tests
 * build a service from a short list of classes, in one case including a class whose resource
 * throws, and look at what can be found afterwards.
 */
#include "filters/FilterFrame.h"

#include "../effect/RegistryFixture.h"
#include "FilterPictures.h"
#include "core/Text.h"
#include "effect/EffectService.h"
#include "filters/StandardTransforms.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace FilterTest {

using namespace Effect;

class FilterFrameTest : public MediaGpu::Test {};

TEST_F(FilterFrameTest, PicturesAreCutTo16384ASide) {
    struct Case {
        uint32_t width, height, expectedWidth, expectedHeight;
    } cases[] = {{20000, 100, 16384, 100}, {100, 20000, 100, 16384}, {16384, 2, 16384, 2}, {3, 1, 3, 1}};
    // The limit holds for each side alone: 20000 x 100 becomes 16384 x 100, without scaling the
    // other side to match.
    for (const Case& c : cases) {
        const Media::RenderBufferPtr picture = makePicture(c.width, c.height);
        EXPECT_EQ(picture->width, c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(picture->height, c.expectedHeight) << c.width << " x " << c.height;
        EXPECT_EQ(picture->format, MediaGpu::service().pixelFormat);
    }
}

// Each named state drawn with a solid source over a known target, against its equations.
TEST_F(FilterFrameTest, NamedBlendStatesFollowTheirEquations) {
    // Both colours are premultiplied. In the equations below 0.4 and 0.6 are the source's alpha
    // and one minus it, and a 0.5 multiplied onto a source value is the target's alpha. Over gives
    // red 0.2 + 0.5 × 0.6 = 0.5.
    const Pixel src{0.2f, 0.1f, 0.3f, 0.4f};
    const Pixel dst{0.5f, 0.25f, 0.125f, 0.5f};
    struct Case {
        FilterBlend blend;
        Pixel expected;
    } cases[] = {
        {FilterBlend::Over,
         {0.2f + 0.5f * 0.6f, 0.1f + 0.25f * 0.6f, 0.3f + 0.125f * 0.6f, 0.4f + 0.5f * 0.6f}},
        {FilterBlend::PaintInside,
         {0.2f * 0.5f + 0.5f * 0.6f, 0.1f * 0.5f + 0.25f * 0.6f, 0.3f * 0.5f + 0.125f * 0.6f, 0.5f}},
        {FilterBlend::Replace, src},
        {FilterBlend::MaskByAlpha, {0.5f * 0.4f, 0.25f * 0.4f, 0.125f * 0.4f, 0.5f * 0.4f}},
        {FilterBlend::InverseMask, {0.5f * 0.6f, 0.25f * 0.6f, 0.125f * 0.6f, 0.5f * 0.6f}},
        {FilterBlend::AddLight, {0.7f, 0.35f, 0.425f, 0.4f + 0.5f * 0.6f}},
        {FilterBlend::AddPicture, {0.7f, 0.35f, 0.425f, 0.4f * 0.5f + 0.5f}},
        {FilterBlend::Tint, {0.2f * 0.5f, 0.1f * 0.5f, 0.3f * 0.5f, 0.4f * 0.5f}},
        {FilterBlend::MultiplyColor, {0.5f * 0.4f, 0.25f * 0.4f, 0.125f * 0.4f, 0.5f}},
        {FilterBlend::AddLightInside, {0.2f * 0.5f + 0.5f, 0.1f * 0.5f + 0.25f, 0.3f * 0.5f + 0.125f, 0.5f}},
    };
    Media::PixelShader& solid = framePrograms().solidColor;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.blend));
        // A new target for each case, as the blend changes the pixels it is tested against.
        Media::RenderBufferPtr target = makePicture(2, 2);
        // The first draw, with the default blend, only lays down the known target; the second is
        // the one under test.
        drawWithBlock(solid, *target, {}, ColorBlock{{dst.r, dst.g, dst.b, dst.a}});
        drawWithBlock(solid, *target, {}, ColorBlock{{src.r, src.g, src.b, src.a}}, c.blend);
        for (const Pixel& p : MediaGpu::read(*target))
            MediaGpu::expectPixel(p, c.expected);
    }
}

// Draws with the offset copies through the shared block: transparent outside, or the nearest edge pixel.
TEST_F(FilterFrameTest, OffsetCopiesReadTheSharedBlock) {
    const std::vector<Pixel> pixels = distinctPixels(3, 2);
    const Media::RenderBufferPtr source = objectPicture(3, 2, pixels);
    const FramePrograms programs = framePrograms();
    for (const bool clamped : {false, true}) {
        // One column wider than the source, so at offset -1 its columns 1 to 3 read source columns
        // 0 to 2 and column 0 falls outside.
        Media::RenderBufferPtr target = makePicture(4, 2);
        drawWithBlock(clamped ? programs.clampedOffsetCopy : programs.offsetCopy, *target, {source.get()},
                      OffsetBlock{{-1, 1}});
        std::vector<Pixel> expected;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Target (1, 0) reads source (0, 1), while all of target row 1 asks for source row
                // 2, which does not exist. sy starts at 1, so only its upper end needs the check.
                int sx = x - 1, sy = y + 1;
                const bool inside = sx >= 0 && sx < 3 && sy < 2;
                if (!inside && !clamped) {
                    expected.push_back({0, 0, 0, 0});
                    continue;
                }
                sx = std::clamp(sx, 0, 2);
                sy = std::clamp(sy, 0, 1);
                expected.push_back(pixels[size_t(sy) * 3 + size_t(sx)]);
            }
        }
        SCOPED_TRACE(clamped ? "clamped" : "transparent outside");
        expectPictures(MediaGpu::read(*target), expected, 4);
    }
}

// A class whose program is missing from the program.
struct MissingProgram {
    // loadProgram throws for the unknown name, so constructing this struct fails, and with it the
    // resource of BrokenFilter.
    MissingProgram() { loadProgram(program, "noSuchProgram"); }
    Media::PixelShader program;
};

class BrokenFilter : public FilterWithResource<BrokenFilter, MissingProgram> {
public:
    ZELTO_EFFECT_HEAD(u"壊れた効果", 0x103, 1, u"加工")
};

class FilterRegistryTest : public TestSupport::RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        MediaGpu::shared();
    }
};

TEST_F(FilterRegistryTest, AClassWhoseResourceFailsIsLeftOut) {
    // Caught from a direct construction first, so the reported message can be compared in full,
    // with the cause after the blank line.
    const std::string missing = TestSupport::thrownText([] { MissingProgram program; });
    EffectService service([](EffectService& registry) {
        registry.registerEffect<BrokenFilter>();
        registry.registerEffect<BasicInvert>();
    });
    // The failure is reported once and does not stop the constructor: BasicInvert, registered
    // after it, is still in the menu below.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(System::toUtf8String(errors[0]),
              "Failed to register effect. [FilterTest::BrokenFilter]\n\n" + missing);
    EXPECT_FALSE(service.createEffect(u"壊れた効果"));
    std::vector<std::u16string> menu;
    for (const EffectMenuDefine* entry : service.getEffectMenuList(3, 0, 0))
        menu.push_back(entry->getKey());
    EXPECT_THAT(menu, testing::ElementsAre(u"反転"));
}

TEST_F(FilterRegistryTest, DefaultEffectIsTheRegisteredPrototype) {
    EffectService service([](EffectService& registry) { registry.registerEffect<BasicInvert>(); });
    // Compared by address: the default effect is the prototype itself, not a clone of it.
    EXPECT_EQ(&service.getDefaultEffect<BasicInvert>(u"反転"), service.findEffect(u"反転").prototype().get());
    const std::string text =
        TestSupport::thrownText([&] { service.getDefaultEffect<BasicInvert>(u"ぼかし"); });
    EXPECT_THAT(text, testing::HasSubstr("default effect not found"));
    EXPECT_THAT(text, testing::HasSubstr("Effect::BasicInvert"));
    // Another class under a registered name is missing all the same.
    EXPECT_THAT(TestSupport::thrownText([&] { service.getDefaultEffect<BasicMove>(u"反転"); }),
                testing::HasSubstr("default effect not found"));
}

} // namespace FilterTest
