/*
 * Checks that laid-out text reaches real textures, by drawing fixture glyphs that are plain boxes
 * and probing pixels on both sides of their edges. Each test first calls draw(nullptr) to measure,
 * then makes a buffer of the measured size, and then calls drawToBuffer. The per-character test
 * goes one step further and has forEachCharacter cut that buffer into one picture for each
 * character.
 */
#include "MediaGpu.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "media/Direct2DService.h"
#include "media/TextDraw.h"

#include <gtest/gtest.h>

namespace {

using MediaGpu::Pixel;

constexpr float kEdge = 0.03f;
const Pixel kNone{0, 0, 0, 0};
const Pixel kGreen{0, 1, 0, 1};
const Pixel kBlue{0, 0, 1, 1};

// Members are built before SetUp runs and destroyed in reverse order, so the fonts go first and
// the Direct2D service last.
class TextBufferTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        Setting::DefaultFamily = u"Zelto Test";
    }

    // Size 10: "A" is a box 1 px inside its 10 px advance, 8 px tall on the baseline.
    static Media::TextDrawOptions options() {
        Media::TextDrawOptions o;
        o.size = 10.0f;
        o.textColor = {0, 1, 0, 1};
        o.decorationColor = {0, 0, 1, 1};
        return o;
    }

    // Pixels come back as one flat list, row after row, so the caller must pass the picture's
    // width.
    static Pixel at(const std::vector<Pixel>& pixels, uint32_t width, uint32_t x, uint32_t y) {
        return pixels[y * width + x];
    }

    Media::Direct2DService direct2d;
    std::shared_ptr<System::IniFile> settings = Setting::getSettingDocument();
    // Registered after the service's own, so the text finds the fixtures.
    std::unique_ptr<Media::FontManager> fonts = Media::FontManager::registerFont(
        Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
};

TEST_F(TextBufferTest, DrawsIntoATextureOfThePictureSize) {
    const std::u16string text = u"A";
    Media::TextDraw draw(text.c_str(), options());
    draw.draw(nullptr);
    ASSERT_EQ(draw.pictureWidth(), 10u);
    ASSERT_EQ(draw.pictureHeight(), 10u);
    Media::ResourceBuffer buffer(draw.pictureWidth(), draw.pictureHeight());
    draw.drawToBuffer(buffer);
    const auto pixels = MediaGpu::read(buffer);
    // The box fills x 1 to 8 and y 0 to 7, since the baseline lies at y 8. Probes in pairs, such
    // as x 0 and 1, catch a shift of a single pixel.
    const std::pair<std::pair<uint32_t, uint32_t>, Pixel> probes[] = {{{0, 4}, kNone},  {{1, 4}, kGreen},
                                                                      {{8, 4}, kGreen}, {{9, 4}, kNone},
                                                                      {{5, 0}, kGreen}, {{5, 8}, kNone}};
    for (const auto& [point, expected] : probes) {
        SCOPED_TRACE(std::to_string(point.first) + "," + std::to_string(point.second));
        MediaGpu::expectPixel(at(pixels, 10, point.first, point.second), expected, kEdge);
    }
}

// Tags and line breaks are not characters, so there is nothing to draw and drawToBuffer must not
// touch the buffer.
TEST_F(TextBufferTest, ATextWithoutCharactersLeavesTheTextureAlone) {
    const std::u16string text = u"<#ff0000>\r\n<s20>";
    Media::TextDraw draw(text.c_str(), options());
    draw.draw(nullptr);
    EXPECT_EQ(draw.characterCount(), 0);
    Media::ResourceBuffer buffer(4, 4);
    const float blue[4] = {0, 0, 1, 1};
    buffer.clear(blue);
    draw.drawToBuffer(buffer);
    // The flag set by the clear must survive as well as the pixels, which shows that no drawing
    // was recorded on the buffer.
    EXPECT_TRUE(buffer.plainColor);
    for (const Pixel& pixel : MediaGpu::read(buffer))
        MediaGpu::expectPixel(pixel, kBlue, kEdge);
}

TEST_F(TextBufferTest, CharactersComeOutOfTheAtlasOneByOne) {
    const std::u16string text = u"AA\nA";
    Media::TextDraw draw(text.c_str(), options());
    // Set before measuring, because the measuring pass also lays out the atlas.
    draw.perCharacter = true;
    draw.draw(nullptr);
    // Cells of 12 px (the advance, a 1 px margin and the same again with the shadow's 0), a row a line.
    ASSERT_EQ(draw.atlasWidth(), 24.0f);
    ASSERT_EQ(draw.atlasHeight(), 24.0f);
    Media::ResourceBuffer atlas(24, 24);
    draw.drawToBuffer(atlas);
    struct Output {
        int32_t index;
        float x, y;
        uint32_t width, height;
        std::vector<Pixel> pixels;
    };
    std::vector<Output> outputs;
    draw.forEachCharacter(atlas, [&](std::unique_ptr<Media::ResourceBuffer> picture, int32_t index, float,
                                     float x, float y, float) {
        // The callback owns the picture and releases it on return, so its pixels are read here and
        // only the copy is kept.
        outputs.push_back({index, x, y, picture->width, picture->height, MediaGpu::read(*picture)});
    });
    ASSERT_EQ(outputs.size(), 3u);
    // Positions are the centres of the 10 px character boxes in the text, not places in the atlas:
    // the second is 10 + 5 = 15 across. The line break takes no index, so the third character is
    // 2.
    const std::tuple<int32_t, float, float> places[] = {{0, 5.0f, 5.0f}, {1, 15.0f, 5.0f}, {2, 5.0f, 15.0f}};
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::tuple(outputs[i].index, outputs[i].x, outputs[i].y), places[i]);
        EXPECT_EQ(outputs[i].width, 12u);
        EXPECT_EQ(outputs[i].height, 12u);
        // Each cell holds its box at x 2..10 and y 1..9.
        MediaGpu::expectPixel(at(outputs[i].pixels, 12, 1, 5), kNone, kEdge);
        MediaGpu::expectPixel(at(outputs[i].pixels, 12, 2, 5), kGreen, kEdge);
        MediaGpu::expectPixel(at(outputs[i].pixels, 12, 9, 1), kGreen, kEdge);
        MediaGpu::expectPixel(at(outputs[i].pixels, 12, 10, 5), kNone, kEdge);
        MediaGpu::expectPixel(at(outputs[i].pixels, 12, 5, 9), kNone, kEdge);
    }
}

} // namespace
