/*
 * Renders small pictures through the edge and sharpen filters and compares the result with the
 * same formula worked out on the CPU. steps() makes the source picture, and edges() and
 * sharpened() make the expected ones from the settings the filter is given. Edge extraction is
 * checked first by direct calls, then through filterVideo with the filter's items set.
 * EdgeChecksTest draws nothing: it sends change events and looks at the two check items. Drawing
 * fixtures create the filter's common resource in SetUp, before a test draws.
 */
#include "filters/EdgeFilters.h"

#include "../effect/RegistryFixture.h"
#include "../timeline/TimelineFixture.h"
#include "BlurReference.h"
#include "ConstantLayout.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using BlurReference::download;
using BlurReference::expectClose;
using BlurReference::half;
using BlurReference::Image;
using BlurReference::upload;
using BlurReference::operator+;
using BlurReference::operator*;
using Effect::EdgeFilter;
using Effect::ShapeFilter;
using MediaGpu::Pixel;

// Colour steps, a soft alpha ramp and a transparent margin on the left.
Image steps(int32_t w, int32_t h) {
    Image image(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Columns 0 to 2 are empty. In the others alpha starts at 0.4 in row 0 and reaches 1
            // at row 6, so soft and opaque rows both occur.
            const float a = x < 3 ? 0.0f : std::min(1.0f, 0.4f + 0.1f * float(y));
            const float r = (x / 4) % 2 ? 0.9f : 0.2f, g = float(y) / float(h), b = x > w / 2 ? 0.7f : 0.1f;
            // Colour is stored multiplied by alpha, so a change of alpha also shows as a change of
            // colour.
            image(x, y) = half({a * r, a * g, a * b, a});
        }
    return image;
}

// The 3 × 3 gradient strength of the mode's channels, neighbours clamped, over the threshold.
Image edges(const Image& in, EdgeFilter::Mode mode, Pixel color, float limit, float ratio) {
    using Channel = std::function<float(const Pixel&)>;
    const Channel luma = [](const Pixel& p) { return 0.299f * p.r + 0.587f * p.g + 0.114f * p.b; };
    // The weights of this channel and of the next add up to 0, so a grey pixel gives 0 in both and
    // only luma responds to it.
    const Channel cb = [](const Pixel& p) { return -0.169f * p.r - 0.331f * p.g + 0.5f * p.b; };
    const Channel cr = [](const Pixel& p) { return 0.5f * p.r - 0.419f * p.g - 0.081f * p.b; };
    const Channel alpha = [](const Pixel& p) { return p.a; };
    std::vector<Channel> channels;
    if (mode == EdgeFilter::Color)
        channels = {luma, cb, cr};
    else
        channels = {mode == EdgeFilter::Luminance ? luma : alpha};
    Image out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            float g = 0;
            for (const Channel& f : channels) {
                // Neighbours past the border repeat the border pixel, so the picture's rim is not
                // an edge in itself.
                auto at = [&](int32_t dx, int32_t dy) { return f(in.clamped(x + dx, y + dy)); };
                // All three rows weigh the same: a vertical step from 0 to 1 gives gx = 3 and gy =
                // 0, hence a strength of 3 before the limit.
                const float gx = at(1, -1) + at(1, 0) + at(1, 1) - at(-1, -1) - at(-1, 0) - at(-1, 1);
                const float gy = at(-1, 1) + at(0, 1) + at(1, 1) - at(-1, -1) - at(0, -1) - at(1, -1);
                // Lengths are added per channel, so opposite changes in two channels cannot cancel
                // out.
                g += std::hypot(gx, gy);
            }
            // The limit is taken off before the ratio multiplies: limit 0.5 and ratio 10 give 0 up
            // to a strength of 0.5 and full colour from 0.6. The source's alpha scales all four
            // channels, so an empty pixel stays empty even right beside an edge.
            out(x, y) = half(color * (in.at(x, y).a * std::clamp((g - limit) * ratio, 0.0f, 1.0f)));
        }
    return out;
}

class EdgeTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        edge.createCommonResource();
    }
    EdgeFilter edge;
};

TEST_F(EdgeTest, EachModeDrawsItsGradientInTheColour) {
    struct Case {
        EdgeFilter::Mode mode;
        float limit, ratio;
    };
    const Case cases[] = {
        {EdgeFilter::Luminance, 0, 1},    {EdgeFilter::Color, 0, 1},        {EdgeFilter::Alpha, 0, 1},
        {EdgeFilter::Luminance, 0.3f, 4}, {EdgeFilter::Color, -0.2f, 0.5f}, {EdgeFilter::Alpha, 0.5f, 10},
        {EdgeFilter::Luminance, -1, 1}, // every opaque pixel full
    };
    const Image source = steps(20, 12);
    const Pixel color{1, 0.5f, 0.25f, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " limit " << c.limit << " ratio " << c.ratio);
        auto out =
            edge.extract(upload(source), c.mode, {color.r, color.g, color.b, color.a}, c.limit, c.ratio);
        expectClose(download(*out), edges(source, c.mode, color, c.limit, c.ratio), 4e-3f);
    }
}

TEST_F(EdgeTest, PlainPicturesHaveNoEdgesAndBlackShowsOnlyInTransparency) {
    const Image plain(8, 6, std::vector<Pixel>(48, Pixel{0.3f, 0.6f, 0.1f, 1}));
    Image black(8, 6);
    for (int32_t y = 2; y < 4; ++y)
        for (int32_t x = 2; x < 6; ++x)
            black(x, y) = {0, 0, 0, 1};
    for (auto mode : {EdgeFilter::Color, EdgeFilter::Luminance, EdgeFilter::Alpha}) {
        SCOPED_TRACE(mode);
        expectClose(download(*edge.extract(upload(plain), mode, {1, 1, 1, 1}, 0, 1)), Image(8, 6), 0);
        const Image out = download(*edge.extract(upload(black), mode, {1, 1, 1, 1}, 0, 1));
        // Pixel (2, 2) is the block's corner. Its alpha gradient is 2 each way, about 2.83 in
        // length, and is clamped to 1. Premultiplied black equals the empty surroundings in r, g
        // and b, so the colour modes see nothing.
        EXPECT_EQ(out.at(2, 2).a, mode == EdgeFilter::Alpha ? 1.0f : 0.0f);
    }
}

TEST_F(EdgeTest, FilterReadsTheChecksAndValues) {
    struct Case {
        bool luminance, alpha;
        EdgeFilter::Mode mode;
    };
    const Image source = steps(16, 10);
    // With both checks on luminance wins, and with neither the colour mode is used.
    for (const auto& c : {Case{true, false, EdgeFilter::Luminance}, Case{false, true, EdgeFilter::Alpha},
                          Case{false, false, EdgeFilter::Color}, Case{true, true, EdgeFilter::Luminance}}) {
        SCOPED_TRACE(testing::Message() << c.luminance << c.alpha);
        edge.luminanceEdge.value = c.luminance;
        edge.alphaEdge.value = c.alpha;
        // Both values are percentages: 250 becomes the ratio 2.5 and 10 the limit 0.1 in the
        // expected picture.
        edge.strength.storeValue(250, 0);
        edge.threshold.storeValue(10, 0);
        // Only red is changed, so the expected {0, 1, 1, 1} also relies on green and blue being
        // full by default.
        edge.color.red = 0;
        Render::RenderObject render;
        auto out = edge.filterVideo(render, upload(source));
        expectClose(download(*out), edges(source, c.mode, {0, 1, 1, 1}, 0.1f, 2.5f), 4e-3f);
    }
}

class EdgeChecksTest : public TestSupport::TimelineFixture {};

TEST_F(EdgeChecksTest, TheTwoChecksNeverStayOnTogether) {
    struct Case {
        const char* name;
        bool changedIsLuminance;
        bool luminance, alpha; // after the change
        bool luminanceAfter, alphaAfter;
        // True only where the filter itself clears the other check; a change that leaves it alone
        // asks for no refresh.
        bool refresh;
    };
    const Case cases[] = {
        {"transparency on over luminance", false, true, true, false, true, true},
        {"luminance on over transparency", true, true, true, true, false, true},
        {"luminance off", true, false, false, false, false, false},
        {"transparency on alone", false, false, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeFilter filter;
        // The items already hold the new state when the event arrives, so both can be on here; the
        // changed one wins and the other is cleared.
        filter.luminanceEdge.value = c.luminance;
        filter.alphaEdge.value = c.alpha;
        Edit::UpdateSection scope = edit->beginUpdate();
        Effect::EffectEventRecord record;
        record.kind = Effect::EffectEventRecord::kItemChanged;
        record.scope = &scope;
        record.item = c.changedIsLuminance ? static_cast<Effect::EffectItem*>(&filter.luminanceEdge)
                                           : static_cast<Effect::EffectItem*>(&filter.alphaEdge);
        EXPECT_TRUE(filter.handleEvent(record));
        EXPECT_EQ(filter.luminanceEdge.value, c.luminanceAfter);
        EXPECT_EQ(filter.alphaEdge.value, c.alphaAfter);
        EXPECT_EQ(scope.refreshSetting, c.refresh);
        EXPECT_EQ(scope.refreshColorSetting, c.refresh);
        scope.end();
    }
    EdgeFilter filter;
    Effect::EffectEventRecord other;
    // No item or scope is set on this record, so the filter has to turn it down by its kind before
    // using either.
    other.kind = Effect::EffectEventRecord::kFileSet;
    EXPECT_FALSE(filter.handleEvent(other));
}

// The registry's blur, which sharpen borrows.
class SharpenTest : public TestSupport::RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        MediaGpu::shared();
        sharpen.createCommonResource();
    }
    // Declared before sharpen, so the registry with the blur is built first and destroyed last.
    Effect::EffectService service{
        [](Effect::EffectService& registry) { registry.registerEffect<Effect::BokashiFilter>(); }};
    ShapeFilter sharpen;
};

Image sharpened(const Image& in, int32_t range, float level) {
    const Image blurred = BlurReference::blurPass(in, range, 0, 2);
    Image out(in.width, in.height);
    for (size_t i = 0; i < in.pixels.size(); ++i) {
        const Pixel c = in.pixels[i], b = blurred.pixels[i];
        // Moves the value away from the blurred one: 0.5 over a blur of 0.4 at level 8 goes to 1.3
        // and is cut to the pixel's alpha. Without the cut the result would not be valid
        // premultiplied colour.
        auto push = [&](float v, float w) { return std::clamp(v + (v - w) * level, 0.0f, c.a); };
        out.pixels[i] = half({push(c.r, b.r), push(c.g, b.g), push(c.b, b.b), c.a});
    }
    return out;
}

TEST_F(SharpenTest, PushesAwayFromTheBlurWithinTheAlpha) {
    struct Case {
        double strength, range;
    };
    const Image source = steps(20, 12);
    // Strength is a percentage, so 800 is level 8, and the range is rounded to a whole number with
    // halves going up: 4.5 blurs like 5.
    for (const auto& c : {Case{50, 5}, Case{800, 2}, Case{120, 1}, Case{300, 4.5}}) {
        SCOPED_TRACE(testing::Message() << "strength " << c.strength << " range " << c.range);
        sharpen.strength.storeValue(c.strength, 0);
        sharpen.range.storeValue(c.range, 0);
        Render::RenderObject render;
        const Image out = download(*sharpen.filterVideo(render, upload(source)));
        expectClose(out, sharpened(source, int32_t(std::lround(c.range)), float(c.strength) * 0.01f),
                    // The level multiplies the blur's half-float rounding.
                    2e-3f * (1 + float(c.strength) * 0.01f));
        // Checked apart from the comparison, whose tolerance reaches 0.018 at strength 800 and
        // would let a colour slightly above its alpha pass.
        for (const Pixel& p : out.pixels)
            ASSERT_TRUE(p.r >= 0 && p.g >= 0 && p.b >= 0 && p.r <= p.a && p.g <= p.a && p.b <= p.a);
    }
}

TEST_F(SharpenTest, RangeOrStrengthZeroKeepsThePicture) {
    Render::RenderObject render;
    for (const auto& [strength, range] : {std::pair{0.0, 5.0}, std::pair{50.0, 0.0}}) {
        sharpen.strength.storeValue(strength, 0);
        sharpen.range.storeValue(range, 0);
        auto input = upload(steps(8, 6));
        // Kept before the move so that the result can be recognised as the very same buffer, not
        // an equal copy.
        auto* const given = input.get();
        EXPECT_EQ(sharpen.filterVideo(render, std::move(input)).get(), given);
    }
}

TEST(EdgeConstants, BlocksMatchThePrograms) {
    using Effect::EdgeBlock;
    for (const char* program : {"edgeColor", "edgeLuminance", "edgeAlpha"})
        FilterTest::expectConstantLayout(program, sizeof(EdgeBlock),
                                         {{"color", offsetof(EdgeBlock, color)},
                                          {"limit", offsetof(EdgeBlock, limit)},
                                          {"ratio", offsetof(EdgeBlock, ratio)}});
    FilterTest::expectConstantLayout("sharpen", sizeof(Effect::SharpenBlock),
                                     {{"level", offsetof(Effect::SharpenBlock, level)}});
    EXPECT_EQ(sizeof(EdgeBlock), 32u);
}

} // namespace
