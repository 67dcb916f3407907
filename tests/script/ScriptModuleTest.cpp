#include "LuaRunFixture.h"
#include "core/ErrorDialogs.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/UiThread.h"
#include "effect/FrameworkHost.h"
#include "plugin/CommonPluginService.h"
#include "plugin/ScriptModuleService.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <latch>
#include <thread>

namespace {

using namespace LuaTestSupport;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

class RecordedBoxes final : public System::ErrorDialogs {
public:
    void showError(const std::u16string& text) override { texts.push_back(System::toUtf8String(text)); }
    void showException(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;

private:
    System::Provider<System::ErrorDialogs> provider{*this};
};

// Trusts every file but no.mod2, and keeps the keys it was asked about.
class FakeTrust final : public Effect::ScriptFileTrust {
public:
    bool confirmFileTrust(const std::u16string& path, const std::u16string& folder) override {
        const std::u16string name = System::FileName::getName(path);
        asked.push_back(System::toUtf8String(folder.empty() ? name : folder + u"\\" + name));
        return name != u"no.mod2";
    }
    std::vector<std::string> asked;

private:
    System::Provider<Effect::ScriptFileTrust> provider{*this};
};

// Runs everything at once: the test's thread is the UI thread.
class InlineUiThread final : public System::UiThread {
public:
    bool isUiThread() const override { return true; }
    void post(std::function<void()> function) override { function(); }
    bool send(std::function<void()> function) override {
        function();
        return true;
    }
    bool beginBlockingWait() override { return false; }
    void endBlockingWait() override {}
};

// A data folder whose script folder gets copies of the test modules: a copy is a library of its own.
class ScriptFolder {
public:
    ScriptFolder() {
        folder.makeFolder("install/data/Script");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    }
    void place(const std::string& name, const char* built) const {
        const auto target = folder.path() / "install/data/Script" / name;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(std::filesystem::path(ZELTO_TEST_MODULES) / built, target);
    }
    void write(const std::string& name, const std::string& text) const {
        folder.writeFile("install/data/Script/" + name, text);
    }

    TestSupport::TempFolder folder;
};

// Packs the results of a call into "a,b,c" and raises it as the run's error, so a test reads them.
constexpr const char* Show = "local function show(...) local t = {} for i = 1, select('#', ...) do "
                             "t[i] = tostring((select(i, ...))) end error(table.concat(t, ','), 0) end "
                             "local m, x = obj.module('clip.fx'), obj.module('cxx') ";

class ScriptModuleTest : public LuaRunTest {
protected:
    void SetUp() override {
        LuaRunTest::SetUp();
        scripts.place("clip.fx.mod2", "module_c.mod2");
        scripts.place("Sub/cxx.mod2", "module_cxx.mod2");
        modules = std::make_unique<Plugin::ScriptModuleService>();
    }

    std::string shown(const std::string& body) { return movementValue(Show + body); }

    ScriptFolder scripts;
    RecordedBoxes boxes;
    std::unique_ptr<Plugin::ScriptModuleService> modules;
};

INSTANTIATE_TEST_SUITE_P(Libraries, ScriptModuleTest, testing::Values("lua", "luaJIT"));

TEST_P(ScriptModuleTest, FunctionsReadTheArgumentsAndPushTheirResults) {
    const struct {
        const char* body;
        const char* results;
    } rows[] = {
        {"show(m.int_at(2, 20, 30), m.int_at(1, 20, 30), m.int_at(3, 20, 30))", "30,20,0"},
        {"show(m.outside(1, 2))",
         "0,0,true,true,false,0,0,true,0,0,0,true,0,0,true,true,false,0,0,true,0,0,0,true"},
        {"local d = m.data() local r = {m.reads(7, 'text', true, d, {i = 5, d = 2.5, s = 's', n = 12}, "
         "{4, 1.5, 'e'})} r[6] = r[6] == d show(unpack(r))",
         "6,7,7,text,true,true,5,2.5,s,12,true,3,4,1.5,e,0"},
        // Each field read calls a module function of its own in the middle of the outer call.
        {"local d = m.data() local t = setmetatable({}, {__index = function() return m.int_at(1, 99) end}) "
         "local r = {m.reads(7, 't', true, d, t, {})} r[6] = r[6] == d show(unpack(r, 1, 16))",
         "6,7,7,t,true,true,99,99,99,99,false,0,0,0,nil,0"},
        {"local function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end "
         "local ti, td, ts, ai, ad, as, empty, negative, b = m.pushes() "
         "show(ti.a, ti.b, count(ti), td.a, td.b, count(td), ts.a, ts.b, count(ts), #ai, ai[1], ai[2], "
         "ai[3], "
         "#ad, ad[2], #as, as[2], count(empty), count(negative), b, select('#', m.pushes()))",
         "1,2,2,0.5,-1.25,2,x,y,2,3,1,9,2,2,9,3,skipped,0,0,true,9"},
        {"show(select('#', m.nothing()))", "0"},
        // Past the room Lua leaves a function for its results.
        {"local s = 0 for _, v in ipairs({m.many(1000)}) do s = s + v end show(select('#', m.many(1000)), s)",
         "1000,500500"},
        // The later of two entries of one name; nothing past the end of the list.
        {"show(m.same(), m.after_end)", "2,nil"},
        {"show(x.twice('ab'), x.twice())", "abab,"},
        // Each call makes a new table over the same entries.
        {"show(obj.module('clip.fx') ~= m, obj.module('clip.fx').same())", "true,2"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(shown(row.body), row.results) << row.body;
    }
}

TEST_P(ScriptModuleTest, FailuresBecomeTheScriptsErrors) {
    // The message is taken as it is, and the results pushed before it are dropped.
    EXPECT_EQ(shown("show(pcall(m.fails))"), "false,100% failed: %s %d");
    EXPECT_THAT(shown("m.fails()"), EndsWith(":1: 100% failed: %s %d"));
    EXPECT_EQ(shown("show(pcall(x.throws))"), "false,thrown at 100%");
    // Names count case.
    EXPECT_THAT(shown("obj.module('Clip.FX')"), EndsWith("module not found"));
    EXPECT_THAT(shown("obj.module('clip')"), EndsWith("module not found"));
    EXPECT_THAT(shown("obj.module()"), HasSubstr("bad argument #1"));
    EXPECT_EQ(shown("show(x.twice('still'))"), "stillstill");
}

// A read that Lua fails (a metamethod's error, a number where a table is wanted) ends the module's call
// with Lua's message, as if the module had raised it; the module stays usable. An element of what is no
// table reads as nothing.
TEST_P(ScriptModuleTest, ReadsThatLuaFailsEndTheCallNotTheModule) {
    const std::string raising =
        "local t = setmetatable({}, {__index = function(_, k) error('no ' .. k, 0) end}) ";
    const struct {
        std::string body;
        const char* begins;
        const char* ends; // after the position some builds put in front of a nested error
    } rows[] = {
        {raising + "show(pcall(m.reads, 7, 't', true, nil, t, {}))", "false,no i", ""},
        {"show(pcall(m.reads, 7, 't', true, nil, 5, {}))", "false,attempt to index a number value", ""},
        {"local d = m.data() local r = {m.reads(7, 't', true, d, {}, 5)} r[6] = r[6] == d show(unpack(r, 1, "
         "16))",
         "6,7,7,t,true,true,0,0,nil,nil,true,1,0,0,nil,0", ""},
        // A module function called from inside the read fails, and the outer call with it.
        {"local u = setmetatable({}, {__index = function() return m.fails() end}) "
         "show(pcall(m.reads, 7, 't', true, nil, u, {}))",
         "false,", "100% failed: %s %d"},
    };
    for (const auto& row : rows) {
        const std::string results = shown(row.body);
        EXPECT_THAT(results, testing::StartsWith(row.begins)) << row.body;
        EXPECT_THAT(results, EndsWith(row.ends)) << row.body;
        EXPECT_EQ(shown("show(m.int_at(1, 6))"), "6") << row.body;
    }
}

// A fault inside a module function ends the run with the module's report and disables the module: every
// later call of it fails with that report. The script's state is sound and stays, and so do other modules.
TEST_P(ScriptModuleTest, AFaultingModuleDisablesItselfAndTheRunsGoOn) {
    auto outer = movementRun();
    ASSERT_EQ(outer->executeMovement("kept = 1 return kept"), 1);
    std::string report;
    {
        auto run = movementRun();
        ASSERT_EQ(run->executeMovement("before = 1 return before"), 1);
        report = thrownText([&] { run->executeMovement("obj.module('clip.fx').faults()"); });
        EXPECT_THAT(report, HasSubstr("structured exception"));
        EXPECT_THAT(report, HasSubstr("Code: 0xC0000005"));
        EXPECT_THAT(report, HasSubstr("clip.fx.mod2"));
        EXPECT_EQ(run->executeMovement("return before"), 1);
    }
    EXPECT_EQ(language->level(), 1u);
    EXPECT_EQ(movementValue("return before"), "1.000000");
    EXPECT_EQ(outer->executeMovement("return kept"), 1);
    const std::string first = report.substr(report.find("structured exception"));
    for (const char* call :
         {"return obj.module('clip.fx').same()", "return obj.module('clip.fx').int_at(1, 4)"}) {
        EXPECT_THAT(movementValue(call), EndsWith(first)) << call;
    }
    EXPECT_EQ(shown("show(x.twice('ok'))"), "okok");
    // The language's lock is free again: another thread runs.
    outer.reset();
    std::string elsewhere;
    std::thread([&] { elsewhere = movementValue("return 4"); }).join();
    EXPECT_EQ(elsewhere, "4.000000");
}

TEST_P(ScriptModuleTest, TheSdkExampleSumsAndRangesArrays) {
    scripts.place("sums.mod2", "script_module.mod2");
    modules.reset();
    modules = std::make_unique<Plugin::ScriptModuleService>();
    EXPECT_EQ(shown("local s = obj.module('sums') local r = s.range({3, -1.5, 8}) "
                    "show(s.sum({1, 2.5, 3}), s.sum({}), r.min, r.max)"),
              "6.5,0,-1.5,8");
    EXPECT_THAT(shown("obj.module('sums').range({})"), EndsWith("range: the array is empty"));
}

// The two languages have separate locks: their runs call modules at the same time on two threads.
TEST_P(ScriptModuleTest, CallsOnTwoThreadsKeepTheirOwnArguments) {
    std::unique_ptr<std::latch> ready;
    const auto run = [&](const char* name, int value, std::string& result) {
        const auto other = std::dynamic_pointer_cast<Plugin::LuaBase>(service.findScriptPlugin(name));
        const std::string source = "local m, s = obj.module('clip.fx'), 0 for i = 1, 100000 do "
                                   "s = s + m.int_at(1, " +
                                   std::to_string(value) + ") end return s";
        try {
            auto instance = other->createInstance(movement, item, object.section, object);
            ready->arrive_and_wait();
            result = std::to_string(instance->executeMovement(source));
        } catch (const std::exception& e) {
            result = e.what();
        }
    };
    // A few rounds: a busy machine may run the two threads one after the other.
    for (int round = 0; round < 4; ++round) {
        std::string first;
        std::string second;
        ready = std::make_unique<std::latch>(2);
        std::thread a([&] { run("lua", 3, first); });
        std::thread b([&] { run("luaJIT", 5, second); });
        a.join();
        b.join();
        EXPECT_EQ(first, std::to_string(300000.0));
        EXPECT_EQ(second, std::to_string(500000.0));
    }
}

// A general plug-in's tables are named after it; the second is refused, and the first keeps the
// plug-in's library loaded after the general plug-ins are released.
TEST_P(ScriptModuleTest, AGeneralPluginRegistersTablesNamedAfterItself) {
    scripts.folder.makeFolder("plugins");
    std::filesystem::copy_file(std::filesystem::path(ZELTO_TEST_MODULES) / "module_general.zex2",
                               scripts.folder.path() / "plugins/gen.zex2");
    InlineUiThread ui;
    Event::EventService events{ui};
    auto general = std::make_unique<Plugin::CommonPluginService>(scripts.folder.wide("plugins"));
    EXPECT_THAT(boxes.texts, ElementsAre("Failed to register script module. [gen]\n\n"
                                         "Duplicate effects with the same key exist."));
    const Plugin::ScriptModule* gen = modules->find(u"gen");
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->information(), u"汎用プラグインのモジュール");
    EXPECT_EQ(gen->library(), nullptr);
    general.reset();
    EXPECT_EQ(shown("show(obj.module('gen').twice('z'))"), "zz");
}

TEST(ScriptModuleDiscoveryTest, FindsTheTrustedModulesOfTheScriptFolderAndItsSubFolders) {
    ScriptFolder scripts;
    scripts.place("clip.fx.mod2", "module_c.mod2");
    scripts.place("no.mod2", "module_c.mod2");
    scripts.write("broken.mod2", "not a library");
    scripts.place("empty.mod2", "module_null.mod2");
    scripts.place("Sub/clip.fx.mod2", "module_cxx.mod2");
    scripts.place("Sub/other.mod2", "module_cxx.mod2");
    scripts.place("Sub/Deeper/deep.mod2", "module_c.mod2");
    scripts.place(".hidden/hidden.mod2", "module_c.mod2");
    RecordedBoxes boxes;
    FakeTrust trust;
    TestSupport::LogCapture log;
    Plugin::ScriptModuleService modules;

    EXPECT_THAT(trust.asked, ElementsAre("broken.mod2", "clip.fx.mod2", "empty.mod2", "no.mod2",
                                         "Sub\\clip.fx.mod2", "Sub\\other.mod2"));
    std::vector<std::u16string> names;
    for (const auto& module : modules.modules()) {
        names.push_back(module->name());
    }
    EXPECT_THAT(names, ElementsAre(u"clip.fx", u"other"));
    // The file of the script folder came first and stays.
    ASSERT_NE(modules.find(u"clip.fx"), nullptr);
    EXPECT_EQ(System::toUtf8String(modules.find(u"clip.fx")->functions()[0].name), "int_at");
    EXPECT_EQ(modules.find(u"clip.fx")->functions().size(), 11u);
    EXPECT_EQ(modules.find(u"Clip.fx"), nullptr);
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_THAT(boxes.texts[0], testing::StartsWith("Failed to register script module.\n\nLoadLibrary"));
    EXPECT_THAT(boxes.texts[1],
                testing::StartsWith("Failed to register script module.\n\nplugin table not found."));
    EXPECT_EQ(boxes.texts[2], "Failed to register script module. [clip.fx]\n\n"
                              "Duplicate effects with the same key exist.");
    EXPECT_THAT(modules.pluginInformation(), ElementsAre(u"テスト用モジュール"));
    EXPECT_THAT(log.of(System::Log::Type::Info),
                testing::Contains(HasSubstr("register script module [other]")));
}

} // namespace
