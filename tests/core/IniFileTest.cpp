/*
 * Checks an INI document from reading through look-up and conversion to writing, against exact
 * texts, line numbers, log lines and error messages. Documents come from files in a temporary
 * folder or from text in memory, and dump turns them into a sorted map that can be compared whole.
 * Log output and thrown messages are compared literally, so rewording one in the INI code means
 * changing the expected text here too. The writing tests also look at the folder itself, to show
 * that a failed save leaves the old file and nothing else.
 */
#include "core/IniFile.h"

#include "core/FileName.h"
#include "core/Text.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace System;
using TestSupport::FileSizeLimit;
using TestSupport::LogCapture;
using TestSupport::TempFolder;
using TestSupport::thrownText;

namespace {

// section -> key -> "text@line", sorted, so that documents compare whatever their hash order.
using Dump = std::map<std::string, std::map<std::string, std::string>>;

Dump dump(const IniFile& ini) {
    Dump out;
    for (const auto& [name, section] : ini.sections()) {
        auto& keys = out[name];
        for (const auto& [key, value] : section) {
            keys[key] = value.text + "@" + std::to_string(value.line);
        }
    }
    return out;
}

std::string utf8(const std::u16string& text) {
    return toUtf8String(text);
}

// Returns the full path of the file it wrote, so that the call can stand directly inside loadFile.
std::u16string writeText(const TempFolder& folder, const std::string& name, const std::string& bytes) {
    folder.writeFile(name, bytes);
    return folder.wide(name);
}

// Counts the direct entries of the folder, files and subfolders alike. The save tests use it to
// notice a temporary file left behind.
std::size_t entryCount(const TempFolder& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder.path()),
                                                  std::filesystem::directory_iterator()));
}

// Builds the full text of a thrown error. The "()" after the place is added here, so callers pass
// the bare function name; an empty note still leaves its blank line under the heading.
std::string errorText(const std::string& message, const std::string& note, const std::string& place) {
    return message + "\n\n[Note]\n" + note + "\n\n[Place]\n" + place + "()";
}

} // namespace

// ---- grammar ----

TEST(IniGrammar, Cases) {
    struct Case {
        const char* name;
        std::string text;
        Dump expected;
        // Line numbers, counted from 1 and in file order, that must each give one warning.
        std::vector<int> illegalLines;
    };
    // Kept apart from the texts because a hex escape takes in every hex digit that follows:
    // written in one literal, the last byte and the "a" of "a=1" would run together.
    const std::string mark = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"LF", "[s]\na=1\nb=2\n", {{"s", {{"a", "1@2"}, {"b", "2@3"}}}}, {}},
        {"CRLF", "[s]\r\na=1\r\nb=2\r\n", {{"s", {{"a", "1@2"}, {"b", "2@3"}}}}, {}},
        {"no final line end", "[s]\r\na=1\r\nb=2", {{"s", {{"a", "1@2"}, {"b", "2@3"}}}}, {}},
        {"any mix of CRs at the end", "[s]\r\r\na=1\r\r\n", {{"s", {{"a", "1@2"}}}}, {}},
        {"CR inside a line stays", "[s]\na=1\rb=2\n", {{"s", {{"a", "1\rb=2@2"}}}}, {}},
        {"nothing is trimmed", "[s]\na = b\n", {{"s", {{"a ", " b@2"}}}}, {}},
        {"first = splits", "[s]\na=b=c\n", {{"s", {{"a", "b=c@2"}}}}, {}},
        {"empty key and value", "[s]\n=v\nk=\n", {{"s", {{"", "v@2"}, {"k", "@3"}}}}, {}},
        {"spaces belong to the name", "[ s ]\na=1\n", {{" s ", {{"a", "1@2"}}}}, {}},
        {"comments only at the start", "[s]\n;a=1\n ;b=2\n", {{"s", {{" ;b", "2@3"}}}}, {}},
        {"blank and comment lines are counted", "\n;x\n\n[s]\nbad\na=1\n", {{"s", {{"a", "1@6"}}}}, {5}},
        {"key before any header", "a=1\n[s]\nb=2\n", {{"s", {{"b", "2@3"}}}}, {1}},
        {"[] names the empty section, keys under it are illegal",
         "[]\na=1\n[s]\nb=2\n",
         {{"", {}}, {"s", {{"b", "2@4"}}}},
         {2}},
        {"a space after the bracket is no header",
         "[s]\na=1\n[t] \nb=2\n",
         {{"s", {{"a", "1@2"}, {"b", "2@4"}}}},
         {3}},
        {"a byte-order mark at the start is skipped",
         mark + "[s]\na=1\n[t]\nb=2\n",
         {{"s", {{"a", "1@2"}}}, {"t", {{"b", "2@4"}}}},
         {}},
        {"a byte-order mark elsewhere stays", "[s]\n" + mark + "a=1\n", {{"s", {{mark + "a", "1@2"}}}}, {}},
        {"only one mark is skipped", mark + mark + "[s]\n", {}, {1}},
        {"a header continues its section",
         "[s]\na=1\n[t]\nb=2\n[s]\nc=3\n",
         {{"s", {{"a", "1@2"}, {"c", "3@6"}}}, {"t", {{"b", "2@4"}}}},
         {}},
        {"a lone bracket is illegal", "[\n]\n[s]\n", {{"s", {}}}, {1, 2}},
        {"names are case-sensitive",
         "[s]\na=1\nA=2\n[S]\n",
         {{"s", {{"a", "1@2"}, {"A", "2@3"}}}, {"S", {}}},
         {}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = writeText(folder, "grammar.ini", c.text);
        LogCapture log;
        IniFile ini;
        ini.loadFile(path);
        EXPECT_EQ(dump(ini), c.expected);
        std::vector<std::string> expectedWarnings;
        for (int line : c.illegalLines) {
            expectedWarnings.push_back("System::IniFile::loadFile: ini file line illegal format. file=" +
                                       utf8(path) + "(line " + std::to_string(line) + ")");
        }
        // Comparing the whole list also fails on a surplus warning or a wrong order, not just on a
        // missing one.
        EXPECT_EQ(log.of(Log::Type::Warn), expectedWarnings);

        // The same text from memory reads alike and warns in its own words.
        log.clear();
        // Needs a document of its own: loadMemory adds to what is there, so reading into the first
        // one would turn every key into a duplicate.
        IniFile memory;
        memory.loadMemory(c.text);
        EXPECT_EQ(dump(memory), c.expected);
        std::vector<std::string> memoryWarnings;
        for (int line : c.illegalLines) {
            memoryWarnings.push_back("System::IniFile::loadMemory: illegal format. line=" +
                                     std::to_string(line));
        }
        EXPECT_EQ(log.of(Log::Type::Warn), memoryWarnings);
    }
}

TEST(IniGrammar, DuplicateKeyKeepsTheFirstValueAndNamesTheSecondLine) {
    TempFolder folder;
    const std::u16string path = writeText(folder, "dup.ini", "[s]\na=1\nb=x\na=2\n");
    LogCapture log;
    IniFile ini;
    ini.loadFile(path);
    EXPECT_EQ(ini.findSection("s").findValue("a").text, "1");
    EXPECT_EQ(ini.findSection("s").findValue("a").line, 2u);
    const std::vector<std::string> expected = {
        "System::IniFile::loadFile: ini file parameter duplicate key? file=" + utf8(path) +
        "(line 4) section=s key=a"};
    EXPECT_EQ(log.of(Log::Type::Warn), expected);

    log.clear();
    IniFile memory;
    memory.loadMemory("[s]\na=1\na=2\n");
    EXPECT_EQ(memory.findSection("s").findValue("a").text, "1");
    EXPECT_EQ(log.of(Log::Type::Warn),
              std::vector<std::string>{"System::IniFile::loadMemory: parameter duplicate key? line=3"});
}

TEST(IniGrammar, LoadFileLogsTheSectionCount) {
    TempFolder folder;
    const std::u16string path = writeText(folder, "count.ini", "[a]\n[b]\nx=1\n");
    LogCapture log;
    IniFile ini;
    ini.loadFile(path);
    // Section a has no keys but is counted, which makes two.
    EXPECT_EQ(log.of(Log::Type::Verbose),
              std::vector<std::string>{"System::IniFile::loadFile: load ini file : " + utf8(path) +
                                       " (section=2)"});
}

TEST(IniGrammar, MergeKeepsFirstValuesSilentlyAndAddsTheRest) {
    TempFolder folder;
    const std::u16string user = writeText(folder, "user.conf", "[s]\na=1\n");
    const std::u16string shipped = writeText(folder, "shipped.conf", "[s]\na=2\nb=3\n[t]\nc=4\n");
    LogCapture log;
    IniFile ini;
    ini.loadFile(user);
    ini.loadFile(shipped, true);
    EXPECT_EQ(dump(ini), (Dump{{"s", {{"a", "1@2"}, {"b", "3@3"}}}, {"t", {{"c", "4@5"}}}}));
    EXPECT_EQ(ini.path(), user);
    EXPECT_TRUE(log.of(Log::Type::Warn).empty());
}

// A path that names a folder opens but has no size to read in one piece; it reads as nothing.
TEST(IniGrammar, AFolderReadsAsNothing) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "folder.ini");
    LogCapture log;
    IniFile ini;
    // Something must be in the document first; otherwise an empty result would not show that the
    // load cleared it.
    ini.loadMemory("[s]\na=1\n");
    ini.loadFile(folder.wide("folder.ini"));
    EXPECT_TRUE(ini.sections().empty());
    EXPECT_TRUE(log.of(Log::Type::Warn).empty());
    EXPECT_TRUE(log.of(Log::Type::Error).empty());
}

TEST(IniGrammar, ReplaceModeEmptiesTheDocumentAndAMissingFileReadsAsNothing) {
    TempFolder folder;
    IniFile ini;
    ini.loadMemory("[s]\na=1\n");
    LogCapture log;
    const std::u16string missing = folder.wide("missing.ini");
    ini.loadFile(missing);
    EXPECT_TRUE(ini.sections().empty());
    EXPECT_EQ(ini.path(), missing);
    // Not even the verbose line with the section count appears, so a missing file passes in
    // silence. The path is remembered all the same, which lets a later save create the file there.
    EXPECT_TRUE(log.lines().empty());

    // Merging a missing file changes nothing.
    ini.loadMemory("[s]\na=1\n");
    ini.loadFile(missing, true);
    EXPECT_EQ(dump(ini), (Dump{{"s", {{"a", "1@2"}}}}));
}

TEST(IniGrammar, VariablesExpandButWarningsShowThePathAsGiven) {
    TempFolder folder;
    folder.makeFolder("data");
    // Must come before loadFile, which looks the variable up. With these arguments %AppData% leads
    // to the data folder made above.
    FileName::initializeVariableList(folder.wide(), folder.wide("home"));
    const std::u16string expanded = writeText(folder, "data/x.conf", "[s]\nbad\n");
    LogCapture log;
    IniFile ini;
    ini.loadFile(u"%AppData%/x.conf");
    EXPECT_EQ(ini.path(), expanded);
    EXPECT_EQ(log.of(Log::Type::Warn),
              std::vector<std::string>{
                  "System::IniFile::loadFile: ini file line illegal format. file=%AppData%/x.conf(line 2)"});
    EXPECT_EQ(log.of(Log::Type::Verbose),
              std::vector<std::string>{"System::IniFile::loadFile: load ini file : " + utf8(expanded) +
                                       " (section=1)"});
}

TEST(IniGrammar, LoadMemoryAddsToTheDocument) {
    IniFile ini;
    ini.loadMemory("[s]\na=1\n");
    ini.loadMemory("[s]\nb=2\n[t]\n");
    EXPECT_EQ(dump(ini), (Dump{{"s", {{"a", "1@2"}, {"b", "2@2"}}}, {"t", {}}}));
}

TEST(IniGrammar, AnsiModeReadsCp932) {
    TempFolder folder;
    // "[設定]", "名前=表" (0x5C, a backslash, as second byte of 表) and a comment in CP932.
    const std::u16string path =
        writeText(folder, "old.ini", "[\x90\xDD\x92\xE8]\r\n;\x96\xBC\r\n\x96\xBC\x91\x4F=\x95\x5C\r\n");
    IniFile ini;
    ini.loadFile(path, false, true);
    EXPECT_EQ(dump(ini), (Dump{{"設定", {{"名前", "表@3"}}}}));
}

// ---- look-ups ----

TEST(IniLookup, MissingSectionsAndKeys) {
    IniFile ini;
    ini.loadMemory("[shortcut.2]\nkey=1\n[s]\na=\n");
    const IniFile::SectionRef missing = ini.findSection("none");
    EXPECT_TRUE(missing.section->empty());
    EXPECT_EQ(*missing.name, "");
    EXPECT_EQ(missing.section, ini.findSection("other").section); // one shared empty section
    // A missing key gives the same shared empty value whether or not its section exists. That
    // value belongs to no document, so its owner is null and callers must not treat it as an entry
    // they can fill in.
    EXPECT_EQ(&missing.findValue("a"), &ini.findSection("s").findValue("missing"));
    EXPECT_EQ(missing.findValue("a").owner, nullptr);
    EXPECT_TRUE(ini.sections().count("none") == 0);

    // The name and number are joined with a dot, so this asks for "shortcut.2".
    EXPECT_EQ(ini.findSection("shortcut", 2).findValue("key").text, "1");
    EXPECT_EQ(*ini.findSection("shortcut", 2).name, "shortcut.2");

    // The section's getValue throws for a missing key, whereas findValue returns the empty value.
    // The "%d" in the key has to come out unchanged, which shows that names are not used as format
    // strings.
    EXPECT_EQ(thrownText([&] { ini.findSection("s").getValue("b%d"); }),
              errorText("ini file parameter undefined.", " section=s key=b%d",
                        "System::IniFile::SectionRef::getValue"));
    // An existing key with an empty text is defined, so getValue returns it and does not throw.
    EXPECT_EQ(ini.findSection("s").getValue("a").line, 4u);

    // getValue and getSection create what is missing.
    IniFile::VALUE& created = ini.getValue("new", "k");
    EXPECT_EQ(created.text, "");
    EXPECT_EQ(created.owner, &ini);
    EXPECT_EQ(created.line, 0u);
    EXPECT_EQ(&ini.getValue("new", "k"), &created);
    EXPECT_TRUE(ini.getSection("empty").empty());
    // The four are shortcut.2, s, new and empty. The failed look-ups for none and other added
    // nothing.
    EXPECT_EQ(ini.sections().size(), 4u);
}

// Numbered names are printed into 64 bytes: a long base name is cut at 63 characters, dot and number
// included.
TEST(IniLookup, NumberedSectionNamesFitTheNameBuffer) {
    // With 61 letters, ".7" brings the name to exactly 63 characters and it fits. ".12" would
    // bring it to 64, so the last digit is lost and the look-up lands on the section ending in
    // ".1". The 70 letters c are cut to 63 before the dot is reached, so their number 5 has no
    // effect.
    const std::string base(61, 'b');
    IniFile ini;
    ini.loadMemory("[" + base + ".7]\nk=seven\n[" + base + ".1]\nk=cut\n[" + std::string(63, 'c') +
                   "]\nk=whole\n[x.-3]\nk=negative\n");
    EXPECT_EQ(ini.findSection(base, 7).findValue("k").text, "seven");
    EXPECT_EQ(ini.findSection(base, 12).findValue("k").text, "cut");
    EXPECT_EQ(ini.findSection(std::string(70, 'c'), 5).findValue("k").text, "whole");
    EXPECT_EQ(ini.findSection("x", -3).findValue("k").text, "negative");
}

// Long sections are found through an index, short ones key by key; both must agree, also across a
// section that is continued later and keys added after the values were handed out.
TEST(IniLookup, ManySectionsAndKeysStayFoundAndInPlace) {
    std::string text;
    for (int s = 0; s < 300; ++s) {
        text += "[s" + std::to_string(s) + "]\n";
        // Key counts run from 0 to 39 and repeat, so the sections fall on both sides of whatever
        // length switches to the index. Each value holds its section and key: k5 of s39 is 39005.
        for (int k = 0; k < s % 40; ++k) {
            text += "k" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\n";
        }
    }
    text += "[s39]\nk0=dup\nlate=1\n"; // continues a long section; the duplicate keeps the first value
    LogCapture log;
    IniFile ini;
    ini.loadMemory(text);
    EXPECT_EQ(log.of(Log::Type::Warn).size(), 1u);
    EXPECT_EQ(ini.sections().size(), 300u);
    for (int s = 0; s < 300; ++s) {
        const IniFile::SectionRef section = ini.findSection("s" + std::to_string(s));
        ASSERT_EQ(*section.name, "s" + std::to_string(s));
        // Only s39 has one key more, the late one from its continuation; the repeated k0 adds
        // none.
        EXPECT_EQ(section.section->size(), static_cast<size_t>(s % 40 + (s == 39 ? 1 : 0)));
        for (int k = 0; k < s % 40; ++k) {
            EXPECT_EQ(section.getValue("k" + std::to_string(k)).text, std::to_string(s * 1000 + k));
        }
        EXPECT_TRUE(section.findValue("k40").empty());
    }
    EXPECT_EQ(ini.findSection("s39").getValue("late").line, 5953u);

    // References and section pointers handed out must survive growth. The loop below adds 2000
    // keys to this very section and 2000 new sections, so storage that moved its elements would
    // leave held and heldSection dangling.
    IniFile::VALUE& held = ini.getValue("s39", "k5");
    const IniFile::SectionRef heldSection = ini.findSection("s39");
    for (int k = 0; k < 2000; ++k) {
        ini.getValue("s39", "new" + std::to_string(k)).text = std::to_string(k);
        ini.getValue("made" + std::to_string(k), "k");
    }
    EXPECT_EQ(&ini.getValue("s39", "k5"), &held);
    EXPECT_EQ(held.text, "39005");
    EXPECT_EQ(ini.findSection("s39").section, heldSection.section);
    EXPECT_EQ(ini.findSection("s39").getValue("new1999").text, "1999");
    EXPECT_EQ(ini.sections().size(), 2300u);
    // The note finds section and key for the held value even after all the insertions, so that
    // search has to keep up with the document's growth.
    EXPECT_EQ(held.getErrorNote(), u" section=s39 key=k5");
}

TEST(IniLookup, SectionsAreFoundInAnyOrderOfLookUps) {
    IniFile ini;
    ini.loadMemory("[a]\nk=a\n[b]\nk=b\n[c]\nk=c\n[d]\nk=d\n[b]\nl=b2\n");
    // Each letter is one look-up. The strings go through the sections in file order, backwards,
    // with repeats and with jumps, and x names a section that does not exist. A miss between two
    // hits must not spoil the next hit, whatever position the search remembers.
    const char* orders[] = {"abcd", "aabbccdd", "dcba", "axbxcxdx", "dbca", "ddda", "xxab"};
    for (const char* order : orders) {
        for (const char* name = order; *name; ++name) {
            const IniFile::SectionRef section = ini.findSection(std::string(1, *name));
            if (*name == 'x') {
                EXPECT_TRUE(section.section->empty()) << order;
                continue;
            }
            EXPECT_EQ(*section.name, std::string(1, *name)) << order;
            EXPECT_EQ(section.findValue("k").text, std::string(1, *name)) << order;
        }
    }
    // The key l was read after d, when b was continued, so it must have joined the earlier
    // section.
    EXPECT_EQ(ini.findSection("b").findValue("l").text, "b2");
    ini.getSection("e");
    EXPECT_EQ(*ini.findSection("e").name, "e");

    // A document emptied and read again starts its guesses anew.
    ini.loadFile(u"/nonexistent/zelto.ini");
    ini.loadMemory("[z]\nk=z\n");
    EXPECT_TRUE(ini.findSection("e").section->empty());
    EXPECT_EQ(ini.findSection("z").findValue("k").text, "z");
}

TEST(IniLookup, SplitKeepsEmptyPiecesAndTheSource) {
    IniFile ini;
    ini.loadMemory("[s]\na=16,-16\nb=a,,b\nc=\nd=x/y/\n");
    const auto& section = ini.findSection("s");
    struct Case {
        const char* key;
        const char* separator;
        std::vector<std::string> pieces;
    } cases[] = {{"a", ",", {"16", "-16"}}, {"b", ",", {"a", "", "b"}},
                 {"c", ",", {""}},          {"d", "/", {"x", "y", ""}},
                 {"b", ",,", {"a", "b"}},   {"a", "", {"16,-16"}}}; // an empty separator cuts nothing
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const IniFile::VALUE& value = section.getValue(c.key);
        const auto pieces = value.split(c.separator);
        std::vector<std::string> texts;
        for (const auto& piece : pieces) {
            texts.push_back(piece.text);
            // A piece points back to the value it was cut from and does not stand alone; error
            // notes rely on this to name the key.
            EXPECT_EQ(piece.source, &value);
            EXPECT_EQ(piece.owner, &ini);
            EXPECT_EQ(piece.line, value.line);
        }
        EXPECT_EQ(texts, c.pieces);
    }
    EXPECT_EQ(section.getValue("a").split(",")[1].toInt(), -16);
}

// ---- conversions ----

TEST(IniConversion, ValuesThatConvert) {
    IniFile ini;
    // Numbers may have blanks in front and other text behind, so " -5" and "12px" both convert and
    // "1e3x" gives 1000. The limits of a 32-bit integer are still accepted. A byte that is not
    // valid UTF-8 turns into the replacement character and does not throw.
    ini.loadMemory("[s]\n"
                   "px=12px\nneg= -5\nplus=+7\nmin=-2147483648\nmax=2147483647\n"
                   "f=1.5\nfe=1e3x\nd=0.25\nhex=0x10\n"
                   "str=日本語\nbad=\xFF\n");
    const auto& s = ini.findSection("s");
    EXPECT_EQ(s.getValue("px").toInt(), 12);
    EXPECT_EQ(s.getValue("neg").toInt(), -5);
    EXPECT_EQ(s.getValue("plus").toIntOr(0), 7);
    EXPECT_EQ(s.getValue("min").toInt(), INT32_MIN);
    EXPECT_EQ(s.getValue("max").toInt(), INT32_MAX);
    EXPECT_EQ(s.getValue("f").toFloat(), 1.5f);
    EXPECT_EQ(s.getValue("fe").toFloatOr(0.0f), 1000.0f);
    EXPECT_EQ(s.getValue("d").toDouble(), 0.25);
    EXPECT_EQ(s.getValue("hex").toDouble(), 16.0);
    EXPECT_EQ(s.getValue("str").toString(), u"日本語");
    EXPECT_EQ(s.getValue("bad").toString(), u"\uFFFD");

    // The Or variants give their fallback for a missing value. They do not use it for a text that
    // is present but malformed, which still throws, as the next test shows.
    const IniFile::VALUE& none = s.findValue("none");
    EXPECT_EQ(none.toIntOr(9), 9);
    EXPECT_EQ(none.toFloatOr(2.5f), 2.5f);
    EXPECT_EQ(none.toStringOr(u"既定"), u"既定");
}

TEST(IniConversion, ErrorsNameFileLineSectionAndKey) {
    TempFolder folder;
    const std::u16string path = writeText(folder, "bad%s.ini",
                                          "[Layout]\nempty=\nWidth=abc\nbig=2147483648\n"
                                          "huge=1e40\nvast=1e400\nrgb=FFF\n"
                                          "[p%d]\nk%s=x\n");
    IniFile ini;
    ini.loadFile(path);
    const auto& s = ini.findSection("Layout");
    const std::string file = "file=" + utf8(path);
    auto note = [&](int line, const std::string& key) {
        return file + "(line " + std::to_string(line) + ") section=Layout key=" + key;
    };
    const std::string intPlace = "System::IniFile::VALUE::toInt";
    const std::string floatPlace = "System::IniFile::VALUE::toFloat";
    const std::string doublePlace = "System::IniFile::VALUE::toDouble";
    const std::string stringPlace = "System::IniFile::VALUE::toString";
    // Each conversion has two messages. The plain one says "or undefined" and is used for empty
    // and malformed texts alike; the Or variants leave that out, since they answer an undefined
    // value with the fallback. Both kinds name the plain conversion as the place.
    const std::string intMissing = "ini file parameter invalid format(int) or undefined.";
    const std::string intBad = "ini file parameter invalid format(int).";
    const std::string floatMissing = "ini file parameter invalid format(float) or undefined.";
    const std::string floatBad = "ini file parameter invalid format(float).";
    const std::string doubleMissing = "ini file parameter invalid format(double) or undefined.";
    const std::string stringMissing = "ini file parameter invalid format(UTF8) or undefined.";
    struct Case {
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {[&] { s.getValue("empty").toInt(); }, errorText(intMissing, note(2, "empty"), intPlace)},
        {[&] { s.getValue("Width").toInt(); }, errorText(intMissing, note(3, "Width"), intPlace)},
        {[&] { s.getValue("Width").toIntOr(1); }, errorText(intBad, note(3, "Width"), intPlace)},
        {[&] { s.getValue("big").toIntOr(1); }, errorText(intBad, note(4, "big"), intPlace)},
        {[&] { s.getValue("empty").toFloat(); }, errorText(floatMissing, note(2, "empty"), floatPlace)},
        {[&] { s.getValue("Width").toFloat(); }, errorText(floatMissing, note(3, "Width"), floatPlace)},
        {[&] { s.getValue("Width").toFloatOr(1); }, errorText(floatBad, note(3, "Width"), floatPlace)},
        {[&] { s.getValue("huge").toFloatOr(1); }, errorText(floatBad, note(5, "huge"), floatPlace)},
        {[&] { s.getValue("empty").toDouble(); }, errorText(doubleMissing, note(2, "empty"), doublePlace)},
        {[&] { s.getValue("vast").toDouble(); }, errorText(doubleMissing, note(6, "vast"), doublePlace)},
        {[&] { s.getValue("empty").toString(); }, errorText(stringMissing, note(2, "empty"), stringPlace)},
        // A "%" in a path, section or key is plain text.
        {[&] { ini.findSection("p%d").getValue("k%s").toInt(); },
         errorText(intMissing, file + "(line 9) section=p%d key=k%s", intPlace)},
        // A piece names the key of the value it was cut from.
        {[&] { s.getValue("rgb").split(",")[0].split("F")[1].toInt(); },
         errorText(intMissing, note(7, "rgb"), intPlace)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new capture for each case, so that the count below covers one failure alone.
        LogCapture log;
        EXPECT_EQ(thrownText(c.call), c.expected);
        // The builder logs the failure once.
        EXPECT_EQ(log.of(Log::Type::Error).size(), 1u);
    }
}

TEST(IniConversion, NotesWithoutFileLineOrOwner) {
    IniFile ini;
    ini.loadMemory("[s]\na=1\n");
    EXPECT_EQ(ini.findSection("s").getValue("a").getErrorNote(), u" section=s key=a");

    TempFolder folder;
    IniFile loaded;
    loaded.loadFile(writeText(folder, "n.ini", "[s]\na=1\n"));
    const std::u16string file = u"file=" + folder.wide("n.ini");
    EXPECT_EQ(loaded.getValue("t", "made").getErrorNote(), file + u" section=t key=made");
    EXPECT_EQ(loaded.findSection("s").getValue("a").getErrorNote(7), file + u"(line 7) section=s key=a");

    // The copy still has its owner and line, which give the first half of the note. Section and
    // key are not stored in the value but searched for in the document, so keep a reference where
    // the full note matters.
    const IniFile::VALUE copy = loaded.findSection("s").getValue("a");
    EXPECT_EQ(copy.getErrorNote(), file + u"(line 2)"); // not in the document, so no section and key
    EXPECT_EQ(IniFile::VALUE().getErrorNote(), u"");
    EXPECT_EQ(thrownText([] { IniFile::VALUE().toInt(); }),
              errorText("ini file parameter invalid format(int) or undefined.", "",
                        "System::IniFile::VALUE::toInt"));
}

// ---- writing ----

TEST(IniWrite, LineWriterBytes) {
    TempFolder folder;
    // Has to exist before the Save below, whose constructor already writes the log line checked at
    // the end.
    LogCapture log;
    {
        IniFile::Save save(folder.wide("project.zep2"));
        save.writeSection("project");
        save.writeValue("version", u"2001801");
        save.writeValue("name", u"日本");
        save.writeSection("");
        // This passes UTF-8 bytes, the calls above UTF-16 text; both end up as UTF-8 in the file.
        // The second "=" needs no escape because reading splits at the first.
        save.writeValue("raw", std::string_view("a=b"));
        save.commit();
    }
    EXPECT_EQ(folder.readFile("project.zep2"),
              "[project]\r\nversion=2001801\r\nname=日本\r\n[]\r\nraw=a=b\r\n");
    EXPECT_EQ(log.of(Log::Type::Verbose),
              std::vector<std::string>{"System::IniFile::Save::Save: saveFile : " +
                                       utf8(folder.wide("project.zep2"))});
}

// A value is said to read back exactly when a written value comes back as it was.
TEST(IniWrite, ValuesThatReadBack) {
    // A line feed ends the line early, so "a\nb" comes back as "a". A carriage return is lost only
    // at the end of the value, where the reader strips it along with the line end; inside or in
    // front it stays.
    const std::pair<std::u16string, bool> cases[] = {
        {u"plain", true},      {u"", true},      {u"a\rb", true},    {u"\ra", true},
        {u"= and ; \t", true}, {u"a\nb", false}, {u"a\r\nb", false}, {u"a\r", false},
        {u"a\r\r", false},     {u"\n", false},   {u"\r", false},
    };
    TempFolder folder;
    for (const auto& [value, readsBack] : cases) {
        SCOPED_TRACE(utf8(value));
        IniFile::Save save(folder.wide("values.ini"));
        save.writeSection("s");
        save.writeValue("v", value);
        // A following key shows whether a value has disturbed the lines after it.
        save.writeValue("next", u"n");
        save.commit();
        IniFile ini;
        ini.loadFile(folder.wide("values.ini"));
        const bool cameBack = ini.findSection("s").findValue("v").text == utf8(value) &&
                              ini.findSection("s").findValue("next").text == "n";
        EXPECT_EQ(cameBack, readsBack);
        // Checks the prediction against what the round trip really did, so a change to the reader
        // or the writer must be matched in readsBack.
        EXPECT_EQ(IniFile::Save::readsBack(value), readsBack);
    }
}

TEST(IniWrite, SameBytesAfterReadAndWrite) {
    // Same bytes can be expected only of texts already in the writer's form: CRLF line ends and no
    // comments. Each has at most one section with one key, so the order in which a document is
    // written cannot matter.
    const char* texts[] = {
        "", "[s]\r\n", "[s]\r\nkey=value with = and ; and spaces \r\n", "[設定]\r\n名前=値\r\n", "[]\r\n",
    };
    TempFolder folder;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        IniFile ini;
        ini.loadFile(writeText(folder, "in.ini", text));
        ini.saveFile(folder.wide("out.ini"));
        EXPECT_EQ(folder.readFile("out.ini"), text);
    }
}

TEST(IniWrite, SavedDocumentReadsBackAlike) {
    IniFile ini;
    ini.loadMemory("[a]\nx=1\ny= 2 \nz=\n[b]\n[c]\n=e\nk=日本\n[ d ]\nq=a=b\n");
    // Adds a value that never had a line in a file, to show that it is written like the others.
    ini.getValue("e", "new").text = "v";
    TempFolder folder;
    ini.saveFile(folder.wide("round.ini"));
    IniFile again;
    again.loadFile(folder.wide("round.ini"));
    Dump before = dump(ini);
    Dump after = dump(again);
    // Lines differ after a rewrite; texts, keys and sections do not.
    for (Dump* d : {&before, &after}) {
        for (auto& [name, keys] : *d) {
            for (auto& [key, text] : keys) {
                // Cuts at the last "@", the one dump added; the line number after it has none, and
                // one inside the text itself is kept.
                text = text.substr(0, text.rfind('@'));
            }
        }
    }
    EXPECT_EQ(after, before);
}

TEST(IniWrite, ExceptionBeforeCommitKeepsTheOldFile) {
    TempFolder folder;
    writeText(folder, "settings.ini", "[old]\r\na=1\r\n");
    try {
        IniFile::Save save(folder.wide("settings.ini"));
        save.writeSection("new");
        // Unwinding destroys the Save without a commit. The section already written must not show
        // in the old file, and the single folder entry proves that no temporary stays either.
        throw std::runtime_error("half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(folder.readFile("settings.ini"), "[old]\r\na=1\r\n");
    EXPECT_EQ(entryCount(folder), 1u);
}

TEST(IniWrite, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder folder;
    writeText(folder, "settings.ini", "[old]\r\na=1\r\n");
    IniFile ini;
    // 65536 bytes, well over the limit of 4096 set below, so the write cannot succeed.
    ini.getValue("new", "text").text = std::string(1 << 16, 'x');

    std::string text;
    {
        // A file size limit makes the write fail like a full disk.
        FileSizeLimit limit(4096);
        // This block ends before the checks, so that the size limit no longer applies while they
        // run and report.
        LogCapture log;
        text = thrownText([&] { ini.saveFile(folder.wide("settings.ini")); });
    }

    EXPECT_NE(text, "(nothing thrown)");
    EXPECT_NE(text.find("[Place]\nSystem::File::write()"), std::string::npos) << text;
    EXPECT_EQ(folder.readFile("settings.ini"), "[old]\r\na=1\r\n");
    EXPECT_EQ(entryCount(folder), 1u);
}

TEST(IniWrite, FailuresToOpenOrReplaceThrowAndLeaveNothingBehind) {
    TempFolder folder;
    IniFile ini;
    ini.loadMemory("[s]\na=1\n");
    const std::u16string inMissingFolder = folder.wide("none/settings.ini");
    // The note gives the path and, on a second line, the system's reason.
    EXPECT_EQ(thrownText([&] { ini.saveFile(inMissingFolder); }),
              errorText("failed to open file.", utf8(inMissingFolder) + "\nNo such file or directory",
                        "System::File::open"));

    // A folder already holds the target name, so the new file cannot take its place. Only the fact
    // of an error is checked, not its wording. The one entry counted at the end is this folder: no
    // temporary remains, and the missing folder "none" was not created on the way.
    std::filesystem::create_directory(folder.path() / "taken.ini");
    EXPECT_NE(thrownText([&] { ini.saveFile(folder.wide("taken.ini")); }), "(nothing thrown)");
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "taken.ini"));
    EXPECT_EQ(entryCount(folder), 1u);
}

TEST(IniWrite, SaveOnDestroy) {
    TempFolder folder;
    const std::u16string path = writeText(folder, "zelto2.ini", "[s]\r\na=1\r\n");
    {
        IniFile ini;
        ini.loadFile(path);
        ini.getValue("s", "a").text = "2";
        // The destructor at the end of this block saves to the path that loadFile remembered.
        // Without the flag, as in the next block, changes are lost unless saveFile is called.
        ini.saveOnDestroy = true;
    }
    EXPECT_EQ(folder.readFile("zelto2.ini"), "[s]\r\na=2\r\n");
    {
        IniFile notSaved;
        notSaved.loadFile(path);
        notSaved.getValue("s", "a").text = "3";
    }
    EXPECT_EQ(folder.readFile("zelto2.ini"), "[s]\r\na=2\r\n");
    // A failing save at destruction is logged and dropped.
    LogCapture log;
    {
        IniFile unwritable;
        // The folder does not exist, so loading gives an empty document that still knows its path,
        // and the save at destruction fails. That error has to end in the log: an exception
        // leaving a destructor would normally terminate the program.
        unwritable.loadFile(folder.wide("gone/zelto2.ini"));
        unwritable.saveOnDestroy = true;
    }
    EXPECT_FALSE(log.of(Log::Type::Error).empty());
}
