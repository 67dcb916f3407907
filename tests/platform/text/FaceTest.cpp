/*
 * Checks what a Face reports for small fixture fonts: face and glyph metrics, character lookup,
 * outlines, colour layers, SVG documents and bitmaps. Each test opens a font from its path, and
 * glyph questions go through glyphIndex first, whose result is handed to the other queries.
 * Metrics are expected in design units, while outlines and bitmaps take a size in pixels. The
 * expected numbers describe shapes stored in the fonts, so a changed fixture has to be matched
 * here.
 */
#include "platform/text/Face.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Platform::Text::Face;
using Platform::Text::FontInfo;
using Platform::Text::GlyphMetrics;
using Platform::Text::GlyphOutline;
using Verb = GlyphOutline::Verb;

// The font directory macro must expand to a string literal, since it is joined to the slash at
// compile time. Only the path is filled in, so opening must not need anything else from FontInfo.
std::unique_ptr<Face> openFixture(const char* file) {
    FontInfo info;
    info.path = std::string(ZELTO_TEST_FONTS "/") + file;
    return Face::open(info);
}

// The distinct corners of an outline, in x then y order.
std::vector<Platform::Text::Point> cornersOf(const GlyphOutline& outline) {
    std::vector<Platform::Text::Point> corners(outline.points.begin(), outline.points.end());
    std::sort(corners.begin(), corners.end(),
              [](auto a, auto b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    // unique drops only neighbouring duplicates, so the sort has to come first. A box whose last
    // line returns to its start gives five points and four corners.
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    return corners;
}

TEST(FaceTest, FaceMetricsInDesignUnits) {
    auto face = openFixture("Test-Regular.ttf");
    const auto& m = face->metrics();
    EXPECT_EQ(m.designUnitsPerEm, 1000);
    EXPECT_EQ(m.ascent, 800);
    // Descent is a positive distance below the baseline, so 800 + 200 fills the 1000-unit em.
    EXPECT_EQ(m.descent, 200);
    EXPECT_EQ(m.lineGap, 0);
    EXPECT_EQ(m.strikethroughPosition, 300);
    EXPECT_EQ(m.strikethroughThickness, 100);
}

// The bearings and the ink add up to the advance on each axis: for 'A' in Test-Regular, 100 + 800
// + 100 = 1000 both across and down. The top of its ink lies at 800, which is the vertical origin
// 900 less the top bearing 100.
TEST(FaceTest, GlyphMetricsHorizontalAndVertical) {
    struct Case {
        const char* file;
        char32_t character;
        bool vertical; // the 'vert' form
        GlyphMetrics expected;
    };
    // lsb, advance, rsb, tsb, advance height, bsb, vertical origin
    const Case cases[] = {
        {"Test-Regular.ttf", U'A', false, {100, 1000, 100, 100, 1000, 100, 900}},
        {"Test-Regular.ttf", U'V', false, {0, 1000, 0, 450, 1000, 450, 900}},
        {"Test-Regular.ttf", U'V', true, {450, 1000, 450, 100, 1000, 0, 900}},
        // Without vertical metrics: advance = ascent + descent, origin at the ascent.
        {"English-Regular.ttf", U'A', false, {100, 1000, 100, 0, 1000, 200, 800}},
    };
    for (const Case& c : cases) {
        auto face = openFixture(c.file);
        uint16_t glyph = face->glyphIndex(c.character);
        // Index 0 means the font lacks the character; going on would measure the missing-glyph
        // shape, so the test stops.
        ASSERT_NE(glyph, 0);
        if (c.vertical) {
            const uint16_t variant = face->verticalVariant(glyph);
            EXPECT_NE(variant, glyph);
            glyph = variant;
        }
        const GlyphMetrics m = face->glyphMetrics(glyph);
        const GlyphMetrics& e = c.expected;
        const auto text =
            std::string(c.file) + " " + static_cast<char>(c.character) + (c.vertical ? " vert" : "");
        EXPECT_EQ(m.leftSideBearing, e.leftSideBearing) << text;
        EXPECT_EQ(m.advanceWidth, e.advanceWidth) << text;
        EXPECT_EQ(m.rightSideBearing, e.rightSideBearing) << text;
        EXPECT_EQ(m.topSideBearing, e.topSideBearing) << text;
        EXPECT_EQ(m.advanceHeight, e.advanceHeight) << text;
        EXPECT_EQ(m.bottomSideBearing, e.bottomSideBearing) << text;
        EXPECT_EQ(m.verticalOriginY, e.verticalOriginY) << text;
    }
}

TEST(FaceTest, CharacterMapHasNoFallback) {
    auto face = openFixture("Test-Regular.ttf");
    EXPECT_NE(face->glyphIndex(U'A'), 0);
    EXPECT_EQ(face->glyphIndex(U'B'), 0);
    EXPECT_EQ(face->glyphIndex(U'\U0001F600'), 0);
    // A glyph without a 'vert' form stays itself.
    EXPECT_EQ(face->verticalVariant(face->glyphIndex(U'A')), face->glyphIndex(U'A'));
}

TEST(FaceTest, OutlineInPixelsWithYDown) {
    auto face = openFixture("Test-Regular.ttf");
    // The scale is 20 / 1000 = 0.02, so x 900 becomes 18, and y 800 becomes -16 because y grows
    // downwards from the baseline.
    const GlyphOutline outline = face->outline(face->glyphIndex(U'A'), 20.0f);
    ASSERT_EQ(outline.verbs,
              (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Line, Verb::Close}));
    // The box (100, 0)-(900, 800) at 20 px per 1000 units, run as stored (clockwise in design units).
    const std::vector<Platform::Text::Point> expected{{2, -16}, {2, 0}, {18, -16}, {18, 0}};
    EXPECT_EQ(cornersOf(outline), expected);
    // Nothing to draw means no verbs at all, not an empty contour of Move and Close.
    EXPECT_TRUE(face->outline(face->glyphIndex(U' '), 20.0f).verbs.empty());
}

// A Type 1 font has no sfnt tables: its units, box and characters come from FreeType.
TEST(FaceTest, PostScriptFacesDrawFromWhatFreeTypeReads) {
    auto face = openFixture("postscript/Test-Book.pfb");
    const auto& m = face->metrics();
    EXPECT_EQ(m.designUnitsPerEm, 1000);
    EXPECT_EQ(m.ascent, 800);
    EXPECT_EQ(m.descent, 200);
    const uint16_t glyph = face->glyphIndex(U'A');
    ASSERT_NE(glyph, 0);
    EXPECT_EQ(face->glyphIndex(U'B'), 0);
    const GlyphMetrics g = face->glyphMetrics(glyph);
    EXPECT_EQ(g.advanceWidth, 1000);
    EXPECT_EQ(g.leftSideBearing, 100);
    EXPECT_EQ(g.rightSideBearing, 100);
    const std::vector<Platform::Text::Point> expected{{2, -16}, {2, 0}, {18, -16}, {18, 0}};
    EXPECT_EQ(cornersOf(face->outline(glyph, 20.0f)), expected);
}

TEST(FaceTest, ColourLayersOfPaletteZero) {
    auto face = openFixture("Test-Regular.ttf");
    const auto layers = face->colorLayers(face->glyphIndex(U'C'));
    ASSERT_EQ(layers.size(), 2u);
    // Layer order matters because later layers are painted over earlier ones, so the wide box has
    // to come before the bar. The left bearing tells the two apart without fixing their glyph
    // indices.
    EXPECT_EQ(face->glyphMetrics(layers[0].glyph).leftSideBearing, 100); // the box
    EXPECT_EQ(face->glyphMetrics(layers[1].glyph).leftSideBearing, 300); // the inner bar
    EXPECT_FALSE(layers[0].textColor);
    EXPECT_EQ(std::tuple(layers[0].r, layers[0].g, layers[0].b, layers[0].a),
              std::tuple(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(std::tuple(layers[1].r, layers[1].g, layers[1].b, layers[1].a),
              std::tuple(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(face->colorLayers(face->glyphIndex(U'A')).empty());
    EXPECT_FALSE(face->colorBitmap(face->glyphIndex(U'C'), 20.0f)); // COLR is not a bitmap
}

TEST(FaceTest, SvgDocumentsPlainAndGzipped) {
    // English-Regular.ttf stores the same document gzip-compressed.
    auto plain = openFixture("Test-Regular.ttf");
    auto gzipped = openFixture("English-Regular.ttf");
    const auto fromPlain = plain->svgGlyph(plain->glyphIndex(U'S'));
    const auto fromGzipped = gzipped->svgGlyph(gzipped->glyphIndex(U'S'));
    ASSERT_TRUE(fromPlain && fromGzipped);
    // An OpenType SVG document marks the element for a glyph with the id "glyph" followed by its
    // index, here 7.
    EXPECT_NE(fromPlain->document.find("id=\"glyph7\""), std::string::npos);
    EXPECT_EQ(fromGzipped->document, fromPlain->document);
    EXPECT_FALSE(gzipped->svgGlyph(gzipped->glyphIndex(U'A')));
}

TEST(FaceTest, EmojiBitmapScaledToTheSize) {
    const char* path = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
    FontInfo info;
    info.path = path;
    auto face = Face::open(info);
    const uint16_t glyph = face->glyphIndex(U'\U0001F600');
    ASSERT_NE(glyph, 0);
    const auto bitmap = face->colorBitmap(glyph, 32.0f);
    ASSERT_TRUE(bitmap);
    EXPECT_GT(bitmap->width, 0);
    // Four bytes per pixel, with no padding at the end of a row.
    EXPECT_EQ(bitmap->bgra.size(), static_cast<std::size_t>(bitmap->width * bitmap->height * 4));
    // The strike is drawn at about the em size.
    EXPECT_NEAR(bitmap->height * bitmap->scale, 32.0f, 8.0f);
    // With y growing downwards, a negative top lies above the baseline.
    EXPECT_LT(bitmap->top, 0.0f);
}

} // namespace
