#include "LuaRunFixture.h"
#include "script/LuaInstance.h"
#include "script/LuaState.h"
#include "script/ScriptContext.h"
#include "support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Scripts that try to hang the host, end it, crash it or take its memory: each must end with its run failed
// (or done) and leave the language usable for the next run.
namespace {

using namespace LuaTestSupport;
using Platform::Lua::State;
using ::testing::HasSubstr;

// Where a hostile script runs: the state of a project's code, a script file's state, or a movement's.
enum class Place { Project, File, Movement };

// Runs `run` on a thread of its own. With `stopAtOnce` the thread's scripts are stopped over and over from
// the start; otherwise only after `grace`, by default far above any run that ends by itself, so that a
// hang fails the row. A run that nothing stops (a hook that cannot act) ends the program with the row's
// name rather than hang it.
std::string boundedRun(Plugin::ScriptService& service, const std::string& name, bool stopAtOnce,
                       const std::function<std::string()>& run,
                       std::chrono::milliseconds grace = std::chrono::seconds(10)) {
    std::atomic<bool> done{false};
    std::string text;
    std::thread runner([&] {
        text = run();
        done = true;
    });
    const auto started = std::chrono::steady_clock::now();
    if (stopAtOnce) {
        grace = std::chrono::milliseconds(0);
    }
    while (!done) {
        const auto waited = std::chrono::steady_clock::now() - started;
        if (waited > std::chrono::seconds(90)) {
            std::fprintf(stderr, "the run \"%s\" was never stopped\n", name.c_str());
            std::abort();
        }
        if (waited >= grace) {
            service.stopScripts(runner.get_id());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(stopAtOnce ? 1 : 20));
    }
    runner.join();
    return text;
}

class HostileScriptsTest : public LuaRunTest {
protected:
    bool jit() const { return std::string_view(GetParam()) == "luaJIT"; }

    std::string runAt(Place place, const std::string& source) {
        switch (place) {
        case Place::Project:
            return effectError(scriptControl, source);
        case Place::File:
            return effectError(lookAlike, source, u"/scripts/hostile");
        case Place::Movement:
            return movementValue(source);
        }
        return {};
    }
    // What a plain run at that place gives afterwards: the language still works there.
    std::string plainRunAt(Place place) {
        return place == Place::Movement ? movementValue("return 5") : runAt(place, "error('plain', 0)");
    }
    std::string expectedPlain(Place place) const { return place == Place::Movement ? "5.000000" : "plain"; }
};

INSTANTIATE_TEST_SUITE_P(Libraries, HostileScriptsTest, testing::Values("lua", "luaJIT"));

constexpr const char* Loop = "function() while true do end end";

// A fault inside the Lua library or a function it calls.
int fault(State*) {
    const long page = sysconf(_SC_PAGESIZE);
    void* guard = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return *static_cast<volatile int*>(guard);
}

TEST_P(HostileScriptsTest, FinalizersAndHooksStayInTheHostsHands) {
    const std::string loop = Loop;
    const struct {
        const char* name;
        std::string source;
        std::vector<Place> places;
        const char* raised; // a part of the error; empty for a run that ends well
        bool stopAtOnce;
        bool jitOnly;
    } rows[] = {
        {"the program's end",
         "os.exit(3)",
         {Place::File, Place::Movement},
         "scripts do not end the program",
         false,
         false},
        // Finalizers run with every hook off: no script makes one of a Lua function.
        {"a finalizer through newproxy",
         "local p = newproxy(true) getmetatable(p).__gc = " + loop + " p = nil collectgarbage()",
         {Place::Project, Place::File, Place::Movement},
         "newproxy",
         false,
         false},
        {"the finalizer of every file",
         "getmetatable(io.stdout).__gc = " + loop + " io.tmpfile() collectgarbage()",
         {Place::File, Place::Movement},
         "attempt to index",
         false,
         false},
        {"a file's metatable through the debug library",
         "debug.setmetatable(io.tmpfile(), {__gc = " + loop + "}) collectgarbage()",
         {Place::File},
         "metatables of userdata are not set by scripts",
         false,
         false},
        {"a file's metatable read through the debug library",
         "debug.getmetatable(io.stdout).__gc = " + loop,
         {Place::File},
         "attempt to index",
         false,
         false},
        {"the registry",
         "debug.getregistry()['FILE*'].__gc = " + loop,
         {Place::File},
         "getregistry",
         false,
         false},
        // A table's __gc is no finalizer in these languages: the collection ends.
        {"a table with __gc",
         "setmetatable({}, {__gc = " + loop + "}) collectgarbage() collectgarbage()",
         {Place::Project, Place::File},
         "",
         false,
         false},
        {"a cdata finalizer",
         "local ffi = require('ffi') ffi.gc(ffi.new('int[1]'), " + loop + ")",
         {Place::File},
         "finalizers of scripts are not run",
         false,
         true},
        {"a cdata type's finalizer",
         "local ffi = require('ffi') local t = ffi.metatype('struct { int x; }', {__gc = " + loop +
             "}) local v = t() v = nil collectgarbage() collectgarbage()",
         {Place::File},
         "",
         false,
         true},
        // The watchdog's hook stays whatever the script does with hooks and the compiler.
        {"the hook cleared",
         "debug.sethook() while true do end",
         {Place::File, Place::Movement},
         "script stopped.",
         true,
         false},
        {"a hook of the script's",
         "debug.sethook(function() end, '', 0) while true do end",
         {Place::File},
         "script stopped.",
         true,
         false},
        {"the hook cleared in a coroutine",
         "coroutine.wrap(function() debug.sethook() while true do end end)()",
         {Place::File},
         "script stopped.",
         true,
         false},
        {"a handler of the compiler's events",
         "jit.attach(" + loop + ", 'bc') loadstring('return 1') error('attached', 0)",
         {Place::File},
         "attached",
         false,
         true},
        {"a profiler callback",
         "require('jit.profile').start('i', " + loop + ")",
         {Place::File},
         "jit.profile",
         false,
         true},
        {"the compiler turned on",
         "jit.on() local x = 0 while true do x = x + 1 end",
         {Place::File},
         "script stopped.",
         true,
         true},
    };
    for (const auto& row : rows) {
        if (row.jitOnly && !jit()) {
            continue;
        }
        for (const Place place : row.places) {
            const std::string name = std::string(row.name) + " at place " + std::to_string(int(place));
            SCOPED_TRACE(name);
            const std::string text =
                boundedRun(service, name, row.stopAtOnce, [&] { return runAt(place, row.source); });
            if (*row.raised) {
                EXPECT_THAT(text, HasSubstr(row.raised));
            } else {
                EXPECT_THAT(text, testing::AnyOf("", "(nothing thrown)", "0.000000"));
            }
            EXPECT_EQ(plainRunAt(place), expectedPlain(place));
        }
    }
    // The compiler stays off for the next runs too.
    EXPECT_EQ(movementValue("return (not jit or not jit.status()) and 1 or 0"), "1.000000");
}

// Rows of scripts that run one place or more, stopped over and over from the start or only after a grace.
struct HostileRow {
    std::string name;
    std::string source;
    std::vector<Place> places;
    std::string raised; // a part of the error
    bool stopAtOnce;
};

// Long calls into the library: matching that backtracks without end is stopped like a loop of the script,
// and reads take regular files only, up to what the scripts' memory has left.
TEST_P(HostileScriptsTest, LongLibraryCallsAreStoppedOrRefused) {
    TestSupport::TempFolder folder;
    const std::string pipe = (folder.path() / "pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string subject = "local s, p = ('a'):rep(60), ('a*'):rep(16) .. 'b' ";
    const std::vector<Place> everywhere{Place::Project, Place::File, Place::Movement};
    const HostileRow rows[] = {
        {"find", subject + "string.find(s, p)", everywhere, "script stopped.", true},
        {"match", subject + "s:match(p)", everywhere, "script stopped.", true},
        {"gmatch", subject + "for x in s:gmatch(p) do end", {Place::Project}, "script stopped.", true},
        {"gsub", subject + "s:gsub(p, function() end)", {Place::File}, "script stopped.", true},
        {"gsub of a backtracking balance",
         "('(('):rep(100000):gsub('%b()', '')",
         {Place::Project},
         "script stopped.",
         true},
        {"matching in a protected call",
         subject + "while true do pcall(string.find, s, p) end",
         {Place::Project, Place::File},
         "script stopped.",
         true},
        {"a device", "error(select(2, loadfile('/dev/zero')), 0)", everywhere, "not a regular file", false},
        {"a pipe", "error(select(2, loadfile('" + pipe + "')), 0)", everywhere, "not a regular file", false},
        {"a pipe run", "dofile('" + pipe + "')", {Place::Project}, "not a regular file", false},
        {"a pipe opened",
         "error(select(2, io.open('" + pipe + "')), 0)",
         {Place::File},
         "not a regular file",
         false},
        {"a pipe's lines",
         "for line in io.lines('" + pipe + "') do end",
         {Place::File},
         "not a regular file",
         false},
        {"a pipe as input", "io.input('" + pipe + "')", {Place::File}, "not a regular file", false},
        {"a process's output",
         "local f = io.popen('echo x') local ok, e = pcall(f.read, f, '*a') f:close() "
         "error(e, 0)",
         {Place::File},
         "not a regular file",
         false},
        {"a module from a pipe",
         "package.path = '" + pipe + "' require('x')",
         {Place::File},
         "no file",
         false},
        // A call that holds its thread for seconds: the hook sees the stop only after a thousand
        // instructions, some hundred calls later.
        {"an empty text repeated", "for i = 1, 1e9 do string.rep('', 2^31 - 1) end", everywhere,
         "script stopped.", true},
        {"a long text repeated", "for i = 1, 1e9 do string.rep('x', 2^27) end", everywhere, "script stopped.",
         true},
        {"an insert far below a table's start", "for i = 1, 1e9 do table.insert({}, -2^31 + 1, 1) end",
         everywhere, "script stopped.", true},
        {"an unpack of a range wider than an int", "unpack({}, 0, 2^31 - 1)", everywhere,
         "too many results to unpack", false},
        {"a text repeated past the scripts' memory",
         "string.rep('x', 2^50)",
         {Place::Project, Place::File},
         "not enough memory",
         false},
    };
    for (const HostileRow& row : rows) {
        for (const Place place : row.places) {
            const std::string name = row.name + " at place " + std::to_string(int(place));
            SCOPED_TRACE(name);
            const std::string text =
                boundedRun(service, name, row.stopAtOnce, [&] { return runAt(place, row.source); });
            // A stop reads as the watchdog's hook raises it, without a position.
            if (row.stopAtOnce) {
                EXPECT_EQ(text, row.raised);
            } else {
                EXPECT_THAT(text, HasSubstr(row.raised));
            }
            EXPECT_EQ(plainRunAt(place), expectedPlain(place));
        }
    }
    // A file larger than what the scripts' memory has left is not read.
    folder.writeFile("big.lua", "return 1 --" + std::string(1 << 20, 'x'));
    Plugin::LuaMemory& memory = Plugin::LuaMemory::process();
    const auto run = movementRun();
    const std::size_t held = memory.limit() - memory.used() - (1 << 19);
    ASSERT_TRUE(memory.reserve(held));
    const std::string big = thrownText([&] {
        run->executeMovement("error(select(2, loadfile('" + (folder.path() / "big.lua").string() + "')), 0)");
    });
    memory.release(held);
    EXPECT_EQ(big, "not enough memory");
    EXPECT_EQ(movementValue("return loadfile('" + (folder.path() / "big.lua").string() + "')()"), "1.000000");
}

// Calls that go through a large table or text in C, left by an earlier run of the same state: texts
// built and chunks compiled in C are stopped at their next block of memory, a sort by the host's look at
// the stop flag (stopped once it is under way: it takes no memory).
TEST_P(HostileScriptsTest, LongCallsOverWhatAnEarlierRunLeftAreStopped) {
    const struct {
        const char* name;
        const char* left;
        const char* call;
        bool stopAtOnce;
    } rows[] = {
        {"a text in capitals", "big = ('x'):rep(2^26)", "big:upper()", true},
        {"a text reversed", "big = ('x'):rep(2^26)", "big:reverse()", true},
        {"a compile of a long text", "big = ('a=1 '):rep(2^22)", "loadstring(big)", true},
        {"a table joined by a long separator",
         "big = {} for i = 1, 2^12 do big[i] = '' end sep = ('x'):rep(2^16)", "table.concat(big, sep)", true},
        {"a sort", "big = {} for i = 1, 2^22 do big[i] = i end", "table.sort(big)", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(runAt(Place::File, row.left + std::string(" error('left', 0)")), "left");
        const std::string loop = "for i = 1, 1e9 do " + std::string(row.call) + " end";
        const std::string text = boundedRun(
            service, row.name, row.stopAtOnce, [&] { return runAt(Place::File, loop); },
            std::chrono::milliseconds(500));
        EXPECT_THAT(text, HasSubstr("script stopped."));
        runAt(Place::File, "big, sep = nil, nil collectgarbage()");
        EXPECT_EQ(plainRunAt(Place::File), "plain");
    }
}

// Guards a script could take apart are none: nothing of a guard hands out the library function it stands
// in for, or lets a script change what it looks at.
TEST_P(HostileScriptsTest, GuardsHoldNothingAScriptCanTakeApart) {
    // The functions of every guard, and those on the stack while a load reads its chunk.
    const std::string guards =
        "local guards = {loadstring, load, loadfile, dofile, debug.getmetatable, debug.setmetatable, "
        "debug.sethook, os.exit, package.loaders[2], io.open, io.lines, io.read, io.input, io.output, "
        "io.stdout.read, io.stdout.lines, string.find, string.gsub} "
        "load(function() for level = 1, 8 do local info = debug.getinfo(level, 'f') "
        "guards[#guards + 1] = info and info.func end end) "
        "local found = {} for _, guard in pairs(guards) do for i = 1, 16 do "
        "local name, value = debug.getupvalue(guard, i) if name == nil then break end "
        "if type(value) == 'function' then found[#found + 1] = value end end end ";
    const std::string dumped = "string.dump(function() return 42 end)";
    const HostileRow rows[] = {
        // Each row puts back what it replaced: the state of a place is kept for the next row.
        {"a compiled chunk past a replaced byte reader",
         "local byte = string.byte string.byte = function() return 0 end local f = loadstring(" + dumped +
             ") string.byte = byte error(tostring(f and f()), 0)",
         {Place::Project, Place::File},
         "nil",
         false},
        {"a compiled chunk past a replaced type",
         "local d = " + dumped +
             " local kind = type type = function() return 'table' end local f = load(d) type = kind "
             "error(tostring(f and f()), 0)",
         {Place::Project, Place::File},
         "nil",
         false},
        {"a compiled chunk read in pieces",
         "local d, done = " + dumped +
             ", false local byte = string.byte string.byte = function() return 0 end "
             "local f = load(function() if done then return nil end done = true return d end) "
             "string.byte = byte error(tostring(f and f()), 0)",
         {Place::Project},
         "nil",
         false},
        {"a loader taken from a guard",
         guards + "local loaded = 0 for _, f in ipairs(found) do local ok, chunk = pcall(f, " + dumped +
             ") if ok and type(chunk) == 'function' and chunk() == 42 then loaded = loaded + 1 end end "
             "error('loaded ' .. loaded, 0)",
         {Place::File},
         "loaded 0",
         false},
        {"a metatable setter taken from a guard",
         guards + "finalized = false local meta = {__gc = function() finalized = true end} "
                  "for _, f in ipairs(found) do pcall(f, io.tmpfile(), meta) end "
                  "collectgarbage() collectgarbage() error('finalized ' .. tostring(finalized), 0)",
         {Place::File},
         "finalized false",
         false},
        {"a guard's type check changed",
         "for _, f in pairs({debug.setmetatable, debug.getmetatable, loadstring, load}) do for i = 1, 16 do "
         "local name = debug.getupvalue(f, i) if name == nil then break end "
         "if name == 'type' then debug.setupvalue(f, i, function() return 'table' end) end end end "
         "finalized = false pcall(debug.setmetatable, io.tmpfile(), {__gc = function() finalized = true "
         "end}) "
         "collectgarbage() collectgarbage() error('finalized ' .. tostring(finalized), 0)",
         {Place::File},
         "finalized false",
         false},
    };
    for (const HostileRow& row : rows) {
        for (const Place place : row.places) {
            const std::string name = row.name + " at place " + std::to_string(int(place));
            SCOPED_TRACE(name);
            const std::string text =
                boundedRun(service, name, row.stopAtOnce, [&] { return runAt(place, row.source); });
            EXPECT_EQ(text, row.raised);
            EXPECT_EQ(plainRunAt(place), expectedPlain(place));
        }
    }
}

// A finalizer that only the host could make: a userdata whose __gc is the function given, made through
// the library's own lua_setmetatable, which the host does not bind.
int (*setMetatable)(State*, int) = nullptr;

int makeFinalized(State* state) {
    const Platform::Lua::Api& lua = *Plugin::ScriptContext::current().api;
    lua.lua_newuserdata(state, 1);
    lua.lua_createtable(state, 0, 1);
    lua.lua_pushvalue(state, 1);
    lua.lua_setfield(state, -2, "__gc");
    setMetatable(state, -2);
    return 1;
}

void addMakeFinalized(const Plugin::LuaBase& language, const Plugin::ScriptPluginInstance& run) {
    void* library = dlopen(System::toUtf8String(language.libraryFile()).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    setMetatable = reinterpret_cast<int (*)(State*, int)>(dlsym(library, "lua_setmetatable"));
    dlclose(library);
    ASSERT_NE(setMetatable, nullptr);
    const auto& instance = dynamic_cast<const Plugin::LuaInstance&>(run);
    instance.api().lua_pushcclosure(instance.state(), &makeFinalized, 0);
    instance.api().lua_setfield(instance.state(), Platform::Lua::GlobalsIndex, "makeFinalized");
}

// A state's finalizers run when it closes: a project's state with its run still current, the file states
// of a language that goes away in a context without a run, whose functions refuse.
TEST_P(HostileScriptsTest, FinalizersOfAClosingStateFindTheirRunOrNone) {
    const std::string finalized = "held = makeFinalized(function() debug_print('closed ' .. obj.layer) "
                                  "mes('gone') end) obj.layer = 7";
    {
        const auto run = effectRun(scriptControl);
        addMakeFinalized(*language, *run);
        ASSERT_EQ(thrownText([&] { run->executeEffect(finalized); }), "(nothing thrown)");
    }
    EXPECT_THAT(log.of(System::Log::Type::Script), testing::ElementsAre(HasSubstr("closed 7")));
    log.clear();
    {
        Plugin::ScriptPluginService own;
        const auto closing = std::dynamic_pointer_cast<Plugin::LuaBase>(own.findScriptPlugin(GetParam()));
        const auto run =
            closing->createInstance(lookAlike, render, Plugin::ScriptRecord{u"file.anm2", {}, {}});
        addMakeFinalized(*closing, *run);
        ASSERT_EQ(thrownText([&] { run->executeEffect(finalized); }), "(nothing thrown)");
    }
    EXPECT_THAT(log.of(System::Log::Type::Script), testing::IsEmpty());
    EXPECT_EQ(plainRunAt(Place::Project), "plain");
}

// A fault leaves a state that nothing of Lua may touch again: its memory is freed block by block.
TEST_P(HostileScriptsTest, AFaultedStateGivesItsMemoryBack) {
    Plugin::LuaMemory& memory = Plugin::LuaMemory::process();
    const auto outer = movementRun();
    ASSERT_EQ(outer->executeMovement("return 1"), 1);
    const std::size_t before = memory.used();
    for (int round = 0; round < 5; ++round) {
        const auto run = movementRun();
        const auto& instance = dynamic_cast<const Plugin::LuaInstance&>(*run);
        instance.api().lua_pushcclosure(instance.state(), &fault, 0);
        instance.api().lua_setfield(instance.state(), Platform::Lua::GlobalsIndex, "fault");
        EXPECT_THAT(
            thrownText([&] { run->executeMovement("big = {} for i = 1, 100000 do big[i] = i end fault()"); }),
            HasSubstr("lua.pcall"));
    }
    // Five faulted states of more than a megabyte each would be left; a new state of the level is less.
    EXPECT_LT(memory.used(), before + (std::size_t(1) << 20));
    EXPECT_EQ(movementValue("return big and 1 or 0"), "0.000000");
}

// What a script leaves in its state (metatables that raise, the package table emptied) never reaches the
// host's own steps of the next run: they read and write past metamethods.
TEST_P(HostileScriptsTest, WhatAScriptLeavesBehindDoesNotStopTheNextRun) {
    const struct {
        const char* name;
        const char* left;
        const char* next;
        const char* raised;
    } rows[] = {
        {"package paths that raise",
         "package.path = nil setmetatable(package, {__newindex = function() error('x') end})",
         "error(package.path, 0)", "/scripts/hostile/?.lua"},
        {"globals that raise",
         "setmetatable(_G, {__index = function(_, k) error('read ' .. k) end, __newindex = function(_, k) "
         "error('write ' .. k) end})",
         "error('plain', 0)", "plain"},
        {"obj that raises",
         "obj = setmetatable(obj, {__index = function() error('w') end, __newindex = function() error('z') "
         "end})",
         "error(rawget(obj, 'layer') .. '', 0)", "1"},
        {"no package table", "package.loaded = nil package = nil", "error(type(require), 0)", "function"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        runAt(Place::File, row.left);
        EXPECT_EQ(runAt(Place::File, row.next), row.raised);
        // The level's state stays as the script left it; a new service starts clean for the next row.
        runAt(Place::File, "setmetatable(_G, nil) if obj then setmetatable(obj, nil) end");
    }
}

// A string.rep whose making could not fit the scripts' memory left is refused before any of it is made (as
// ("x"):rep(5e9) with less than 15 GB left): its joins would hold two parts, the library's buffer and the
// new text at once, and fail only at the last of them, after copies that no stop reaches. One whose making
// fits is made.
TEST_P(HostileScriptsTest, ARepeatThatCouldNotBeMadeIsRefusedBeforeItsJoins) {
    Plugin::LuaMemory& memory = Plugin::LuaMemory::process();
    constexpr std::size_t room = std::size_t(256) << 20;
    const struct {
        const char* name;
        const char* count;
        const char* raised;
    } rows[] = {
        {"a text of 100 MB, made in 300", "100e6", "not enough memory"},
        {"a text of 40 MB, made in 120", "40e6", "made 40000000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t held = memory.limit() - memory.used() - room;
        ASSERT_TRUE(memory.reserve(held));
        const std::size_t before = memory.used();
        const std::string text =
            runAt(Place::File, "local s = ('x'):rep(" + std::string(row.count) + ") error('made ' .. #s, 0)");
        const std::size_t taken = memory.used() - before;
        memory.release(held);
        EXPECT_EQ(text, row.raised);
        if (text == "not enough memory") {
            EXPECT_LT(taken, room / 16);
        }
        EXPECT_EQ(plainRunAt(Place::File), "plain");
    }
}

// The scripts' memory is held near its limit (as by a script that filled it): every step of a run, the
// making of a state among them, fails with Lua's memory error or runs, and the next run works.
TEST_P(HostileScriptsTest, RunsNearTheMemoryLimitFailWithoutHarm) {
    Plugin::LuaMemory& memory = Plugin::LuaMemory::process();
    // Below a megabyte no state is made; above, states are made and their runs fail later, or run.
    for (const std::size_t room :
         {0, 100, 1000, 3000, 10000, 30000, 100000, 300000, 1100000, 1300000, 1600000, 2000000}) {
        for (const Place place : {Place::Project, Place::File, Place::Movement}) {
            SCOPED_TRACE(std::to_string(room) + " bytes at place " + std::to_string(int(place)));
            const std::size_t held = memory.limit() - memory.used() - room;
            ASSERT_TRUE(memory.reserve(held));
            const std::string source = "local t = {} for i = 1, 2000 do t[i] = {i} end t = nil error('ran " +
                                       std::to_string(room) + "', 0)";
            const std::string text = runAt(place, source);
            memory.release(held);
            EXPECT_THAT(text, testing::AnyOf(HasSubstr("ran"), HasSubstr("not enough memory"),
                                             HasSubstr("luaL_newstate() failed.")));
            EXPECT_EQ(plainRunAt(place), expectedPlain(place));
        }
    }
}

// A script's text for the log or for a text object is cut to what a line or a text shows, where no
// character is split: one mes call adds at most 4096 characters, a run's mes text at most 65536.
TEST_P(HostileScriptsTest, LongTextsAreCut) {
    const std::u16string prefix = u"test.anm2: ";
    const struct {
        const char* source;
        std::u16string start;
    } rows[] = {
        {"debug_print(string.rep('x', 50000000))", prefix + std::u16string(1000, u'x')},
        {"debug_print(string.rep('\\227\\129\\130', 5000))", prefix + std::u16string(1000, u'\u3042')},
        {"debug_print('short')", prefix + u"short"},
    };
    for (const auto& row : rows) {
        log.clear();
        runAt(Place::File, row.source);
        const auto lines = log.of(System::Log::Type::Script);
        ASSERT_EQ(lines.size(), 1u) << row.source;
        const std::u16string line = System::toWideString(lines[0]);
        EXPECT_TRUE(line.starts_with(row.start)) << row.source;
        EXPECT_LT(line.size(), prefix.size() + System::Log::LineSize) << row.source;
    }
    const struct {
        const char* code;
        std::u16string text;
    } texts[] = {
        {"mes(string.rep('y', 10000))", std::u16string(4095, u'y') + u"\u2026"},
        {"mes('\\240\\159\\152\\128' .. string.rep('z', 4093) .. '\\240\\159\\152\\128')",
         u"\U0001F600" + std::u16string(4093, u'z') + u"\u2026"},
        {"for i = 1, 20 do mes(string.rep('y', 4000)) end", std::u16string(65535, u'y') + u"\u2026"},
        {"for i = 1, 1000 do mes(string.rep('y', 10000)) end",
         [] {
             std::u16string all;
             for (int i = 0; i < 16; ++i) {
                 all += std::u16string(4095, u'y') + u"\u2026";
             }
             return all;
         }()},
    };
    for (const auto& row : texts) {
        EXPECT_EQ(language->evaluateText(row.code, nullptr), row.text) << row.code;
    }
}

} // namespace
