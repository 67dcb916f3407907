#include "platform/image/ImageFile.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

using Platform::Image::AreaScaler;
using Platform::Image::Size;

namespace {

using Pixel = std::array<uint8_t, 4>; // R, G, B, A

// The picture scaled to `to`, rows given one by one; the rows made are padded to a wider pitch.
std::vector<Pixel> scaled(const std::vector<Pixel>& pixels, Size from, Size to) {
    const uint32_t pitch = to.width * 4 + 8;
    std::vector<uint8_t> rows(size_t(pitch) * to.height, 0xCD);
    AreaScaler scaler(from, to, rows.data(), pitch);
    for (uint32_t y = 0; y < from.height; ++y)
        scaler.addRow(pixels[size_t(y) * from.width].data());
    std::vector<Pixel> out;
    for (uint32_t y = 0; y < to.height; ++y)
        for (uint32_t x = 0; x < to.width; ++x) {
            const uint8_t* p = rows.data() + size_t(y) * pitch + x * 4;
            out.push_back({p[0], p[1], p[2], p[3]});
        }
    return out;
}

// Pictures above the memory bound are read at the largest size below it with both sides scaled alike;
// any other at its own.
TEST(PictureReadSize, AboveTheBoundBothSidesShrinkAlike) {
    const std::pair<Size, Size> cases[] = {
        {{640, 480}, {640, 480}},       {{8192, 8192}, {8192, 8192}},   {{16384, 4096}, {16384, 4096}},
        {{16384, 1}, {16384, 1}},       {{16384, 16384}, {8192, 8192}}, {{16000, 16000}, {8192, 8192}},
        {{16384, 4097}, {16382, 4096}}, {{11648, 8736}, {9459, 7094}},  {{8193, 8192}, {8192, 8191}},
    };
    for (const auto& [own, expected] : cases) {
        SCOPED_TRACE(std::to_string(own.width) + "x" + std::to_string(own.height));
        const Size size = Platform::Image::readSize(own);
        EXPECT_EQ(size, expected);
        EXPECT_LE(uint64_t(size.width) * size.height, Platform::Image::maxPixels);
    }
}

// Each pixel made is the mean of the area it covers, with the part of a pixel it covers counted; colours
// count by their alpha, so that a transparent pixel's colour never shows.
TEST(PictureAreaScaler, EachPixelIsTheMeanOfItsAreaWeightedByAlpha) {
    const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{0, 255, 0, 0}, halfRed{255, 0, 0, 128};
    struct Case {
        const char* name;
        Size from, to;
        std::vector<Pixel> pixels;
        std::vector<Pixel> expected;
    };
    const Case cases[] = {
        {"the same size", {2, 2}, {2, 2}, {red, blue, clear, halfRed}, {red, blue, {0, 0, 0, 0}, halfRed}},
        {"pairs across", {4, 1}, {2, 1}, {red, red, red, blue}, {red, {128, 0, 128, 255}}},
        // Three into two: each takes one whole pixel and half the middle one.
        {"thirds across", {3, 1}, {2, 1}, {red, blue, blue}, {{170, 0, 85, 255}, blue}},
        {"thirds down", {1, 3}, {1, 2}, {red, red, blue}, {red, {85, 0, 170, 255}}},
        {"a transparent colour does not show", {2, 1}, {1, 1}, {red, clear}, {{255, 0, 0, 128}}},
        {"alpha weighs the colours", {2, 1}, {1, 1}, {halfRed, blue}, {{85, 0, 170, 192}}},
        {"all transparent", {2, 2}, {1, 1}, {clear, clear, clear, clear}, {{0, 0, 0, 0}}},
        {"a block of four",
         {4, 4},
         {2, 2},
         {red, red, blue, blue, red, red, blue, blue, blue, blue, red, red, blue, blue, red, clear},
         {red, blue, blue, {255, 0, 0, 191}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Pixel> out = scaled(c.pixels, c.from, c.to);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(out[i][channel], c.expected[i][channel], 1)
                    << "pixel " << i << " channel " << channel;
    }
}

} // namespace
