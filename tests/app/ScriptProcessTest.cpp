#include "EditorProcess.h"
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>

namespace {

using TestSupport::Editor;
using Kind = TestSupport::Editor::Kind;

// A project whose only object, on layer 0 and shown at the cursor, runs the script in its script-control
// filter at every frame.
std::string projectWith(const std::string& script) {
    return "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=320\r\nvideo.height=240\r\n"
           "video.rate=24\r\nvideo.scale=1\r\n[0]\r\nlayer=0\r\nframe=0,100\r\n[0.0]\r\neffect.name=図形\r\n"
           "[0.1]\r\neffect.name=スクリプト制御\r\nスクリプト=" +
           script + "\r\n";
}

// Every log file of the run, one after the other.
std::string logText(const TestSupport::TempFolder& home) {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / "zelto2" / "Log")) {
        std::ifstream file(entry.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return text;
}

// How long the editor took to answer a command, in milliseconds; -1 when it never did.
int answerMs(Editor& editor, const std::string& command) {
    const auto sent = std::chrono::steady_clock::now();
    if (editor.command(command).empty())
        return -1;
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
            .count());
}

// Hostile scripts in a project the editor opens: edits answer within a few seconds while the preview runs
// them, and the editor ends cleanly, asked by a signal or by closing.
TEST(ScriptProcessTest, HostileScriptsNeverHoldTheEditorOrItsExit) {
    const struct {
        const char* name;
        const char* script;
    } rows[] = {
        {"endless loop", "while true do end"},
        {"loop of protected loops", "while true do pcall(function() while true do end end) end"},
        {"pattern that backtracks without end", "string.find(('a'):rep(60), ('a*'):rep(16) .. 'b')"},
    };
    for (const auto& row : rows) {
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(row.name) + ", " + ::strsignal(signal));
            TestSupport::TempFolder home;
            home.writeFile("work/w.zep2", projectWith(row.script));
            home.writeFile("zelto2/zelto2.ini", "[Logger]\r\nFileLogLevel=1\r\n");
            Editor editor(home.path(), {(home.path() / "work/w.zep2").string()}, Kind::Driven);
            ASSERT_FALSE(editor.expect("started").empty());
            // The preview is rendering the script by now, or soon; each edit waits for it.
            for (const char* command : {"script-focus 0", "add 1", "script-undo", "script-focus 0"}) {
                const int took = answerMs(editor, command);
                EXPECT_GE(took, 0) << command;
                EXPECT_LT(took, 5000 * ZELTO_TEST_SLOWDOWN) << command;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            editor.signal(signal);
            EXPECT_EQ(editor.waitForEnd(), "exit code 0");
            EXPECT_NE(logText(home).find("script exception: script stopped."), std::string::npos);
        }
    }
}

} // namespace
