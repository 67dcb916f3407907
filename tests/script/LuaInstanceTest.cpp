/*
 * Runs small Lua scripts through LuaInstance and checks what comes back to the host: a number from
 * a movement, a raised text from an effect, the lines written to the log. Most tests go through
 * the fixture's helpers, movementValue for movements and effectError for effects, and the
 * fixture's parameters, render and item feed the next run. Lua states outlive a run and are kept
 * per nesting level, so globals, compiled chunks and loaded modules carry over, and many tests run
 * two or more scripts in a fixed order to see what stays and what is set again. Two plain suites
 * follow: one runs both libraries on two threads at once, the other drives the memory budget and
 * its allocator without any Lua state.
 */
#include "script/LuaInstance.h"

#include "../effect/TestObject.h"
#include "LuaRunFixture.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "effect/ScriptMovement.h"
#include "render/RenderObject.h"
#include "render/ScriptEdit.h"
#include "script/LuaScript.h"
#include "script/ScriptPluginService.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"
#include "timeline/Scene.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace Effect;
using namespace LuaTestSupport;
class LuaInstanceTest : public LuaRunTest {};
using Plugin::LuaInstance;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using TestSupport::thrownText;

// Every TEST_P of this suite runs twice, once for each name. The messages expected below are
// therefore texts that both libraries must give in the same words.
INSTANTIATE_TEST_SUITE_P(Libraries, LuaInstanceTest, testing::Values("lua", "luaJIT"));

// Only the first result counts, so 2.5, 7 gives 2.5. A numeric string is converted, while a script
// that returns nothing or a table gives 0 and raises no error.
TEST_P(LuaInstanceTest, AMovementYieldsTheFirstValueAsANumber) {
    const struct {
        const char* source;
        const char* value;
    } rows[] = {
        {"return 2.5, 7", "2.500000"},
        {"local x = 1", "0.000000"},
        {"return '3.5'", "3.500000"},
        {"return {}", "0.000000"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(movementValue(row.source), row.value) << row.source;
    }
}

// The item's text already names another movement, so the pointer is set after fromString to put
// the script in its place. The 42 can then only come from running 2 * 21 in the language.
TEST_P(LuaInstanceTest, AScriptMovementGetsItsValueFromTheLanguage) {
    ScriptMovement scripted(u"twice.tra2", "return 2 * 21", service, language);
    item.fromString("0,100,直線移動,0");
    item.movement = &scripted;
    EXPECT_DOUBLE_EQ(item.getValue(object), 42);
    EXPECT_TRUE(log.of(System::Log::Type::Warn).empty());
}

TEST_P(LuaInstanceTest, AnErrorIsLoggedWithTheLinesAroundItAndRaisedWithItsText) {
    const std::string text = movementValue("x = 1\nerror('boom')\r\ny = 2\rz = 3\n");
    EXPECT_THAT(text, StartsWith("[string \"x = 1...\"]:2: boom"));
    EXPECT_EQ(log.of(System::Log::Type::Script),
              (std::vector<std::string>{"move.tra2: boom\r\n> x = 1\r\n> error('boom')\r\n> y = 2"}));

    // A message without a line number is logged whole.
    log.clear();
    // An error value that is a table has no text, so both the raised text and the logged message
    // are empty. Level 0 in the next call keeps Lua from adding a position.
    EXPECT_EQ(movementValue("error({})"), "");
    EXPECT_EQ(movementValue("error('plain', 0)"), "plain");
    EXPECT_EQ(log.of(System::Log::Type::Script),
              (std::vector<std::string>{"move.tra2: ", "move.tra2: plain"}));
}

// A script's error text is cut to a log line before the host builds anything of it: a text of many
// megabytes would hold up the run's thread while it is converted, logged and raised. The cut splits no
// character.
TEST_P(LuaInstanceTest, AHugeErrorTextIsCutToALogLine) {
    std::string accents;
    // 510 characters of two bytes each are 1020 bytes, and the three-byte ellipsis brings the cut
    // text to 1023. One more character would need 1025.
    for (int i = 0; i < 510; ++i) {
        accents += "\u00e9";
    }
    const std::string cut = accents + "\u2026";
    EXPECT_EQ(movementValue("error(string.rep('\u00e9', 4000000), 0)"), cut);
    EXPECT_EQ(log.of(System::Log::Type::Script), (std::vector<std::string>{"move.tra2: " + cut}));

    // The line number stays readable in front of the cut text.
    log.clear();
    const std::string positioned = movementValue("x = 1\nerror(string.rep('x', 4000000))");
    EXPECT_THAT(positioned, StartsWith("[string \"x = 1...\"]:2: xxx"));
    // The limit covers the position, the kept part of the message and the ellipsis together.
    // One-byte characters fill it exactly, so here the size can be compared with the line size
    // itself.
    EXPECT_EQ(positioned.size(), System::Log::LineSize - 1);
    EXPECT_THAT(positioned, testing::EndsWith("x\u2026"));
    ASSERT_EQ(log.of(System::Log::Type::Script).size(), 1u);
    EXPECT_THAT(log.of(System::Log::Type::Script)[0], StartsWith("move.tra2: xxx"));
}

TEST_P(LuaInstanceTest, RunsNestFourLevelsDeepEachWithItsOwnState) {
    std::vector<std::unique_ptr<Plugin::ScriptPluginInstance>> runs;
    for (int level = 0; level < 4; ++level) {
        runs.push_back(movementRun());
        // Each new run sees depth as nil and returns 1. A 2 at any level would mean that it shares
        // its globals with the run around it.
        EXPECT_EQ(runs.back()->executeMovement("depth = (depth or 0) + 1 return depth"), 1) << level;
        EXPECT_EQ(language->level(), static_cast<uint32_t>(level + 1));
    }
    // The fifth run is refused while it is being created, and the level must still be 4
    // afterwards. A failed creation that counted itself would leave the language one level too
    // deep for good.
    const std::string fifth = thrownText([&] { movementRun(); });
    EXPECT_THAT(fifth, StartsWith("lua recursive call limit exceeded."));
    EXPECT_THAT(fifth, HasSubstr("Plugin::LuaBase::createLuaState"));
    EXPECT_EQ(language->level(), 4u);
    // Runs are ended from the innermost outwards, the reverse of how they were started. Clearing
    // the vector in one call would leave that order to the library.
    while (!runs.empty()) {
        runs.pop_back();
    }
    EXPECT_EQ(language->level(), 0u);

    // The state of a level keeps its globals for the next run at that level, and only there.
    EXPECT_EQ(movementValue("depth = depth + 1 return depth"), "2.000000");
    // The other library has states of its own, so depth is nil there and the movement gives 0. The
    // effect run with scriptControl after it sees nil as well, since its restricted state is
    // separate from the one that counted to 2.
    const auto other = service.findScriptPlugin(std::string_view(GetParam()) == "lua" ? "luaJIT" : "lua");
    EXPECT_EQ(other->createInstance(movement, item, object.section, object)->executeMovement("return depth"),
              0);
    EXPECT_EQ(effectError(scriptControl, "error(tostring(depth), 0)"), "nil");
}

TEST_P(LuaInstanceTest, ProjectCodeGetsARestrictedStateChosenByTheEffectsClass) {
    // The script raises the type of each library global as its error text, which is how an effect
    // hands a value back to the test. Four entries are nil in the restricted state, while string,
    // math and table exist in both.
    const char* libraries =
        "local t = {} for _, name in ipairs({'io', 'os', 'package', 'debug', 'string', "
        "'math', 'table'}) do t[#t + 1] = type(_G[name]) end error(table.concat(t, ','), 0)";
    EXPECT_EQ(effectError(scriptControl, libraries), "nil,nil,nil,nil,table,table,table");
    EXPECT_EQ(effectError(lookAlike, libraries), "table,table,table,table,table,table,table");
    // Both runs ended by raising an error, and each must still have given its level back.
    EXPECT_EQ(language->level(), 0u);
}

TEST_P(LuaInstanceTest, EveryLoadTakesTextOnly) {
    char path[] = "/tmp/zelto-chunkXXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    // Only the unique name is needed. The scripts open the path themselves through io.open, and
    // the file is removed at the end of the test.
    close(file);
    // Put in front of a row's source, this makes the script write a compiled function to the file
    // first, so that loadfile and dofile meet a binary chunk on disk.
    const std::string save = "local f = io.open('" + std::string(path) +
                             "', 'wb') f:write(string.dump(function() return 5 end)) f:close() ";
    const struct {
        const char* name;
        std::string source;
    } rows[] = {
        {"loadstring", "local f, e = loadstring(string.dump(function() return 5 end)) error(e, 0)"},
        {"load",
         "local s = string.dump(function() return 5 end) local f, e = load(function() local p = s s = "
         "nil return p end) error(e, 0)"},
        {"loadfile", save + "local f, e = loadfile('" + path + "') error(e, 0)"},
        {"dofile", save + "local ok, e = pcall(dofile, '" + path + "') error(e, 0)"},
    };
    // loadstring, load and loadfile return nil and a message, while dofile raises it and needs the
    // pcall. The load row hands over its chunk in one piece and then nil, which ends the input.
    // Each source raises the message again at level 0, so all four texts can be compared whole.
    for (const auto& row : rows) {
        EXPECT_EQ(movementValue(row.source), "binary chunks are not loaded") << row.name;
    }
    // Text still loads through each of them.
    EXPECT_EQ(
        movementValue("local f = load(function() return nil end) return f and loadstring('return 6')()"),
        "6.000000");
    EXPECT_EQ(movementValue("local f = io.open('" + std::string(path) +
                            "', 'w') f:write('return 7') f:close() return loadfile('" + path +
                            "')() + dofile('" + path + "')"),
              "14.000000");
    unlink(path);

    // Precompiled Lua chunks begin with an escape byte, and this text does too. The script text
    // that the host itself loads is held to the same rule as the four Lua functions.
    const std::string host = movementValue("\x1bLua fake");
    EXPECT_EQ(host, "binary chunks are not loaded");
}

TEST_P(LuaInstanceTest, ACompiledChunkIsKeptForTheNextRunOfTheSameText) {
    // The script returns the address of its own running function as a number. The same number in a
    // later run means that the same compiled function was used again.
    const char* self = "return tonumber(tostring(debug.getinfo(1, 'f').func):match('0x%x+'))";
    const std::string first = movementValue(self);
    EXPECT_EQ(movementValue(self), first);
    // One added space makes a different text, and so a different chunk. The first chunk is still
    // kept at this point, so its address cannot have been given to the new one.
    EXPECT_NE(movementValue(std::string(self) + " "), first);
}

// A chunk kept for the next run of its text is given the globals again: what setfenv did to it in one
// run does not reach the next.
TEST_P(LuaInstanceTest, AKeptChunkStartsWithTheGlobals) {
    for (const char* text :
         {"local m = math setfenv(1, {}) return m and 1 or 0",
          "local m = math debug.setfenv(debug.getinfo(1, 'f').func, {}) return m and 1 or 0"}) {
        // The global math is read before the environment is replaced. If the empty table stayed on
        // the kept chunk, the second run would find math nil and return 0.
        for (int run = 0; run < 3; ++run) {
            EXPECT_EQ(movementValue(text), "1.000000") << text << " run " << run;
        }
    }
}

TEST_P(LuaInstanceTest, ChunksAreKeptPerStateAndCompiledAgainOnceForgotten) {
    const char* self = "return tonumber(tostring(debug.getinfo(1, 'f').func):match('0x%x+'))";
    const std::string first = movementValue(self);
    // A nested run has a state of its own, with its own chunks.
    {
        const auto outer = movementRun();
        EXPECT_NE(movementValue(self), first);
    }
    EXPECT_EQ(movementValue(self), first);
    // Past the chunks a state keeps, texts compile again and still give their own results.
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(movementValue("return " + std::to_string(i)), std::to_string(i) + ".000000");
    }
    // Steps of 97 sample seven texts from 0 to 582, so both early ones and some of the last are
    // asked for again. A mix-up between texts would show as a wrong number.
    for (int i = 0; i < 600; i += 97) {
        EXPECT_EQ(movementValue("return " + std::to_string(i)), std::to_string(i) + ".000000");
    }
    EXPECT_EQ(movementValue("return 1.5"), "1.500000");
}

TEST_P(LuaInstanceTest, ModulesAreLookedForInTheScriptsFolder) {
    // The folder name holds a character outside ASCII, which must reach package.path and
    // package.cpath as UTF-8.
    EXPECT_EQ(effectError(lookAlike, "error(package.path .. ';' .. package.cpath, 0)", u"/scripts/ä"),
              "/scripts/ä/?.lua;/scripts/ä/?.so");
    // A movement looks beside its own file, whatever ran before it in the state, and a path the script
    // changed is set again for the next run.
    ScriptMovement scripted(u"paths.tra2",
                            "local ok = package.path == '/scripts/b/?.lua' and package.cpath == "
                            "'/scripts/b/?.so' package.path = 'elsewhere' return ok and 1 or 0",
                            service, language);
    scripted.setDirectory(u"/scripts/b");
    item.fromString("0,100,直線移動,0");
    item.movement = &scripted;
    // The script compares the paths first and then overwrites package.path, and the effect run in
    // between sets another folder. The second pass gives 1 only if the movement's own folder is
    // written again before its script starts.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(item.getValue(object), 1) << run;
        effectError(lookAlike, "error('', 0)", u"/scripts/ä");
    }
}

TEST_P(LuaInstanceTest, RequireLoadsModulesFromTextOnly) {
    char folder[] = "/tmp/zelto-modulesXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    // The shared prefix writes one text module and one compiled module, then clears both names
    // from package.loaded. Without that, a module loaded by an earlier run in the same state would
    // be returned without reading the file.
    const std::string write = "local function put(name, text) local f = io.open('" + dir +
                              "/' .. name, 'wb') f:write(text) f:close() end put('text.lua', 'return 8') "
                              "put('binary.lua', string.dump(function() return 9 end)) "
                              "package.loaded.text, package.loaded.binary = nil, nil ";
    const struct {
        const char* name;
        std::string source;
        std::string raised;
    } rows[] = {
        {"text", write + "error(tostring(require('text')), 0)", "8"},
        {"compiled", write + "local ok, e = pcall(require, 'binary') error(e, 0)",
         "error loading module 'binary' from file '" + dir + "/binary.lua':\n\tbinary chunks are not loaded"},
        {"missing", "local ok, e = pcall(require, 'none') error(e, 0)", "no file '" + dir + "/none.lua'"},
    };
    // The folder is passed as the script's directory, so require finds it through package.path.
    // For the compiled module, the refusal has to come through wrapped in require's own message
    // with the module and file name.
    for (const auto& row : rows) {
        EXPECT_THAT(effectError(lookAlike, row.source, System::toWideString(dir)), HasSubstr(row.raised))
            << row.name;
    }
    for (const char* name : {"text.lua", "binary.lua"}) {
        unlink((dir + "/" + name).c_str());
    }
    rmdir(folder);
}

// Two script folders with a module of the same name: each folder's scripts get their own, loaded once
// per folder, and the standard libraries in both.
TEST_P(LuaInstanceTest, EachScriptFolderHasItsOwnLoadedModules) {
    std::vector<std::string> folders;
    for (const char* name : {"first", "second"}) {
        char folder[] = "/tmp/zelto-foldersXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folders.push_back(folder);
        std::FILE* file = std::fopen((folders.back() + "/util.lua").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // The module counts its loads in a global. Globals belong to the state and not to the
        // folder, so the count runs across both folders and tells a fresh load from a remembered
        // one.
        std::fprintf(file, "loads = (loads or 0) + 1 return {name = '%s'}", name);
        std::fclose(file);
    }
    const char* source =
        "local u = require('util') error(u.name .. ' ' .. tostring(u == require('util')) .. ' ' .. "
        "tostring(require('string') == string) .. ' ' .. loads, 0)";
    // The first two rows load one module each, taking loads from 1 to 2. The last two go back to
    // folders already seen: each gets its own name again, and loads stays at 2 because nothing is
    // read a second time.
    const struct {
        std::size_t folder;
        const char* raised;
    } rows[] = {{0, "first true true 1"},
                {1, "second true true 2"},
                {0, "first true true 2"},
                {1, "second true true 2"}};
    for (const auto& row : rows) {
        EXPECT_EQ(effectError(lookAlike, source, System::toWideString(folders[row.folder])), row.raised)
            << row.folder;
    }
    for (const std::string& folder : folders) {
        unlink((folder + "/util.lua").c_str());
        rmdir(folder.c_str());
    }
}

TEST_P(LuaInstanceTest, TheJustInTimeCompilerIsOff) {
    // Plain Lua has no jit table and passes through the first half of the condition. Under LuaJIT
    // the table exists, and jit.status must report false.
    EXPECT_EQ(movementValue("return (not jit or not jit.status()) and 1 or 0"), "1.000000");
}

// Each row runs an empty script with one parameter and compares the Lua assignment generated for
// it. Numbers are written with six decimals, so the colour 255, 0, 0 becomes 0xff0000, or
// 16711680.000000. In texts, quotes and backslashes are escaped, and \r\n as well as a lone \r
// becomes one \n.
TEST_P(LuaInstanceTest, ParametersAreWrittenInFrontOfTheScriptOrIntoObj) {
    ItemList items;
    EffectItemNumber size{items, u"サイズ", 12.5, 0, 100, 0.01};
    EffectItemText text{items, u"テキスト", u"a\"b\r\nc\\d\re"};
    EffectItemString string{items, u"文字列", u"x\"y\nz"};
    EffectItemFile file{items, u"ファイル", u"", u"C:\\dir\"\\a.png"};
    EffectItemColor red{items, u"色", 255, 0, 0};
    EffectItemColor none{items, u"色", 0, 0, 0, true, kItemOptionalColor};
    EffectItemCheck check{items, u"チェック", true};
    EffectItemCheckInteger off{items, u"整数", false};
    EffectItemSelect choice{items, u"選択", 3,
                            EffectItemSelect::SharedList::numbered({u"a", u"b", u"c", u"d"})};
    EffectItemString ownRaw{items, u"値", u"math.max(1, 2)", kItemScriptRaw};
    EffectItemString raw{items, u"値", u"math.max(1, 2)", kItemScriptRaw};
    EffectItemString plainRaw{items, u"値", u"(1 + 2) * #\"ab\" .. 'c'", kItemScriptRaw};
    EffectItemString emptyRaw{items, u"値", u"", kItemScriptRaw};
    EffectItemString array{items, u"配列", u"1, 2, -3.5", kItemScriptArray};
    // Placed between braces as it stands, this text would close the table, call a function and
    // open a second table. It is written as nil instead.
    EffectItemString escaping{items, u"配列", u"1}, os.exit(), {", kItemScriptArray};
    EffectItemString statement{items, u"値", u"1; x = 2", kItemScriptRaw};
    EffectItemString comment{items, u"値", u"1 -- ]]", kItemScriptRaw};
    // The call math.max(1, 2) is written through when the parameter carries a second item with the
    // same text, and becomes nil when it stands alone. An expression of numbers, operators and
    // string literals passes without one. A file parameter whose name has no @ writes nothing,
    // while a string parameter is written either way.
    const struct {
        Plugin::ScriptParameter parameter;
        const char* prefix;
    } rows[] = {
        {{"@local size", &size}, "local size=12.500000;"},
        {{"@t", &text}, "t=\"a\\\"b\\nc\\\\d\\ne\";"},
        {{"@s", &string}, "s=\"x\\\"y\\nz\";"},
        {{"s", &string}, "s=\"x\\\"y\\nz\";"},
        {{"@f", &file}, "f=\"C:\\\\dir\\\"\\\\a.png\";"},
        {{"f", &file}, ""},
        {{"@c", &red}, "c=16711680.000000;"},
        {{"@n", &none}, "n=nil;"},
        {{"@k", &check}, "k=true;"},
        {{"@i", &off}, "i=0.000000;"},
        {{"@sel", &choice}, "sel=3.000000;"},
        {{"@raw", &ownRaw, &raw}, "raw=math.max(1, 2);"},
        {{"@raw", &raw}, "raw=nil;"},
        {{"@raw", &plainRaw}, "raw=(1 + 2) * #\"ab\" .. 'c';"},
        {{"@raw", &emptyRaw}, "raw=nil;"},
        {{"@arr", &array}, "arr={1, 2, -3.5};"},
        {{"@arr", &escaping}, "arr=nil;"},
        {{"@raw", &statement}, "raw=nil;"},
        {{"@raw", &comment}, "raw=nil;"},
    };
    for (const auto& row : rows) {
        parameters = {row.parameter};
        effectRun(lookAlike)->executeEffect("");
        // The prefix is read through a static call after the run has ended, and it still holds the
        // text of the last run. The script is empty here, so nothing follows the parameters.
        EXPECT_EQ(LuaInstance::parameterPrefix(), row.prefix) << row.parameter.name;
    }
    // Four texts were refused: the lone call, the array that closes its braces, the statement and
    // the comment. The empty raw text also gives nil, but it is not among the warnings counted.
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 4u);

    // Plain names of numbers and checks are fields of obj.
    parameters = {{"track0", &size}, {"check0", &check}, {"@k", &check}};
    EXPECT_EQ(
        effectError(lookAlike, "error(obj.track0 .. ' ' .. tostring(obj.check0) .. ' ' .. tostring(k), 0)"),
        "12.5 true true");
}

// Font and figure names come from files a project may bring along: they reach the script as strings
// however they are spelled, never as code.
class HostileNames : public ResourceLists {
public:
    std::vector<std::u16string> fontNames() const override { return {u"Sans", u"x\" .. \"y"}; }
    std::vector<std::u16string> figureNames() const override { return {u"円", u"a]]\"\\\nb"}; }
    std::vector<std::u16string> transitionNames() const override { return {}; }

private:
    // Ties the registration of these lists to the lifetime of the object, so the names are on
    // offer only while a test holds it.
    System::Provider<ResourceLists> provider_{*this};
};

TEST_P(LuaInstanceTest, FontAndFigureNamesAreQuotedLikeTexts) {
    HostileNames names;
    // The lists are reset once the names above are in place, so the items look them up there, and
    // again at the end so that no later test meets them.
    EffectItemFontSelect::resetFontList();
    EffectItemFigureSelect::resetFigureList();
    ItemList items;
    EffectItemFontSelect font{items, u"フォント", u"x\" .. \"y"};
    EffectItemFigureSelect figure{items, u"図形", u"a]]\"\\\nb"};
    EffectItemFigureSelect scriptFigure{items, u"図形", u"円", kItemScriptFigure};
    EffectItemFigureSelect figureFile{items, u"図形", u"円", kItemScriptFigure};
    // With the value -1 the item stands for the file in path, and the path is written in place of
    // a figure name.
    figureFile.value = -1;
    figureFile.path = u"C:\\f\"ig\r\n.svg";
    const struct {
        Plugin::ScriptParameter parameter;
        const char* prefix;
        const char* value;
    } rows[] = {
        {{"@f", &font}, "f=\"x\\\" .. \\\"y\";", "x\" .. \"y"},
        {{"@f", &figure}, "f=\"a]]\\\"\\\\\\nb\";", "a]]\"\\\nb"},
        {{"@f", &scriptFigure}, "f=\"円\";", "円"},
        {{"@f", &figureFile}, "f=\"C:\\\\f\\\"ig\\n.svg\";", "C:\\f\"ig\n.svg"},
    };
    for (const auto& row : rows) {
        parameters = {row.parameter};
        const std::string source = "error(f, 0)";
        // The script raises the variable itself, so the text must survive quoting and parsing
        // unchanged. Between bare quotes, the font name would read as the concatenation \"x\" ..
        // \"y\" and arrive as xy.
        EXPECT_EQ(effectError(lookAlike, source), row.value) << row.prefix;
        EXPECT_EQ(LuaInstance::parameterPrefix(), row.prefix + source);
    }
    EffectItemFontSelect::resetFontList();
    EffectItemFigureSelect::resetFigureList();
}

TEST_P(LuaInstanceTest, ParametersOfAnUnknownTypeOrAnotherClassFail) {
    ItemList items;
    // An integer item has no written form as a parameter. The item after it is declared with the
    // text kind but is an object of the string class, and that disagreement gets an error of its
    // own.
    EffectItemInteger integer{items, u"整数", 1, 1, 0, 10};
    EffectItemString notText{items, u"テキスト", u"", kItemText};
    parameters = {{"@i", &integer}};
    EXPECT_THAT(effectError(lookAlike, ""), StartsWith("not implement."));
    parameters = {{"@t", &notText}};
    EXPECT_THAT(effectError(lookAlike, ""), StartsWith("invalid effect item type."));
    // Parameters are handled before the script runs, so the bad one has to go or its error would
    // hide the one expected next.
    parameters.clear();
    // The state keeps a replaced obj for the next runs at its level.
    for (int run = 0; run < 2; ++run) {
        EXPECT_THAT(effectError(lookAlike, "obj = 1"), StartsWith("obj table not defined"));
    }
}

// obj.frame is 25 - 10 - 5 = 10, and obj.time is (25.5 - 10 - 5) * 1001 / 30000 = 0.35035. Of the
// 30 frames from 10 to 39 the offset leaves 25, and layer 2 is shown as 3. Scales of 1 and 2
// become a zoom of 2, the larger one, with an aspect of 0.5.
TEST_P(LuaInstanceTest, TheObjectsPlacementGoesToObjAndComesBack) {
    Edit::Scene scene(1, 0);
    scene.videoRate = 30000;
    scene.videoScale = 1001;
    scene.width = 640;
    scene.height = 360;
    render.scene = &scene;
    render.objectFrames = {10, 39, {}};
    render.frame = 25;
    render.time = 25.5;
    render.frameOffset = 5;
    render.layer = 2;
    render.index = 1;
    render.num = 3;
    render.view.x = 4;
    render.view.rotationZ = 30;
    render.view.scaleX = 1;
    render.view.scaleY = 2;
    render.view.scaleZ = 1;
    render.view.alpha = 0.5;
    const char* read =
        "error(table.concat({obj.frame, obj.time, obj.totalframe, obj.framerate, obj.screen_w, "
        "obj.layer, obj.index, obj.num, obj.ox, obj.rz, obj.zoom, obj.aspect, obj.alpha, obj.w, "
        "tostring(obj.x)}, ','), 0)";
    EXPECT_EQ(effectError(lookAlike, read), "10,0.35035,25,29.97002997003,640,3,1,3,4,30,2,0.5,0.5,0,0");

    // Zoom 1 with aspect 0.5 gives y the full zoom and x half of it. The zoom went from 2 to 1, so
    // z follows in proportion from 1 to 0.5. A string that reads as a number is converted, and the
    // string x becomes 0.
    EXPECT_EQ(
        effectError(lookAlike, "obj.zoom = 1 obj.aspect = 0.5 obj.ox = 'x' obj.rz = '45' obj.alpha = 1"),
        "(nothing thrown)");
    EXPECT_EQ(render.view.scaleX, 0.5f);
    EXPECT_EQ(render.view.scaleY, 1.0f);
    EXPECT_EQ(render.view.scaleZ, 0.5f);
    EXPECT_EQ(render.view.x, 0.0f);
    EXPECT_EQ(render.view.rotationZ, 45.0f);
    EXPECT_EQ(render.view.alpha, 1.0f);

    // With every factor 0, a zoom sets x and y and leaves z.
    render.view.scaleX = render.view.scaleY = render.view.scaleZ = 0;
    EXPECT_EQ(effectError(lookAlike, "if obj.zoom ~= 0 then error('zoom') end obj.zoom = 1"),
              "(nothing thrown)");
    EXPECT_EQ(render.view.scaleX, 1.0f);
    EXPECT_EQ(render.view.scaleY, 1.0f);
    EXPECT_EQ(render.view.scaleZ, 0.0f);

    // Sound effects see the time, not the placement.
    AudioScript sound;
    // obj stays in the state between runs, so x is removed first. If the second run still finds it
    // nil, a sound effect's run does not write the placement at all, and the unchanged view shows
    // that nothing is read back either.
    EXPECT_EQ(effectError(sound, "obj.x = nil obj.ox = 100"), "(nothing thrown)");
    EXPECT_EQ(render.view.x, 0.0f);
    EXPECT_EQ(effectError(sound, "error(tostring(obj.frame) .. ' ' .. tostring(obj.x), 0)"), "10 nil");
}

TEST_P(LuaInstanceTest, ParametersAndPathsOfTheScriptAreFoundByTheirScriptNames) {
    ItemList items;
    EffectItemNumber track{items, u"X", 1, 0, 10, 1};
    EffectItemNumber size{items, u"サイズ", 1, 0, 10, 1};
    EffectItemCheck check{items, u"チェック", true};
    parameters = {{"track0", &track}, {"@local size", &size}, {"@local on", &check}};
    const auto run = effectRun(lookAlike, u"/scripts/s");
    const auto& instance = dynamic_cast<const LuaInstance&>(*run);
    // A parameter called track0 is found as 0, and one with the @local prefix by its bare name. A
    // check item is no number item, so on gives null, just like a name that does not exist.
    const struct {
        const char* name;
        const EffectItemNumber* item;
    } rows[] = {{"0", &track}, {"size", &size}, {"on", nullptr}, {"1", nullptr}, {"track0", nullptr}};
    for (const auto& row : rows) {
        EXPECT_EQ(instance.findNumberItem(row.name), row.item) << row.name;
    }
    EXPECT_EQ(instance.resolveScriptPath("/abs/ü.png"), u"/abs/ü.png");
    EXPECT_EQ(instance.resolveScriptPath("sub/ü.png"), u"/scripts/s/sub/ü.png");

    // Item lookup belongs to effect scripts, and on a movement's run it throws instead of
    // returning null.
    const auto movementInstance = movementRun();
    EXPECT_THAT(thrownText([&] { dynamic_cast<const LuaInstance&>(*movementInstance).findNumberItem("0"); }),
                StartsWith("not effect script."));
}

// A fault inside the Lua library or a function it calls.
int fault(Platform::Lua::State*) {
    const long page = sysconf(_SC_PAGESIZE);
    // A page without any access rights makes the read below fault for certain, and volatile keeps
    // the compiler from dropping that read.
    void* guard = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return *static_cast<volatile int*>(guard);
}

TEST_P(LuaInstanceTest, AFaultIsReportedAndItsLevelsStateIsReplaced) {
    // The outer run holds the first level throughout, so the faulting run and the movement checked
    // after it both use the second level's state.
    auto outer = movementRun();
    ASSERT_EQ(outer->executeMovement("kept = 1 return kept"), 1);
    {
        auto run = movementRun();
        auto& instance = dynamic_cast<LuaInstance&>(*run);
        ASSERT_EQ(instance.executeMovement("before = 1 return before"), 1);
        // lua_setfield pops the closure pushed here, leaving the stack as it was when the next
        // movement runs.
        instance.api().lua_pushcclosure(instance.state(), &fault, 0);
        instance.api().lua_setfield(instance.state(), Platform::Lua::GlobalsIndex, "fault");
        const std::string text = thrownText([&] { instance.executeMovement("fault()"); });
        EXPECT_THAT(text, HasSubstr("lua.pcall"));
        EXPECT_THAT(text, HasSubstr("Plugin::LuaInstance::executeMovement"));
    }
    EXPECT_EQ(language->level(), 1u);
    // The global is gone because the faulted state was replaced, not used again. The outer run's
    // state was not involved and still has its own global.
    EXPECT_EQ(movementValue("return before"), "0.000000");
    EXPECT_EQ(outer->executeMovement("return kept"), 1);
}

// Stops the run of another thread until it ends; gives its error text.
std::string stoppedRun(Plugin::ScriptService& service, const std::function<std::string()>& run) {
    std::atomic<bool> done{false};
    std::string text;
    std::thread runner([&] {
        text = run();
        done = true;
    });
    // The stop is repeated until the run ends, since one sent before the script has started
    // reaches nothing. A script that catches the stop with pcall and loops on also needs to be
    // stopped again.
    while (!done) {
        service.stopScripts(runner.get_id());
        std::this_thread::yield();
    }
    // The text belongs to the other thread until the join, and only after it is it read here.
    runner.join();
    return text;
}

TEST_P(LuaInstanceTest, TheWatchdogStopsEndlessRunsAndTheNextRunWorks) {
    // The rows differ in what could swallow or miss the stop: a pcall that catches it, a table
    // that keeps allocating, and a coroutine, which runs on a Lua state of its own inside the main
    // one.
    const struct {
        const char* name;
        const char* source;
    } rows[] = {
        {"endless loop", "while true do end"},
        {"pcall loop", "while true do pcall(function() while true do end end) end"},
        {"growing table", "local t = {} local i = 0 while true do i = i + 1 t[i] = {i} end"},
        {"nested pcall in a coroutine",
         "local c = coroutine.wrap(function() while true do pcall(error) end end) c()"},
    };
    for (const auto& row : rows) {
        const std::string text = stoppedRun(service, [&] { return movementValue(row.source); });
        EXPECT_THAT(text, HasSubstr("script stopped.")) << row.name;
        EXPECT_EQ(movementValue("return 5"), "5.000000") << row.name;
    }
    // A stop for a thread without a run reaches nothing.
    service.stopScripts(std::this_thread::get_id());
    EXPECT_EQ(movementValue("for i = 1, 100000 do end return 1"), "1.000000");
}

// Lua calls this with nothing but the state: it finds its run through the thread's context.
int ownRun(Platform::Lua::State* state) {
    LuaInstance* run = LuaInstance::current();
    // True only if the context of the calling thread leads to the very state that made the call. A
    // context shared between threads would sometimes give the other thread's run.
    run->api().lua_pushboolean(state, run->state() == state);
    return 1;
}

TEST(LuaInstanceThreads, EachThreadSeesItsOwnRun) {
    TestSupport::LogCapture log;
    Plugin::ScriptPluginService service;
    ScriptMovement movement{u"move.tra2", "", service};
    ItemList list;
    EffectItemNumber item{list, u"X", 0, -100, 100, 1};
    const Edit::ObjectFrame object = TestObject{0, 10}.at(3);
    std::atomic<int> mismatches{0};
    // Both threads share the movement, the item and the object, but each asks the service for its
    // own library. A failed comparison comes back as 0 and is only counted, and the total is
    // checked after both threads have been joined.
    auto loop = [&](const char* name) {
        const auto language = service.findScriptPlugin(name);
        for (int i = 0; i < 200; ++i) {
            auto run = language->createInstance(movement, item, object.section, object);
            auto& instance = dynamic_cast<LuaInstance&>(*run);
            instance.api().lua_pushcclosure(instance.state(), &ownRun, 0);
            instance.api().lua_setfield(instance.state(), Platform::Lua::GlobalsIndex, "ownRun");
            if (run->executeMovement("return ownRun() and 1 or 0") != 1) {
                ++mismatches;
            }
        }
    };
    // The first call asks whether the library is already loaded, the second tries to load it. If
    // neither works the test is skipped before a thread has started.
    if (!dlopen("liblua5.1.so.0", RTLD_LAZY | RTLD_NOLOAD) && !dlopen("liblua5.1.so.0", RTLD_LAZY)) {
        GTEST_SKIP() << "liblua5.1.so.0 is not installed";
    }
    std::thread first(loop, "lua");
    std::thread second(loop, "luaJIT");
    first.join();
    second.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(LuaMemory, AllocationsBeyondTheLimitFailAndFreedMemoryCountsAgain) {
    Plugin::LuaMemory memory(1000);
    Plugin::LuaBlocks blocks(memory);
    // The arguments follow Lua's allocator: block, old size, new size. Without a block the old
    // size is not a size to give back, so passing 5 leaves the count at exactly 600.
    void* block = Plugin::LuaBlocks::allocate(&blocks, nullptr, 5, 600);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(memory.used(), 600u);
    EXPECT_EQ(Plugin::LuaBlocks::allocate(&blocks, nullptr, 5, 500), nullptr);
    // A block that cannot grow stays valid and keeps its 600 bytes in the count, as Lua expects of
    // a failed reallocation.
    EXPECT_EQ(Plugin::LuaBlocks::allocate(&blocks, block, 600, 1100), nullptr);
    EXPECT_EQ(memory.used(), 600u);
    // The limit itself can be reached: 600 + 400 is accepted and 600 + 401 is not.
    EXPECT_FALSE(memory.reserve(401));
    EXPECT_TRUE(memory.reserve(400));
    memory.release(400);
    // Shrinking from 600 to 100 returns 500 bytes to the budget, which leaves exactly room for the
    // 900 that follow. A new size of 0 frees a block.
    block = Plugin::LuaBlocks::allocate(&blocks, block, 600, 100);
    ASSERT_NE(block, nullptr);
    void* second = Plugin::LuaBlocks::allocate(&blocks, nullptr, 0, 900);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(memory.used(), 1000u);
    Plugin::LuaBlocks::allocate(&blocks, block, 100, 0);
    EXPECT_EQ(memory.used(), 900u);
    EXPECT_EQ(blocks.count(), 1u);
    Plugin::LuaBlocks::allocate(&blocks, second, 900, 0);
    EXPECT_EQ(memory.used(), 0u);
}

// The blocks a state still holds are freed without it, and the budget gets them back.
TEST(LuaMemory, BlocksAreFreedWithoutTheirState) {
    // The budget is declared outside the inner scope because the blocks give their bytes back to
    // it when they are destroyed.
    Plugin::LuaMemory memory(1 << 20);
    {
        Plugin::LuaBlocks blocks(memory);
        void* moved = nullptr;
        // Eight sizes from 16 to 2048 leave one block each, and the block that is resized every
        // time adds a ninth. That makes 4080 + 2048 = 6128 bytes in use.
        for (std::size_t size = 16; size < 4096; size *= 2) {
            Plugin::LuaBlocks::allocate(&blocks, nullptr, 0, size);
            moved = Plugin::LuaBlocks::allocate(&blocks, moved, moved ? size / 2 : 0, size);
        }
        EXPECT_EQ(blocks.count(), 9u);
        EXPECT_EQ(memory.used(), blocks.bytes());
        blocks.freeAll();
        EXPECT_EQ(blocks.count(), 0u);
        EXPECT_EQ(memory.used(), 0u);
        // This block is left on purpose after freeAll, so the final zero shows that the destructor
        // frees what is still held.
        Plugin::LuaBlocks::allocate(&blocks, nullptr, 0, 100);
    }
    EXPECT_EQ(memory.used(), 0u);
}

} // namespace
