#include "media/TextDraw.h"

#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "media/FontManager.h"

#include <clocale>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using Media::Color;
using Media::TextDraw;
using Media::TextDrawOptions;

// Writes what a drawing pass draws as text: glyphs as "index@x,y" with the size, the face file when it is
// not the regular face and the colours when they are not the defaults; lines as "line x1,y1-x2,y2 w".
class RecordingTarget : public Media::TextTarget {
public:
    void setColors(const Color& fill, const Color& decoration) override {
        fill_ = fill;
        decoration_ = decoration;
    }
    bool drawGlyph(const Media::TextGlyph& glyph) override {
        std::ostringstream out;
        out << glyph.character << "@" << glyph.x << "," << glyph.y;
        if (glyph.size != 10.0f)
            out << " s" << glyph.size;
        const std::string file = std::filesystem::path(glyph.face.font().path).stem().string();
        if (file != "Test-Regular")
            out << " " << file;
        if (!(fill_ == kText))
            out << " fill " << fill_.r << "," << fill_.g << "," << fill_.b;
        if (!(decoration_ == kDecoration))
            out << " edge " << decoration_.r << "," << decoration_.g << "," << decoration_.b;
        drawn.push_back(out.str());
        return false;
    }
    void drawLine(const Media::TextLine& line) override {
        std::ostringstream out;
        out << "line " << line.x1 << "," << line.y1 << "-" << line.x2 << "," << line.y2 << " " << line.width
            << (line.decoration ? " edge" : "");
        drawn.push_back(out.str());
    }

    static constexpr Color kText{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr Color kDecoration{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<std::string> drawn;

private:
    Color fill_, decoration_;
};

class TextDrawTest : public ::testing::Test {
protected:
    void SetUp() override { Setting::DefaultFamily = u"Zelto Test"; }

    // Size 10 on the fixtures: every character is a 10 px box (advance 10, ascent 8, line advance 10).
    static TextDrawOptions options() {
        TextDrawOptions o;
        o.size = 10.0f;
        o.textColor = RecordingTarget::kText;
        o.decorationColor = RecordingTarget::kDecoration;
        o.now = 1000.0;
        return o;
    }

    std::vector<std::string> drawnBy(const std::u16string& text, const TextDrawOptions& o) {
        TextDraw draw(text.c_str(), o);
        RecordingTarget target;
        draw.draw(nullptr);
        draw.draw(&target);
        return target.drawn;
    }

    std::shared_ptr<System::IniFile> settings = Setting::getSettingDocument();
    std::unique_ptr<Media::FontManager> fonts = Media::FontManager::registerFont(
        Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
};

TEST_F(TextDrawTest, TagsChangeWhatTheGlyphsLookLike) {
    struct Case {
        std::u16string text;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {u"ab", {"0@0,8", "1@10,8"}},
        // A line's baseline follows the largest font in it.
        {u"a<s*2>b<s+10>c<s2000>d<s>e",
         {"0@0,800", "1@10,800 s20", "2@30,800 s30", "3@60,800 s1000", "4@1060,800"}},
        {u"a<s20,,B>b<s30>c", {"0@0,24", "1@10,24 s20 Test-Bold", "2@30,24 s30"}},
        {u"<s10,Zelto Kana>a<@Zelto Test Light>b<s>c",
         {"0@0,8 Kana-Regular", "1@10,8 Test-Light", "2@20,8 Test-Light"}},
        {u"a<@Nowhere>b", {"0@0,8", "1@10,8"}},
        {u"<p10>", {"0@0,8", "1@10,8", "2@20,8", "3@30,8", "4@40,8"}},
        {u"a<p+0,+20>b<p5,6>c", {"0@0,8", "1@10,28", "2@5,14"}},
        {u"<#ff0000>ab<#>c", {"0@0,8 fill 1,0,0", "1@10,8 fill 1,0,0", "2@20,8"}},
        {u"<#,00ff00>a<#nocolour,0000ff>b", {"0@0,8 edge 0,1,0", "1@10,8 edge 0,0,1"}},
        {u"a<x>b", {"0@0,8", "1@10,8", "2@20,8", "3@30,8", "4@40,8"}},
        {u"a<", {"0@0,8", "1@10,8"}},
        {u"a<s.>b<p.,1>",
         {"0@0,8", "1@10,8", "2@20,8", "3@30,8", "4@40,8", "5@50,8", "6@60,8", "7@70,8", "8@80,8", "9@90,8",
          "10@100,8", "11@110,8"}},
        {u"a\r\tb\nc", {"0@0,8", "1@10,8", "2@0,18"}},
        // A surrogate pair is one character; an unpaired surrogate is one too.
        {u"a\U0001F600b", {"0@0,8", "1@10,8", "2@20,8"}},
        {std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)},
         {"0@0,8", "1@10,8", "2@20,8", "3@30,8"}},
        // The clear hides a; b starts the line after it, not one more.
        {u"a<c>\nb", {"1@0,8"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawnBy(c.text, options()), c.drawn) << System::toUtf8String(c.text);
}

TEST_F(TextDrawTest, PresetColoursAreTheListOfTheTextsMaking) {
    Media::setPresetColors(std::make_shared<const Media::PresetColorList>(
        Media::PresetColorList{{u"赤", {1, 0, 0, 1}}, {u"青", {0, 0, 1, 1}}}));
    const std::u16string text = u"<#赤,青>a<#青,ff0000>b<#Red>c";
    TextDraw draw(text.c_str(), options());
    // A later list serves later texts only.
    Media::setPresetColors(
        std::make_shared<const Media::PresetColorList>(Media::PresetColorList{{u"赤", {0, 1, 0, 1}}}));
    RecordingTarget target;
    draw.draw(&target);
    Media::setPresetColors(nullptr);
    EXPECT_EQ(target.drawn, (std::vector<std::string>{"0@0,8 fill 1,0,0 edge 0,0,1",
                                                      "1@10,8 fill 0,0,1 edge 1,0,0", "2@20,8"}));
}

TEST_F(TextDrawTest, TimeDecidesWhatIsDrawn) {
    struct Case {
        std::u16string text;
        double speed;
        double now;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {u"abc", 1.0, 1.5, {"0@0,8", "1@10,8"}},
        {u"abc", 0.0, 0.0, {"0@0,8", "1@10,8", "2@20,8"}},
        {u"a<w1.5>b", 0.0, 1.0, {"0@0,8"}},
        {u"a<w1.5>b", 0.0, 1.5, {"0@0,8", "1@10,8"}},
        {u"a<c>b", 1.0, 0.5, {"0@0,8"}},
        {u"a<c>b", 1.0, 1.5, {"1@0,8"}}, // b at the top, where the line after the clear starts
        {u"a<r0.5>bc", 1.0, 2.5, {"0@0,8", "1@10,8"}},
        {u"a<r>b<r4>cd", 0.0, 0.0, {"0@0,8", "1@10,8", "2@20,8"}}, // d comes a quarter second later
        // The drawing pass stops at the first line end after which nothing can be visible.
        {u"a\nb\nc", 1.0, 0.5, {"0@0,8"}},
    };
    for (const Case& c : cases) {
        TextDrawOptions o = options();
        o.speed = c.speed;
        o.now = c.now;
        EXPECT_EQ(drawnBy(c.text, o), c.drawn) << System::toUtf8String(c.text) << " at " << c.now;
    }
}

TEST_F(TextDrawTest, MomentsPositionsAndDepthOfCharacters) {
    struct Case {
        std::u16string text;
        double speed;
        std::vector<float> moments;
        float total;
    };
    const Case cases[] = {
        {u"ab<w1.5>cd", 2.0, {0.0f, 0.5f, 2.5f, 3.0f}, 3.5f},
        {u"0123456789<w*0.1><w*0.1>x", 0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f}, 1.0f},
        // The clear hides a and b; it restarts the count too.
        {u"ab<c*0.5>c<w*1>d", 0.0, {1.0f, 2.0f}, 2.0f},
        {u"a\r\tb", 1.0, {0.0f, 1.0f}, 2.0f},
    };
    for (const Case& c : cases) {
        TextDrawOptions o = options();
        o.speed = c.speed;
        TextDraw draw(c.text.c_str(), o);
        draw.perCharacter = true;
        RecordingTarget target;
        draw.draw(&target); // measures first
        std::vector<float> moments;
        for (const auto& record : draw.records)
            moments.push_back(record.moment);
        EXPECT_EQ(moments, c.moments) << System::toUtf8String(c.text);
        EXPECT_FLOAT_EQ(static_cast<float>(draw.totalTime()), c.total) << System::toUtf8String(c.text);
    }
    TextDraw draw(u"a<p5,6,7>b<p+1,+1,+1>c", options());
    draw.perCharacter = true;
    RecordingTarget target;
    draw.draw(&target);
    ASSERT_EQ(draw.records.size(), 3u);
    EXPECT_EQ(draw.records[0].z, 0.0f);
    EXPECT_EQ(draw.records[1].z, 7.0f);
    EXPECT_EQ(draw.records[2].z, 8.0f);
}

TEST_F(TextDrawTest, MeasuresBlocksLinesAndMargins) {
    struct Case {
        std::u16string text;
        float borderRatio;
        float shadow;
        bool vertical;
        float width, height;
        float left, right, top, bottom; // margins
    };
    // Boxes of 10 px have bearings of 1 px; an outline of b px makes margins of b / 2 + 1 minus the
    // bearing, a shadow adds 5 % of the size on the right and at the bottom.
    const Case cases[] = {
        {u"ab", 0.0f, 0.0f, false, 20.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {u"ab", 0.4f, 0.0f, false, 20.0f, 10.0f, 2.0f, 2.0f, 2.0f, 2.0f},
        {u"ab", 0.4f, 1.0f, false, 20.0f, 10.0f, 2.0f, 2.5f, 2.0f, 2.5f},
        {u"ab\nc", 0.0f, 0.0f, false, 20.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {u"ab\nc", 0.0f, 0.0f, true, 20.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {u"ab\nc", 0.4f, 0.0f, true, 20.0f, 20.0f, 2.0f, 2.0f, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        TextDrawOptions o = options();
        o.borderRatio = c.borderRatio;
        o.shadowStrength = c.shadow;
        o.vertical = c.vertical;
        TextDraw draw(c.text.c_str(), o);
        draw.draw(nullptr);
        const std::string text = System::toUtf8String(c.text) + (c.vertical ? " vertical" : "");
        EXPECT_FLOAT_EQ(draw.blockWidth(), c.width) << text;
        EXPECT_FLOAT_EQ(draw.blockHeight(), c.height) << text;
        EXPECT_FLOAT_EQ(draw.marginLeft(), c.left) << text;
        EXPECT_FLOAT_EQ(draw.marginRight(), c.right) << text;
        EXPECT_FLOAT_EQ(draw.marginTop(), c.top) << text;
        EXPECT_FLOAT_EQ(draw.marginBottom(), c.bottom) << text;
    }
}

TEST_F(TextDrawTest, LinesAlignAndColumnsRunRightToLeft) {
    TextDrawOptions centred = options();
    centred.lineAlignment = 0.5f;
    EXPECT_EQ(drawnBy(u"aaaa\naa", centred),
              (std::vector<std::string>{"0@0,8", "1@10,8", "2@20,8", "3@30,8", "4@10,18", "5@20,18"}));
    TextDrawOptions vertical = options();
    vertical.vertical = true;
    // Columns 10 px wide, the first at the right edge: each box (1 to 9 px right of its origin) sits in
    // the middle of its column, 9 px of vertical origin down from the pen.
    EXPECT_EQ(drawnBy(u"ab\nc", vertical), (std::vector<std::string>{"0@10,9", "1@10,19", "2@0,9"}));
}

TEST_F(TextDrawTest, StrikethroughIsOneLinePerRunShortenedByTheOutline) {
    struct Case {
        std::u16string text;
        float borderRatio;
        float shadow;
        std::vector<std::string> drawn;
    };
    // The fixtures' strikethrough: 1 px thick, its top 3 px above the baseline.
    const Case cases[] = {
        {u"<s10,,S>aaa", 0.0f, 0.0f, {"0@0,8", "1@10,8", "2@20,8", "line 0,5.5-30,5.5 1"}},
        {u"<s10,,S>aaa",
         0.2f,
         0.0f,
         {"0@1,9", "1@11,9", "2@21,9", "line 2,6.5-30,6.5 3 edge", "line 2,6.5-30,6.5 1"}},
        {u"<s10,,S>a<s20,,S>a<s10,,S>a",
         0.0f,
         0.0f,
         {"0@0,16", "line 0,13.5-10,13.5 1", "1@10,16 s20", "line 10,11-30,11 2", "2@30,16",
          "line 30,13.5-40,13.5 1"}},
        {u"<s10,,S>a\na", 0.0f, 0.0f, {"0@0,8", "line 0,5.5-10,5.5 1", "1@0,18", "line 0,15.5-10,15.5 1"}},
        {u"<s10,,S>a<#ff0000>a",
         0.0f,
         0.0f,
         {"0@0,8", "line 0,5.5-10,5.5 1", "1@10,8 fill 1,0,0", "line 10,5.5-20,5.5 1"}},
        {u"<s10,,S>a", 0.0f, 1.0f, {"0@0,8", "line 0.5,6-10.5,6 1 edge", "line 0,5.5-10,5.5 1"}},
    };
    for (const Case& c : cases) {
        TextDrawOptions o = options();
        o.borderRatio = c.borderRatio;
        o.shadowStrength = c.shadow;
        EXPECT_EQ(drawnBy(c.text, o), c.drawn) << System::toUtf8String(c.text);
    }
}

TEST_F(TextDrawTest, TagNumbersIgnoreTheProcessLocale) {
    // The program runs in the user's locale, which may write decimals with a comma.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    const auto drawn = drawnBy(u"a<s15.5>b<p+0.5,+0>c", options());
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(drawn, (std::vector<std::string>{"0@0,12.4", "1@10,12.4 s15.5", "2@26,12.4 s15.5"}));
}

// A far position makes the largest picture a texture may have, not a wrapped size; the pen stays
// finite, so every drawn position and per-character record does too.
TEST_F(TextDrawTest, FarPositionsMakeTheLargestPictureAndKeepThePenFinite) {
    struct Case {
        std::u16string text;
        uint32_t width, height;
    };
    // The largest float, which the conversion still reads: twice over it is infinite.
    const std::u16string largest = u"340282346638528859811704183484516925440";
    const Case cases[] = {
        {u"a<p16000,0>b", 16010, 10},
        {u"a<p4294967300,0>b", 16384, 10},
        {u"a<p9999999999,0>b", 16384, 10},
        {u"a<p0,9999999999>b", 10, 16384},
        {u"a<p-9999999999,0>b", 16384, 10},
        {u"a<p+" + largest + u",+0,+" + largest + u">b<p+" + largest + u",+0,+" + largest + u">c\nd", 16384,
         20},
    };
    for (const Case& c : cases) {
        const std::string text = System::toUtf8String(c.text);
        TextDrawOptions o = options();
        o.lineAlignment = 0.5f;
        TextDraw draw(c.text.c_str(), o);
        RecordingTarget target;
        draw.draw(&target);
        EXPECT_EQ(draw.pictureWidth(), c.width) << text;
        EXPECT_EQ(draw.pictureHeight(), c.height) << text;
        for (const std::string& drawn : target.drawn) {
            EXPECT_TRUE(drawn.find("inf") == std::string::npos && drawn.find("nan") == std::string::npos)
                << text << ": " << drawn;
        }
        TextDraw characters(c.text.c_str(), o);
        characters.perCharacter = true;
        RecordingTarget cells;
        characters.draw(&cells);
        for (const auto& record : characters.records) {
            EXPECT_TRUE(std::isfinite(record.centerX) && std::isfinite(record.centerY) &&
                        std::isfinite(record.z))
                << text << ": " << record.index;
        }
    }
}

TEST_F(TextDrawTest, DrawingWithoutMeasuringMeasuresFirst) {
    const std::u16string text = u"ab\n<s20>cd";
    TextDraw measured(text.c_str(), options());
    RecordingTarget first;
    measured.draw(nullptr);
    measured.draw(&first);
    TextDraw direct(text.c_str(), options());
    RecordingTarget second;
    direct.draw(&second);
    EXPECT_EQ(second.drawn, first.drawn);
    EXPECT_EQ(direct.pictureWidth(), measured.pictureWidth());
    EXPECT_EQ(direct.pictureHeight(), measured.pictureHeight());
}

TEST_F(TextDrawTest, LongTagLikeTextsAreLaidOutWithoutDeepRecursion) {
    struct Case {
        std::u16string text;
        int32_t characters;
    };
    const std::u16string body(200'000, u'a');
    const Case cases[] = {
        {u"<@" + body, 200'002},   // never closed: all characters
        {u"<@" + body + u">b", 1}, // a font nobody has: the default
        {u"<#" + body + u">b", 1},
    };
    for (const Case& c : cases) {
        TextDraw draw(c.text.c_str(), options());
        draw.draw(nullptr);
        EXPECT_EQ(draw.characterCount(), c.characters);
    }
}

} // namespace
