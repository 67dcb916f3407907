/*
 * Pins down how colours are read from text, written back and converted between float RGB, 8-bit
 * RGB and HSV. Text comes as narrow or UTF-16 strings or as a value of a System::IniFile section,
 * and thrownText turns an error into a string so that its exact wording can be compared. Float
 * channels run from 0 to 1, where a hex pair n stands for n / 255, and hue is a fraction of a full
 * turn.
 */
#include "media/Color.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using Media::Color;
using TestSupport::thrownText;

TEST(ColorText, ParseRGBA) {
    // Six digits leave alpha at 1; eight give it in the last pair, so 80 becomes 128 / 255.
    // Surrounding spaces do not count towards the length.
    struct Case {
        const char* text;
        Color expected;
    } cases[] = {{"FF0000", {1, 0, 0, 1}},
                 {"00000080", {0, 0, 0, 128.0f / 255.0f}},
                 {"  0a141e  ", {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}},
                 {"  FF8000  ", {1, 128 / 255.0f, 0, 1}},
                 {"ff800080", {1, 128 / 255.0f, 0, 128 / 255.0f}},
                 {"FFFFFFFF", {1, 1, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Color::parseRGBA(c.text), c.expected);
    }
    // Only spaces are blanks: a tab or a line end counts as a character.
    const char* wrongLength[] = {"",         "   ",      "ff80",         "FFF",
                                 "FFFFF",    "FFFFFFF",  "FFFFFFFFF",    "FF 00 00 00",
                                 "\t0a141e", "0a141e\t", " \t0a141e \t", "0a141e\n"};
    for (const char* text : wrongLength) {
        EXPECT_EQ(thrownText([&] { Color::parseRGBA(text); }), "RGB argument is invalid.") << text;
    }
    // Each text has six or eight characters after trimming, so it passes the length check and
    // fails on its digits. Signs and inner blanks need a strict digit check: std::stoi alone would
    // read the pairs "+1" and "1 " as 1.
    const char* notHex[] = {"GG0000", "-10000", " 10000x", "1 0000", "+1+1+1", "FF 00 00"};
    for (const char* text : notHex) {
        EXPECT_EQ(thrownText([&] { Color::parseRGBA(text); }), "invalid stoi argument") << text;
    }
}

TEST(ColorText, WideTextsParseAlike) {
    EXPECT_EQ(Color::parseRGBA(u"  ff800080 "), (Color{1, 128 / 255.0f, 0, 128 / 255.0f}));
    EXPECT_EQ(thrownText([] { Color::parseRGBA(u"\t0a141e"); }), "RGB argument is invalid.");
    EXPECT_EQ(thrownText([] { Color::parseRGBA(u"0a141\u00e9"); }), "invalid stoi argument");
}

TEST(ColorText, RGB8TakesExactlySixDigits) {
    EXPECT_EQ(Media::RGB8::parse(" FF8000 "), (Media::RGB8{255, 128, 0}));
    EXPECT_EQ(Media::RGB8::parse(u"0a0B0c"), (Media::RGB8{10, 11, 12}));
    for (const char* text : {"", "  ", "ff80", "ff8000ff", "\tff8000"}) {
        EXPECT_EQ(thrownText([&] { Media::RGB8::parse(text); }), "RGB argument is invalid.") << text;
    }
    EXPECT_EQ(thrownText([] { Media::RGB8::parse("ff80zz"); }), "invalid stoi argument");
}

TEST(ColorText, RGB8WritesSixLowerCaseDigits) {
    const struct {
        Media::RGB8 color;
        const char* text;
    } cases[] = {{{10, 11, 12}, "0a0b0c"}, {{255, 8, 0}, "ff0800"}, {{0, 0, 0}, "000000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.color.toHexString(), c.text);
        EXPECT_EQ(c.color.toHexU16String(), System::toWideString(c.text));
        EXPECT_EQ(Media::RGB8::parse(c.color.toHexString()), c.color);
    }
}

TEST(ColorValues, FromFloatRoundsHalvesUpAndClamps) {
    // 0.5 * 255 = 127.5 goes up to 128, 0.498 * 255 = 126.99 to 127 and 0.0019 * 255 = 0.48 down
    // to 0. Values outside 0 to 1 are held at the ends.
    EXPECT_EQ(Media::RGB8::fromFloat(1.2f, -0.1f, 0.5f), (Media::RGB8{255, 0, 128}));
    EXPECT_EQ(Media::RGB8::fromFloat(1 / 255.0f, 0.498f, 0.0019f), (Media::RGB8{1, 127, 0}));
}

TEST(ColorValues, RgbToHsv) {
    // Blue at 240 degrees has hue 2 / 3, and {1, 0, 0.5} at 330 degrees has 11 / 12. Greys have no
    // hue and black no saturation either; these are given as 0. For {0.2, 0.2, 0.4} the saturation
    // is (0.4 - 0.2) / 0.4 = 0.5.
    const struct {
        float r, g, b;
        Media::HSV expected;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, {0, 0, 0.5f}},
        {0, 0, 0, {0, 0, 0}},
        {0, 0, 1, {2 / 3.0f, 1, 1}},
        {1, 0, 0.5f, {11 / 12.0f, 1, 1}},
        {1, 0, 0, {0, 1, 1}},
        {0, 1, 0, {1 / 3.0f, 1, 1}},
        {0.5f, 1, 0, {0.25f, 1, 1}},
        {1, 0.5f, 0.5f, {0, 0.5f, 1}},
        {0.2f, 0.2f, 0.4f, {2 / 3.0f, 0.5f, 0.4f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << ", " << c.g << ", " << c.b);
        const Media::HSV hsv = Color::rgbToHsv(c.r, c.g, c.b);
        EXPECT_NEAR(hsv.h, c.expected.h, 1e-6);
        EXPECT_NEAR(hsv.s, c.expected.s, 1e-6);
        EXPECT_NEAR(hsv.v, c.expected.v, 1e-6);
    }
}

void expectColorNear(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5);
    EXPECT_NEAR(actual.g, expected.g, 1e-5);
    EXPECT_NEAR(actual.b, expected.b, 1e-5);
    EXPECT_EQ(actual.a, expected.a);
}

TEST(ColorValues, HsvToRgbWrapsTheHue) {
    // Whole turns are dropped: 1.25 acts as 0.25 and -0.25 as 0.75. In the last case the smallest
    // channel is 0.8 * (1 - 0.5) = 0.4.
    const struct {
        Media::HSV hsv;
        Color expected;
    } cases[] = {
        {{0.25f, 1, 1}, {0.5f, 1, 0, 1}},
        {{1.25f, 1, 1}, {0.5f, 1, 0, 1}},
        {{-0.25f, 1, 1}, {0.5f, 0, 1, 1}},
        {{0.75f, 1, 1}, {0.5f, 0, 1, 1}},
        {{0, 0, 0.5f}, {0.5f, 0.5f, 0.5f, 1}},
        {{11 / 12.0f, 1, 1}, {1, 0, 0.5f, 1}},
        {{0.5f, 0.5f, 0.8f}, {0.4f, 0.8f, 0.8f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hsv.h);
        expectColorNear(Color::hsvToRgb(c.hsv), c.expected);
    }
}

// Every 8-bit colour on a coarse grid comes back from HSV and through its text.
TEST(ColorValues, RoundTripsThroughHsvAndText) {
    // The steps 15, 17 and 51 all divide 255, so each channel reaches both 0 and 255, in 18 * 16 *
    // 6 = 1728 colours. The rounding in fromFloat absorbs small float errors of the trip through
    // HSV.
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 51) {
                const Media::RGB8 color{uint8_t(r), uint8_t(g), uint8_t(b)};
                const Color back = Color::hsvToRgb(Color::rgbToHsv(r / 255.0f, g / 255.0f, b / 255.0f));
                EXPECT_EQ(Media::RGB8::fromFloat(back.r, back.g, back.b), color) << color.toHexString();
                EXPECT_EQ(Media::RGB8::parse(color.toHexU16String()), color);
            }
        }
    }
}

TEST(ColorText, SettingsValuesConvert) {
    System::IniFile ini;
    ini.loadMemory("[s]\nred=FF0000\nhalf= 00000080 \nlower=ff8000\n");
    const auto& s = ini.findSection("s");
    EXPECT_EQ(Media::toRGBA(s.getValue("red")), (Color{1, 0, 0, 1}));
    EXPECT_EQ(Media::toRGBA(s.getValue("half")), (Color{0, 0, 0, 128.0f / 255.0f}));
    EXPECT_EQ(Media::toRGBA(s.getValue("lower")), (Color{1, 128.0f / 255.0f, 0, 1}));
}

TEST(ColorText, SettingsValueErrorsNameFileLineSectionAndKey) {
    TestSupport::TempFolder folder;
    folder.writeFile("bad%s.ini", "[Layout]\nempty=\nrgb=FFF\nnothex=GG0000\n");
    const std::u16string path = folder.wide("bad%s.ini");
    System::IniFile ini;
    ini.loadFile(path);
    const auto& s = ini.findSection("Layout");
    auto expected = [&](int line, const std::string& key) {
        return "ini file parameter invalid format(RGB) or undefined.\n\n[Note]\nfile=" +
               System::toUtf8String(path) + "(line " + std::to_string(line) + ") section=Layout key=" + key +
               "\n\n[Place]\nSystem::IniFile::VALUE::toRGBA()";
    };
    const struct {
        const char* key;
        int line;
    } cases[] = {{"empty", 2}, {"rgb", 3}, {"nothex", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Made anew for each key, so the single error counted below belongs to that key alone.
        TestSupport::LogCapture log;
        EXPECT_EQ(thrownText([&] { Media::toRGBA(s.getValue(c.key)); }), expected(c.line, c.key));
        // The builder logs the failure once.
        EXPECT_EQ(log.of(System::Log::Type::Error).size(), 1u);
    }
}

} // namespace
