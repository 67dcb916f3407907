/*
 * Runs scripts that misbehave on purpose inside a driven editor process and checks that the damage
 * stays with the object that carries the script. One table feeds the first test: each row becomes
 * an object of a generated project, and one editor renders them in turn while its log is searched
 * for the row's message. The second test gives each looping script a fresh folder and editor, then
 * polls the log until the script is reported stopped. Both write project, scripts and trust
 * entries before the editor starts, and finish with an edit, an object count and a requested exit.
 */
#include "EditorProcess.h"
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using TestSupport::Editor;
using TestSupport::TempFolder;

// One hostile script: the code of a script-control effect of the project, or a script file of the script
// folder; what its object's failure says.
struct Hostile {
    const char* name;
    // Must hold no line break when file is false, because objectOf writes it as the value of a
    // single project line.
    const char* code;
    bool file;
    // A part of the logged line, not all of it.
    const char* message;
};

// Many rows end in an error of their own, so its message shows how far the script got and what it
// found. In the compiled chunk row, a refused chunk leaves f nil and gives "loaded nil", while an
// accepted one would give "loaded 42". In the row of the lying length, only 26 entries exist, at
// powers of two up to 2^25, yet Lua may report a length of 33554432. A row's position sets its
// layer, frames and script name, so new rows need no numbering.
const Hostile hostiles[] = {
    {"a finalizer that loops",
     "local p = newproxy(true) getmetatable(p).__gc = function() while true do end end "
     "p = nil collectgarbage()",
     false, "newproxy"},
    {"a finalizer that writes a message",
     "held = newproxy(true) getmetatable(held).__gc = function() mes('late') end", false, "newproxy"},
    {"a table entry that draws while it is read",
     "local e = {0, 0, 0, 0, 0} local big = {} for i = 1, 4000 do big[i] = {i, 0, 0, 0, 0} end "
     "local t = setmetatable({e, e, e, e}, {__index = function(_, i) obj.drawpoly(big) return {i, i, i, i, "
     "i} end}) "
     "t[2] = nil obj.drawpoly(t) error('drew nested', 0)",
     false, "drew nested"},
    {"a table whose length lies",
     "local e = {0, 0, 0, 0, 0} local t = {} for i = 25, 0, -1 do t[2 ^ i] = e end "
     "obj.drawpoly(t)",
     false, "invalid number of argument"},
    {"a long print", "debug_print(string.rep('x', 100000000)) error('printed', 0)", false, "printed"},
    {"a package table that raises",
     "package.path = nil setmetatable(package, {__newindex = function() error('x') end}) "
     "error('left a trap', 0)",
     true, "left a trap"},
    {"the finalizer of every file", "getmetatable(io.stdout).__gc = function() while true do end end", true,
     "attempt to index"},
    {"the program's end", "os.exit(3)", true, "scripts do not end the program"},
    {"the hook and the compiler", "debug.sethook() jit.on() error('compiler ' .. tostring(jit.status()), 0)",
     true, "compiler false"},
    {"a compiled chunk past a replaced byte reader",
     "string.byte = function() return 0 end local f = loadstring(string.dump(function() return 42 end)) "
     "error('loaded ' .. tostring(f and f()), 0)",
     false, "loaded nil"},
    {"a figure larger than an image file may be", "obj.load('figure', '四角形', 0xffffff, 30000)", false,
     "image size too large"},
    {"a device read whole", "error(select(2, loadfile('/dev/zero')), 0)", false, "not a regular file"},
    {"a finalizer made by what a guard holds",
     "for i = 1, 16 do local _, f = debug.getupvalue(debug.setmetatable, i) "
     "if type(f) == 'function' then pcall(f, io.tmpfile(), {__gc = function() while true do end end}) end "
     "end "
     "collectgarbage() error('no finalizer', 0)",
     true, "no finalizer"},
};

// The object of row k: a figure on layer k over frames 20k to 20k + 9, filtered by the row's script.
std::string objectOf(size_t k, const Hostile& row) {
    const std::string at = std::to_string(k);
    // Blocks of 20 frames with 10 in use keep the objects apart in time, so a rendered frame holds
    // one script at most. Row 5 covers frames 100 to 109.
    std::string object = "[" + at + "]\r\nlayer=" + at + "\r\nframe=" + std::to_string(20 * k) + "," +
                         std::to_string(20 * k + 9) + "\r\n[" + at + ".0]\r\neffect.name=図形\r\n[" + at +
                         ".1]\r\n";
    // The effect name has to match the script file without its extension: hostile5 here needs
    // hostile5.anm2 in the script folder.
    if (row.file)
        object += "effect.name=hostile" + at + "\r\n";
    else
        object += "effect.name=スクリプト制御\r\nスクリプト=" + std::string(row.code) + "\r\n";
    return object + "[" + at + ".2]\r\neffect.name=標準描画\r\n";
}

// Hostile scripts in the real editor, each on an object of its own: each frame renders with its object
// failed and its message logged, the editor answers an edit afterwards and ends cleanly.
TEST(LuaHostProcessTest, HostileScriptsFailTheirObjectsAndTheEditorGoesOn) {
    TempFolder home;
    std::string project = "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=320\r\n"
                          "video.height=240\r\nvideo.rate=30\r\nvideo.scale=1\r\n";
    // Only scripts stored as files get a trust section; code inside the project has no file to
    // name.
    std::string trusted;
    for (size_t k = 0; k < std::size(hostiles); ++k) {
        project += objectOf(k, hostiles[k]);
        if (hostiles[k].file) {
            home.writeFile("zelto2/Script/hostile" + std::to_string(k) + ".anm2", hostiles[k].code);
            trusted += "[hostile" + std::to_string(k) + ".anm2]\r\ntrust=1\r\n";
        }
    }
    home.writeFile("zelto2/module.ini", trusted);
    home.writeFile("work/hostile.zep2", project);
    // A single editor serves all rows, so harm done by an earlier script can also surface in a
    // later row.
    Editor editor(home.path(), {(home.path() / "work" / "hostile.zep2").string()}, Editor::Kind::Driven);
    ASSERT_EQ(editor.expect("started"), "started");
    editor.command("lua-host-log", "done lua-host-log");
    for (size_t k = 0; k < std::size(hostiles); ++k) {
        SCOPED_TRACE(hostiles[k].name);
        // The second frame of the object's range: row 2 spans 40 to 49 and renders 41.
        const std::string frame = std::to_string(20 * k + 1);
        ASSERT_EQ(editor.command("lua-host-frame " + frame, "lua-host-frame"),
                  "lua-host-frame rendered " + frame);
        editor.expect("done lua-host-frame");
        // Drops what earlier commands left behind, so the lines searched below arrived after this
        // row's frame was rendered.
        editor.lines.clear();
        editor.command("lua-host-log", "done lua-host-log");
        // Both parts must stand in the same log line; an exception with another message does not
        // count.
        EXPECT_THAT(editor.kept("lua-host-log"),
                    Contains(AllOf(HasSubstr("script exception"), HasSubstr(hostiles[k].message))));
    }
    editor.command("add 1", "done add");
    // One object per row plus the one just added: 13 rows give "objects=14 ". The trailing space
    // keeps a longer number such as 140 from matching.
    EXPECT_THAT(editor.command("state", "state"),
                HasSubstr("objects=" + std::to_string(std::size(hostiles) + 1) + " "));
    editor.signal(SIGTERM);
    EXPECT_EQ(editor.waitForEnd(), "exit code 0");
}

// Scripts of a file that clear their hook or turn the compiler on, then loop, in the one object the
// preview shows: the preview's watchdog still stops them, the editor answers an edit and ends cleanly.
TEST(LuaHostProcessTest, ALoopAfterTheHookWasClearedIsStillStopped) {
    // The last script clears the hook inside a coroutine, so the stop must also reach a loop that
    // runs there.
    const char* loops[] = {
        "debug.sethook() while true do end",
        "jit.on() local x = 0 while true do x = x + 1 end",
        "coroutine.wrap(function() debug.sethook() while true do end end)()",
    };
    for (const char* loop : loops) {
        SCOPED_TRACE(loop);
        TempFolder home;
        home.writeFile("zelto2/Script/hostile0.anm2", loop);
        home.writeFile("zelto2/module.ini", "[hostile0.anm2]\r\ntrust=1\r\n");
        // Name and message stay empty because objectOf reads neither.
        const Hostile row{"", loop, true, ""};
        home.writeFile("work/loop.zep2",
                       "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=320\r\n"
                       "video.height=240\r\nvideo.rate=30\r\nvideo.scale=1\r\n" +
                           objectOf(0, row));
        Editor editor(home.path(), {(home.path() / "work" / "loop.zep2").string()}, Editor::Kind::Driven);
        ASSERT_EQ(editor.expect("started"), "started");
        bool stopped = false;
        // The deadline is fixed once per script and scaled for slow builds: a slowdown of 4 allows
        // 120 seconds. It is tested between polls, and the first sighting ends the wait early.
        for (const auto deadline =
                 std::chrono::steady_clock::now() + std::chrono::seconds(30) * ZELTO_TEST_SLOWDOWN;
             !stopped && std::chrono::steady_clock::now() < deadline;) {
            editor.lines.clear();
            editor.command("lua-host-log", "done lua-host-log");
            // An earlier hit is kept, so later lines of the same reply cannot reset it.
            for (const std::string& line : editor.kept("lua-host-log"))
                stopped = stopped || (line.find("script exception: ") != std::string::npos &&
                                      line.find("script stopped.") != std::string::npos);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // A failure here does not end the test, so the edit and the exit are still checked.
        EXPECT_TRUE(stopped);
        editor.command("add 1", "done add");
        EXPECT_THAT(editor.command("state", "state"), HasSubstr("objects=2 "));
        editor.signal(SIGTERM);
        EXPECT_EQ(editor.waitForEnd(), "exit code 0");
    }
}

} // namespace
