#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "media/FontManager.h"
#include "media/TextDraw.h"
#include "media/TextPainter.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Media::TextDraw;
using Media::TextDrawOptions;

constexpr Canvas::Color kNone{0, 0, 0, 0};
constexpr Canvas::Color kGreen{0, 1, 0, 1};
constexpr Canvas::Color kBlue{0, 0, 1, 1};
constexpr Canvas::Color kRed{1, 0, 0, 1};

struct Probe {
    uint32_t x, y;
    Canvas::Color expected; // premultiplied
};

class TextPixelsTest : public ::testing::Test {
protected:
    void SetUp() override { Setting::DefaultFamily = u"Zelto Test"; }

    // Size 20 on the fixtures: "A" is a box 2 px inside its 20 px advance, 16 px tall on the baseline.
    static TextDrawOptions options() {
        TextDrawOptions o;
        o.size = 20.0f;
        o.textColor = {0, 1, 0, 1};
        o.decorationColor = {0, 0, 1, 1};
        o.now = 1.0;
        return o;
    }

    // The text drawn on a transparent picture of its measured size.
    static Canvas::Surface drawn(const std::u16string& text, const TextDrawOptions& o, uint32_t width,
                                 uint32_t height) {
        TextDraw draw(text.c_str(), o);
        draw.draw(nullptr);
        EXPECT_EQ(draw.pictureWidth(), width) << System::toUtf8String(text);
        EXPECT_EQ(draw.pictureHeight(), height) << System::toUtf8String(text);
        Canvas::Surface surface(draw.pictureWidth(), draw.pictureHeight(),
                                Canvas::PixelFormat::Rgba16FloatPremultiplied);
        {
            Canvas::Painter painter(surface);
            Media::TextPainter target(painter);
            draw.draw(&target);
        }
        return surface;
    }

    static void expectPixels(const Canvas::Surface& surface, const std::vector<Probe>& probes,
                             const std::string& name) {
        for (const Probe& p : probes) {
            const Canvas::Color c = surface.pixel(p.x, p.y);
            const bool near = std::abs(c.r - p.expected.r) < 0.02f && std::abs(c.g - p.expected.g) < 0.02f &&
                              std::abs(c.b - p.expected.b) < 0.02f && std::abs(c.a - p.expected.a) < 0.02f;
            EXPECT_TRUE(near) << name << " at " << p.x << "," << p.y << ": " << c.r << " " << c.g << " "
                              << c.b << " " << c.a;
        }
    }

    std::shared_ptr<System::IniFile> settings = Setting::getSettingDocument();
    std::unique_ptr<Media::FontManager> fonts = Media::FontManager::registerFont(
        Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
};

TEST_F(TextPixelsTest, BoxGlyphs) {
    struct Case {
        std::string name;
        std::u16string text;
        float borderRatio;
        float shadow;
        bool vertical;
        uint32_t width, height;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // The box covers x 2..18 and y 0..16.
        {"plain",
         u"A",
         0.0f,
         0.0f,
         false,
         20,
         20,
         {{1, 8, kNone},
          {2, 8, kGreen},
          {17, 8, kGreen},
          {18, 8, kNone},
          {10, 0, kGreen},
          {10, 15, kGreen},
          {10, 16, kNone}}},
        // A 4 px outline: 1 px margins all round, the box at x 3..19 and y 1..17; the outline shows
        // 2 px outside it, the fill covers its inner half.
        {"outlined",
         u"A",
         0.2f,
         0.0f,
         false,
         22,
         22,
         {{0, 9, kNone},
          {1, 9, kBlue},
          {2, 9, kBlue},
          {3, 9, kGreen},
          {18, 9, kGreen},
          {19, 9, kBlue},
          {20, 9, kBlue},
          {21, 9, kNone},
          {10, 0, kBlue},
          {10, 1, kGreen},
          {10, 18, kBlue},
          {10, 19, kNone}}},
        // A shadow 1 px (5 % of the size) down and right, under the glyph.
        {"shadowed",
         u"A",
         0.0f,
         1.0f,
         false,
         20,
         20,
         {{10, 8, kGreen},
          {18, 8, kBlue},
          {19, 8, kNone},
          {2, 16, kNone},
          {3, 16, kBlue},
          {18, 16, kBlue},
          {1, 1, kNone}}},
        // The strikethrough: 2 px thick with its top 6 px above the baseline, across both boxes and the
        // gap between them.
        {"struck through",
         u"<s20,,S>AA",
         0.0f,
         0.0f,
         false,
         40,
         20,
         {{0, 10, kGreen},
          {0, 11, kGreen},
          {0, 9, kNone},
          {0, 12, kNone},
          {19, 10, kGreen},
          {21, 11, kGreen},
          {39, 10, kGreen},
          {19, 8, kNone}}},
        // A box over a vertical bar, the 'vert' form of a horizontal one: the column's middle is x 10. The
        // bar reaches the foot of its advance, so the 1 px margin below it counts.
        {"vertical",
         u"AV",
         0.0f,
         0.0f,
         true,
         20,
         41,
         {{10, 1, kNone},
          {10, 2, kGreen},
          {2, 10, kGreen},
          {1, 10, kNone},
          {10, 17, kGreen},
          {10, 30, kGreen},
          {8, 30, kNone},
          {11, 30, kNone},
          {5, 30, kNone}}},
    };
    for (const Case& c : cases) {
        TextDrawOptions o = options();
        o.borderRatio = c.borderRatio;
        o.shadowStrength = c.shadow;
        o.vertical = c.vertical;
        expectPixels(drawn(c.text, o, c.width, c.height), c.probes, c.name);
    }
}

// The same glyph four times, each a quarter pixel further right than a whole-pixel step: each box's
// left edge covers its pixel by its own fraction, however its drawing is shared.
TEST_F(TextPixelsTest, RepeatedGlyphsKeepTheirFractionOfAPixel) {
    TextDrawOptions o = options();
    o.characterSpacing = 0.25f;
    for (const float border : {0.0f, 0.2f}) {
        o.borderRatio = border;
        TextDraw draw(u"AAAA", o);
        draw.draw(nullptr);
        Canvas::Surface surface(draw.pictureWidth(), draw.pictureHeight(),
                                Canvas::PixelFormat::Rgba16FloatPremultiplied);
        {
            Canvas::Painter painter(surface);
            Media::TextPainter target(painter);
            draw.draw(&target);
        }
        std::vector<Probe> probes;
        for (int k = 0; k < 4; ++k) {
            // The first box starts 2 px in, one more behind the outline's margin.
            const float edge = (border > 0.0f ? 3.0f : 2.0f) + 20.25f * float(k);
            const auto pixel = static_cast<uint32_t>(std::floor(edge));
            const float covered = 1.0f - (edge - std::floor(edge));
            const Canvas::Color outside = border > 0.0f ? kBlue : kNone;
            probes.push_back({pixel + 1, 9, kGreen});
            // The fill over what lies outside the box.
            probes.push_back(
                {pixel,
                 9,
                 {0, covered, outside.b * (1.0f - covered), covered + outside.a * (1.0f - covered)}});
        }
        expectPixels(surface, probes, border > 0.0f ? "outlined" : "plain");
    }
}

TEST_F(TextPixelsTest, ColourGlyphsTakeThePaletteWithoutDecorations) {
    TextDrawOptions o = options();
    o.borderRatio = 0.2f;
    o.shadowStrength = 1.0f;
    // The margins leave the box at x 3..19 and y 1..17, the blue bar at x 7..15 and y 7..11; an outline
    // or a shadow would cover x 2 and x 19..20.
    const Canvas::Surface surface = drawn(u"<s20,,S>C", o, 23, 23);
    expectPixels(surface,
                 {{4, 4, kRed},
                  {18, 16, kRed},
                  {11, 9, kBlue},
                  {7, 7, kBlue},
                  {6, 9, kRed},
                  {2, 9, kNone},
                  {19, 9, kNone},
                  {20, 18, kNone},
                  {10, 17, kNone}},
                 "colour");
}

TEST_F(TextPixelsTest, SvgGlyphsDrawTheirElementWithoutDecorations) {
    TextDrawOptions o = options();
    o.borderRatio = 0.2f;
    o.shadowStrength = 1.0f;
    // The glyph's green and blue halves fill the box at x 3..19 and y 1..17; the document's red square
    // above the baseline is outside the glyph's element and would show in row 0.
    const Canvas::Surface surface = drawn(u"<s20,,S>S", o, 23, 23);
    expectPixels(surface,
                 {{4, 2, kGreen},
                  {10, 16, kGreen},
                  {11, 2, kBlue},
                  {18, 16, kBlue},
                  {10, 0, kNone},
                  {2, 9, kNone},
                  {19, 9, kNone},
                  {20, 18, kNone},
                  {10, 17, kNone}},
                 "svg");
}

TEST_F(TextPixelsTest, EmojiBitmapsAreDrawnWithoutDecorations) {
    const char* emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    if (!std::filesystem::exists(emoji))
        GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
    auto withEmoji =
        Media::FontManager::registerFont(Platform::Text::FontCollection::fromFiles({emoji}), 0x0409);
    TextDrawOptions o = options();
    o.fontName = u"Noto Color Emoji";
    o.size = 32.0f;
    o.borderRatio = 0.2f;
    o.shadowStrength = 1.0f;
    const std::u16string text = u"<s32,,S>\U0001F600";
    TextDraw draw(text.c_str(), o);
    draw.draw(nullptr);
    Canvas::Surface surface(draw.pictureWidth(), draw.pictureHeight(),
                            Canvas::PixelFormat::Rgba16FloatPremultiplied);
    {
        Canvas::Painter painter(surface);
        Media::TextPainter target(painter);
        draw.draw(&target);
    }
    // The face is yellow; the outline and shadow (blue) and the strikethrough (green) are not drawn.
    uint32_t yellow = 0, decorated = 0;
    for (uint32_t y = 0; y < surface.height(); ++y) {
        for (uint32_t x = 0; x < surface.width(); ++x) {
            const Canvas::Color c = surface.pixel(x, y);
            yellow += c.r > 0.8f && c.g > 0.6f && c.b < 0.4f ? 1 : 0;
            decorated += (c.b > 0.5f && c.r < 0.3f) || (c.g > 0.8f && c.r < 0.3f) ? 1 : 0;
        }
    }
    EXPECT_GT(yellow, surface.width() * surface.height() / 4);
    EXPECT_EQ(decorated, 0u);
}

} // namespace
