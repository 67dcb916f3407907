/*
 * Checks the chroma, colour and luminance keys that run on the GPU against the same keys computed
 * pixel by pixel on the processor. The chroma key works in two steps, a key map and then its use
 * on the picture; the tests compare both, so a failure shows which step is off. The colour key
 * builds a mask of 0 and 1 and narrows it by the border, while the luminance key turns luma
 * straight into a factor. In all three, that factor scales colour and alpha together. Further
 * tests cover the filters' items and the layout of their constant blocks.
 */
#include "filters/ColorKeys.h"

#include "ColorReference.h"
#include "ConstantLayout.h"
#include "render/RenderObject.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ColorReference;
using BlurReference::half;
using BlurReference::operator*;

// Applies the key map to the picture. Its a is the weight that remains of the pixel, r the value
// both corrections work with, and g and b the Cb and Cr that the colour correction starts from.
Image chromaKey(const Image& in, const Effect::ChromaKeySettings& s) {
    const Image map = chromaKeyMap(in, s);
    const YCbCr key = toYCbCr(s.color[0], s.color[1], s.color[2]);
    Image out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width; ++x) {
            const Pixel k = map.at(x, y), c = in.at(x, y);
            // A pixel the map has removed stays transparent, even when its neighbours are kept.
            if (k.a < 0.001f)
                continue;
            float w = s.border < 1 ? k.a : eroded(map, x, y, k.a, s.border);
            // Without transparency correction the inner maximum is at least 1 and the outer
            // minimum makes it exactly 1, so w does not change. With the correction, an r of 0.4
            // multiplies w by 0.4.
            w *= std::min(std::max(k.r, s.alphaCorrection ? 0.0f : 1.0f), 1.0f);
            const float corr = s.colorCorrection ? k.r : 0;
            // Without correction, or with r at 1 or above, the pixel keeps its own colour. The
            // lower bound also keeps corr from being a divisor near 0 below.
            if (corr < 0.001f || corr >= 1) {
                out(x, y) = half(c * w);
                continue;
            }
            const float luma = toYCbCr(c.r / c.a, c.g / c.a, c.b / c.a).y;
            // Pushes Cb and Cr away from the key's by 1 / corr: at corr 0.5 their distance from
            // the key doubles. Luma stays the pixel's own, and the clamp holds the result within
            // the range of Cb and Cr.
            const float u = std::clamp((k.g - key.cb) / corr + key.cb, -0.5f, 0.5f);
            const float v = std::clamp((k.b - key.cr) / corr + key.cr, -0.5f, 0.5f);
            const auto rgb = fromYCbCr({luma, u, v});
            out(x, y) = half(Pixel{rgb[0] * c.a, rgb[1] * c.a, rgb[2] * c.a, c.a} * w);
        }
    }
    return out;
}

// A pixel is cut when its Y, Cb and Cr all lie within their ranges of the key, which is a box in
// YCbCr. The ranges are in units of 1/4096, so 400 means a distance of about 0.098.
Image colorKeyed(const Image& in, const std::array<float, 3>& color, float luminanceRange, float chromaRange,
                 int32_t border) {
    const YCbCr key = toYCbCr(color[0], color[1], color[2]);
    Image mask(in.width, in.height);
    for (size_t i = 0; i < in.pixels.size(); ++i) {
        const Pixel c = in.pixels[i];
        if (c.a < 0.001f)
            continue;
        const YCbCr v = toYCbCr(c.r / c.a, c.g / c.a, c.b / c.a);
        // One component outside is enough to keep the pixel. As the comparison includes equality,
        // a range of 0 puts each pixel outside.
        const bool outside = std::fabs(v.y - key.y) >= luminanceRange / 4096 ||
                             std::fabs(v.cb - key.cb) >= chromaRange / 4096 ||
                             std::fabs(v.cr - key.cr) >= chromaRange / 4096;
        mask.pixels[i].a = outside ? 1 : 0;
    }
    Image out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            const float m = mask.at(x, y).a;
            // A pixel that is cut already skips the erosion, so the border can only take away from
            // kept pixels and does not bring cut ones back.
            const float kept = border < 1 || m < 0.001f ? m : eroded(mask, x, y, m, border);
            out(x, y) = half(in.at(x, y) * kept);
        }
    return out;
}

// With D3D's division: ±infinity for x / 0, and NaN, which saturate turns to 0, for 0 / 0.
Image luminanceKey(const Image& in, int32_t mode, float reference, float range) {
    // Reference and range are in units of 1/4096: 2048 and 512 mean luma 0.5 and 0.125.
    const float offset = reference / 4096, r = range / 4096;
    Image out(in.width, in.height);
    for (size_t i = 0; i < in.pixels.size(); ++i) {
        const Pixel c = in.pixels[i];
        if (c.a < 0.001f) {
            out.pixels[i] = c;
            continue;
        }
        const float luma = toYCbCr(c.r / c.a, c.g / c.a, c.b / c.a).y;
        const float q = (luma - offset) / r;
        // A mode outside the switch keeps 0, which clears the pixels that reach this point.
        float f = 0;
        switch (mode) {
        case 0:
            // Keeps the bright part: 1 from the reference upwards, falling to 0 one range below
            // it. Mode 1 is the mirror image and keeps the dark part.
            f = q + 1;
            break;
        case 1:
            f = (offset - luma) / r + 1;
            break;
        case 2:
            // Full at the reference itself and 0 one range away on either side; mode 4 is the
            // reverse.
            f = 1 - std::fabs(q);
            break;
        case 3:
            // The hard form of mode 2, with the edge included. At range 0 the quotient is infinite
            // or NaN, and both fail the comparison, so nothing is kept.
            f = 1 - std::fabs(q) >= 0 ? 1 : 0;
            break;
        case 4:
            f = std::fabs(q);
            break;
        case 5:
            f = std::fabs(q) >= 1 ? 1 : 0;
            break;
        }
        out.pixels[i] = half(c * saturate(f));
    }
    return out;
}

// The filters are members shared by the steps of a test, so items changed through one stay changed
// until that test ends.
class ColorKeysTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        chroma.createCommonResource();
        colorKey.createCommonResource();
        luminance.createCommonResource();
    }

    Effect::ChromaKeyFilter chroma;
    Effect::ColorKeyFilter colorKey;
    Effect::LuminanceKeyFilter luminance;
};

TEST_F(ColorKeysTest, ChromaKeyFollowsTheKeyMap) {
    const Image source = hueChart(40, 24);
    struct Case {
        const char* name;
        Effect::ChromaKeySettings settings;
    };
    const Case cases[] = {
        {"green, defaults", {{0, 1, 0}, 16, 96, 1, false, false}},
        {"no neighbourhood", {{0, 1, 0}, 16, 96, 0, false, false}},
        {"border 3, colour correction", {{0.2f, 0.8f, 0.3f}, 30, 128, 3, true, false}},
        {"transparency correction", {{0, 0, 1}, 24, 200, 0, false, true}},
        {"both corrections, border 8", {{1, 0.2f, 0.1f}, 40, 160, 8, true, true}},
        {"hue across the half turn", {{1, 1, 0.1f}, 20, 256, 1, true, false}},
        {"grey key", {{0.5f, 0.5f, 0.5f}, 16, 96, 1, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is made from a reference to the picture, while key takes over the pointer, so
        // each call gets its own upload.
        auto map = chroma.makeKeyMap(*upload(source), c.settings);
        expectRelativelyClose(download(*map), chromaKeyMap(source, c.settings), 2e-3f);
        expectRelativelyClose(download(*chroma.key(upload(source), c.settings)),
                              chromaKey(source, c.settings), 3e-3f);
    }
}

TEST_F(ColorKeysTest, PixelsOfTheKeyColourVanish) {
    const Pixel green{0.1f, 0.7f, 0.2f, 1};
    // The picture passes through half just as results do, while the key below is given in full
    // precision; the ranges have to absorb the difference.
    const Image plain(12, 8, std::vector<Pixel>(96, half(green)));
    // The neighbours of each pixel are cut as well, so no border width may bring anything back.
    // The expected pixels are 0 in colour too, not just in alpha.
    for (int32_t border : {0, 1, 8}) {
        SCOPED_TRACE(border);
        auto out = download(*chroma.key(upload(plain), {{0.1f, 0.7f, 0.2f}, 16, 96, border, true, true}));
        for (const Pixel& p : out.pixels)
            MediaGpu::expectPixel(p, {0, 0, 0, 0});
    }
}

TEST_F(ColorKeysTest, ColorKeyCutsABoxAroundTheKey) {
    const Image source = hueChart(40, 24);
    struct Case {
        std::array<float, 3> color;
        float luminanceRange, chromaRange;
        int32_t border;
    };
    const Case cases[] = {
        {{1, 0, 0}, 400, 400, 1},
        {{1, 0, 0}, 400, 400, 0},
        {{0.5f, 0.5f, 0.5f}, 1200, 300, 2},
        {{0, 0.6f, 0.9f}, 4096, 900, 5},
        {{0.2f, 0.9f, 0.4f}, 1500, 1200, 80}, // a window wider than the picture {{0.5f, 0.5f, 0.5f}, 0, 4096,
                                              // 0}, // luminance range 0 keys nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.luminanceRange << " / " << c.chromaRange << " border " << c.border);
        auto out = colorKey.key(upload(source), c.color, c.luminanceRange, c.chromaRange, c.border);
        expectRelativelyClose(download(*out),
                              colorKeyed(source, c.color, c.luminanceRange, c.chromaRange, c.border), 3e-3f);
        if (c.luminanceRange == 0)
            expectRelativelyClose(download(*out), source, 0);
    }
}

// Greys of known luma, half of them half transparent, and one transparent pixel.
Image greys() {
    Image image(17, 2);
    for (int32_t x = 0; x < 17; ++x) {
        const float g = float(x) / 16;
        image(x, 0) = {g, g, g, 1};
        // Halving colour and alpha together keeps the straight grey, so both rows have the same
        // luma per column. The last column is the transparent pixel that the key copies.
        image(x, 1) = x == 16 ? Pixel{0, 0, 0, 0} : Pixel{g / 2, g / 2, g / 2, 0.5f};
    }
    return image;
}

TEST_F(ColorKeysTest, LuminanceKeyModes) {
    const Image source = greys();
    struct Case {
        int32_t mode;
        float reference, range;
    };
    // Mode 6 lies outside the list. The references -1000 and 7000 lie outside the range of luma,
    // so only one flank of the shape meets the picture: mode 4 at 7000 with range 3000 gives about
    // 0.97 for white and 1 for mid grey.
    const Case cases[] = {
        {0, 2048, 512},
        {1, 2048, 512},
        {2, 2048, 512},
        {3, 2048, 512},
        {4, 2048, 512},
        {5, 2048, 512},
        {6, 2048, 512},
        {2, -1000, 4096},
        {4, 7000, 3000},
        // A range of 0 divides by zero: D3D's infinities and NaN, never a NaN in the picture.
        {0, 2000, 0},
        {1, 2000, 0},
        {2, 2000, 0},
        {3, 2000, 0},
        {4, 2000, 0},
        {5, 2000, 0},
        {0, 0, 0},
        {4, 0, 0},
        {5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " at " << c.reference << " range " << c.range);
        auto out = luminance.key(upload(source), c.mode, c.reference, c.range);
        expectRelativelyClose(download(*out), luminanceKey(source, c.mode, c.reference, c.range), 2e-3f);
    }
}

TEST_F(ColorKeysTest, LuminanceKeyEdgesAtTheDefaults) {
    // Mode 0: luma 0.5 and above stays, 0.375 and below vanishes. Mode 5: 0.125 away from 0.5 stays.
    auto dark = download(*luminance.key(upload(greys()), 0, 2048, 512));
    auto band = download(*luminance.key(upload(greys()), 5, 2048, 512));
    for (int32_t x = 0; x < 17; ++x) {
        const float luma = float(x) / 16;
        SCOPED_TRACE(luma);
        // With reference 0.5 and range 0.125, (luma - 0.5) / 0.125 + 1 equals (luma - 0.375) /
        // 0.125. Column 7, luma 0.4375, comes out at 0.5.
        EXPECT_NEAR(dark.at(x, 0).a, std::clamp((luma - 0.375f) / 0.125f, 0.0f, 1.0f), 2e-3f);
        // Columns 6 and 10 lie exactly 0.125 from the reference and count as kept.
        EXPECT_EQ(band.at(x, 0).a, std::fabs(luma - 0.5f) >= 0.125f ? 1.0f : 0.0f);
    }
}

TEST_F(ColorKeysTest, FiltersReadTheirItemsAndPassThroughWithoutAKeyColour) {
    const Image source = hueChart(24, 16);
    Render::RenderObject render;
    // Unset key colours leave the picture itself.
    for (Effect::EffectBase* filter : std::initializer_list<Effect::EffectBase*>{&chroma, &colorKey}) {
        auto input = upload(source);
        // The address is noted before ownership moves into the filter, to tell the same picture
        // from a copy.
        auto* const given = input.get();
        EXPECT_EQ(filter->filterVideo(render, std::move(input)).get(), given);
    }
    // The key colours are the items' own: the extended colour setting does not reach them.
    render.expandedColor = true;
    chroma.keyColor.unset = false;
    chroma.keyColor.red = 0;
    chroma.keyColor.green = 255;
    chroma.keyColor.blue = 0;
    // Hue range 40 and edge 2 reappear as the second and fourth settings below; 96 is the default
    // of the item left alone.
    chroma.hueRange.storeValue(40, 0);
    chroma.edge.storeValue(2, 0);
    chroma.colorCorrection.value = true;
    expectRelativelyClose(download(*chroma.filterVideo(render, upload(source))),
                          chromaKey(source, {{0, 1, 0}, 40, 96, 2, true, false}), 3e-3f);

    colorKey.keyColor.unset = false;
    colorKey.keyColor.red = 255;
    // The chroma range keeps its default 400, and the green and blue of the key colour stay at 0.
    colorKey.luminanceRange.storeValue(800, 0);
    colorKey.edge.storeValue(0, 0);
    expectRelativelyClose(download(*colorKey.filterVideo(render, upload(source))),
                          colorKeyed(source, {1, 0, 0}, 800, 400, 0), 3e-3f);

    luminance.mode.value = 2;
    luminance.range.storeValue(1024, 0);
    expectRelativelyClose(download(*luminance.filterVideo(render, upload(greys()))),
                          luminanceKey(greys(), 2, 2048, 1024), 2e-3f);
}

TEST(ColorKeyConstants, BlocksSitWhereTheProgramsReadThem) {
    using Effect::ChromaKeyBlock;
    const FilterTest::ConstantFields chroma = {
        {"keyH", offsetof(ChromaKeyBlock, keyH)},
        {"keyS", offsetof(ChromaKeyBlock, keyS)},
        {"lenH", offsetof(ChromaKeyBlock, lenH)},
        {"lenS", offsetof(ChromaKeyBlock, lenS)},
        {"keyU", offsetof(ChromaKeyBlock, keyU)},
        {"keyV", offsetof(ChromaKeyBlock, keyV)},
        {"range", offsetof(ChromaKeyBlock, range)},
        {"divie", offsetof(ChromaKeyBlock, divie)},
        {"correct", offsetof(ChromaKeyBlock, correct)},
        {"transparent", offsetof(ChromaKeyBlock, transparent)},
    };
    // One struct feeds all three programs, so a field added for one has to keep its place in the
    // others.
    for (const char* program : {"chromaKeyMap", "chromaKey", "chromaKeyEroded"})
        FilterTest::expectConstantFields(program, chroma, sizeof(ChromaKeyBlock));
    EXPECT_EQ(sizeof(ChromaKeyBlock), 48u);
    using Effect::ColorKeyBlock;
    const FilterTest::ConstantFields color = {{"key", offsetof(ColorKeyBlock, key)},
                                              {"range", offsetof(ColorKeyBlock, range)},
                                              {"len", offsetof(ColorKeyBlock, len)},
                                              {"divie", offsetof(ColorKeyBlock, divie)}};
    for (const char* program : {"colorKeyMask", "colorKeyColumnSums", "colorKeyMaskEroded"})
        FilterTest::expectConstantFields(program, color, sizeof(ColorKeyBlock));
    EXPECT_EQ(sizeof(ColorKeyBlock), 32u);
    FilterTest::expectConstantFields("keyMapColumnSums", {{"range", 0}}, 16);
    // These two blocks are checked against plain numbers: fields of 4 bytes, in a block filled up
    // to 16.
    FilterTest::expectConstantFields("luminanceKey", {{"type", 0}, {"offset", 4}, {"range", 8}}, 16);
}

} // namespace
