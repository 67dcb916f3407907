#include "effect/ScriptFile.h"

#include "core/Text.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Effect::ScriptFileParser;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Sections as "name|text" for readable comparisons.
std::vector<std::string> shown(const std::vector<ScriptFileParser::ScriptSection>& sections) {
    std::vector<std::string> out;
    for (const auto& section : sections) {
        out.push_back(System::toUtf8String(section.name) + "|" + section.text);
    }
    return out;
}

struct FileCase {
    const char* file;
    std::string bytes;
    bool wholeFileSplit;
    std::vector<std::string> expected;
};

class ScriptFileTest : public ::testing::TestWithParam<FileCase> {
protected:
    TestSupport::TempFolder folder;
};

TEST_P(ScriptFileTest, SplitsAsTheNameAndFlagSay) {
    const FileCase& row = GetParam();
    folder.writeFile(row.file, row.bytes);
    EXPECT_EQ(shown(ScriptFileParser::loadScriptFile(folder.wide(row.file), false, row.wholeFileSplit)),
              row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScriptFileTest,
    ::testing::Values(
        // A title without "@" keeps the file whole, marker lines and all.
        FileCase{"Wave.anm2", "--track0:a\n@Blur\nx=1\n", false, {"Wave|--track0:a\n@Blur\nx=1\n"}},
        // Text above the first marker is dropped; names are trimmed of spaces and take the title after them.
        FileCase{"@Tools.anm2",
                 "head\n@Blur\r\nblur()\r\n@ Glow \nglow()\n",
                 false,
                 {"Blur@Tools|blur()\r\n", "Glow@Tools|glow()\n"}},
        // The program folder's files get no base name; a lone CR ends a line too.
        FileCase{"script.anm2", "@Blur\rb\r@Glow\rg", true, {"Blur|b\r", "Glow|g"}},
        // A marker without a name drops the text after it; a marker on the last line has empty text.
        FileCase{"@T.obj2", "@A\na\n@  \nlost\n@B", false, {"A@T|a\n", "B@T|"}},
        // Only the first byte of a line makes a marker.
        FileCase{"@T.obj2", "@A\n x@y\n--@z\n", false, {"A@T| x@y\n--@z\n"}},
        // The text ends at its first zero byte.
        FileCase{"Zero.anm2", std::string("ab\0cd", 5), false, {"Zero|ab"}},
        // A name without a dot is all title; the title comes after the last dot only.
        FileCase{"@a.b.anm2", "@X\n", false, {"X@a.b|"}}, FileCase{"plain", "t", false, {"plain|t"}}));

TEST(ScriptFileOlderTest, OlderFilesAreReadAsCp932) {
    TestSupport::TempFolder folder;
    // "@移動" and "速さ" in CP932.
    folder.writeFile("@古.anm", "@\x88\xda\x93\xae\n--track0:\x91\xac\x82\xb3\n");
    EXPECT_THAT(shown(ScriptFileParser::loadScriptFile(folder.wide("@古.anm"), true, false)),
                ElementsAre("移動@古|--track0:速さ\n"));
}

TEST(ScriptFileMissingTest, AFileThatCannotBeReadGivesNothingAndAWarning) {
    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    EXPECT_TRUE(ScriptFileParser::loadScriptFile(folder.wide("script.obj2"), false, true).empty());
    EXPECT_THAT(
        log.of(System::Log::Type::Warn),
        ElementsAre(HasSubstr("Effect::ScriptFileParser::loadScriptFile: script file load faild.\n")));
}

} // namespace
