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
    struct Case {
        const char* text;
        Color expected;
    } cases[] = {{"FF0000", {1, 0, 0, 1}},
                 {"00000080", {0, 0, 0, 128.0f / 255.0f}},
                 {" \t0a141e \t", {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}},
                 {"FFFFFFFF", {1, 1, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Color::parseRGBA(c.text), c.expected);
    }
    const char* wrongLength[] = {"", "FFF", "FFFFF", "FFFFFFF", "FFFFFFFFF", "FF 00 00 00"};
    for (const char* text : wrongLength) {
        EXPECT_EQ(thrownText([&] { Color::parseRGBA(text); }), "RGB argument is invalid.") << text;
    }
    const char* notHex[] = {"GG0000", "-10000", " 10000x", "1 0000", "+1+1+1", "FF 00 00"};
    for (const char* text : notHex) {
        EXPECT_EQ(thrownText([&] { Color::parseRGBA(text); }), "invalid stoi argument") << text;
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
        TestSupport::LogCapture log;
        EXPECT_EQ(thrownText([&] { Media::toRGBA(s.getValue(c.key)); }), expected(c.line, c.key));
        // The builder logs the failure once.
        EXPECT_EQ(log.of(System::Log::Type::Error).size(), 1u);
    }
}

} // namespace
