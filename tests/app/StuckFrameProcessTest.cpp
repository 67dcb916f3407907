// Frames held for good where no stop reaches them, in the editor a user starts: a filter plug-in whose
// frame never returns and a script stuck in a script module's call. Edits that would wait for such a frame
// are refused with a box naming the object and the plug-in, the project still saves, an export aborts
// within seconds, and a shutdown ends the editor after a backup that the next start offers. Media files
// that are no files (a pipe) hold nothing either.

#include "HostilePlugins.h"
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::contains;
using TestSupport::Editor;
using Kind = Editor::Kind;

// What holds the frame: a file of the plug-in or script folder, and the object on layer 0 whose effect
// calls it from the object's fourth frame on.
struct Holder {
    const char* name;
    const char* file;
    const char* folder;
    const char* effects; // the project lines of the object's effects; "{media}" is the media folder
    const char* event;   // told by the plug-in once it holds
    const char* object;  // how the refusal names the object
    const char* naming;  // and the plug-in
    bool read;           // whether the object is read without the holder (a filter's object is not)
};

const Holder kHolders[] = {
    {"filter plug-in on a picture", "looping_filter.zef2", "Plugin",
     "[0.0]\r\neffect.name=図形\r\n[0.1]\r\neffect.name=Looping filter\r\n", "looping filter held",
     "Layer1 [0-100] : 円", "plug-in Looping filter (table.func_proc_video)", false},
    {"filter plug-in on a sound", "looping_filter.zef2", "Plugin",
     "[0.0]\r\neffect.name=音声ファイル\r\nファイル={media}/silence.wav\r\n[0.1]\r\neffect.name=Looping "
     "filter\r\n",
     "looping filter held", "Layer1 [0-100] : ", "plug-in Looping filter (table.func_proc_audio)", false},
    {"script module", "holding_module.mod2", "Script",
     "[0.0]\r\neffect.name=図形\r\n[0.1]\r\neffect.name=スクリプト制御\r\nスクリプト=if obj.frame >= 3 then "
     "obj.module(\"holding_module\").hold() end\r\n",
     "holding module held", "Layer1 [0-100] : 円", "holding_module.mod2 (", true},
};

constexpr const char* kRefused = "edit refused: a frame being rendered does not end.";

std::string projectWith(const Holder& holder, int cursor, const std::string& media) {
    std::string effects = holder.effects;
    if (const size_t at = effects.find("{media}"); at != std::string::npos)
        effects.replace(at, 7, media);
    return "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=160\r\nvideo.height=120\r\n"
           "video.rate=24\r\nvideo.scale=1\r\naudio.rate=48000\r\ncursor.frame=" +
           std::to_string(cursor) + "\r\n[0]\r\nlayer=0\r\nframe=0,100\r\n" + effects;
}

// Five seconds of silence, 16-bit stereo at 48 kHz.
std::string silentWave() {
    const uint32_t bytes = 5 * 48000 * 4;
    const auto word = [](uint32_t value, int size) {
        std::string text;
        for (int i = 0; i < size; ++i)
            text += static_cast<char>((value >> (8 * i)) & 0xFF);
        return text;
    };
    return "RIFF" + word(36 + bytes, 4) + "WAVEfmt " + word(16, 4) + word(1, 2) + word(2, 2) +
           word(48000, 4) + word(48000 * 4, 4) + word(4, 2) + word(16, 2) + "data" + word(bytes, 4) +
           std::string(bytes, '\0');
}

// Reads up to the editor's start, taking the recovery and keeping an untrusted file out; the questions
// asked on the way.
std::vector<std::string> startAnswering(Editor& editor) {
    std::vector<std::string> asked;
    for (std::string line = editor.expect(""); !line.empty() && line != "started"; line = editor.expect("")) {
        if (line.rfind("ask ", 0) == 0 || line.rfind("trust ", 0) == 0) {
            asked.push_back(line);
            editor.send(line[0] == 'a' ? "yes" : "no");
        }
    }
    return asked;
}

size_t objectsIn(const std::string& text) {
    size_t count = 0;
    for (size_t at = text.find("\r\nlayer="); at != std::string::npos; at = text.find("\r\nlayer=", at + 1))
        ++count;
    return count;
}

int elapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
            .count());
}

class StuckFrameProcessTest : public TestSupport::HostilePluginTest {
protected:
    // A fresh data folder with the holder trusted in its folder, rendering on that many frame lanes, and
    // the project holding the object at the cursor frame.
    void prepare(const Holder& holder, int frameThreads, int cursor) {
        fs::remove_all(home.path() / "zelto2");
        fs::remove(home.path() / "events");
        home.makeFolder(std::string("zelto2/") + holder.folder);
        fs::copy_file(TestSupport::hostilePlugin(holder.file),
                      home.path() / "zelto2" / holder.folder / holder.file);
        home.writeFile("zelto2/module.ini", std::string("[") + holder.file + "]\r\ntrust=1\r\n");
        home.writeFile("zelto2/zelto2.ini",
                       "[Render.video]\r\nFrameThreads=" + std::to_string(frameThreads) + "\r\n");
        home.writeFile("media/silence.wav", silentWave());
        home.writeFile("work/w.zep2", projectWith(holder, cursor, (home.path() / "media").string()));
    }
    // True once the holder has told that it holds a frame.
    bool held(const Holder& holder) {
        for (auto deadline = std::chrono::steady_clock::now() + TestSupport::EditorTimeout;
             !saw(holder.event);) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

// An edit waits for a held frame no longer than its patience and is refused with a box naming what holds
// it and what to do; a shutdown then ends the editor with the unsaved work backed up, which the next start
// offers; the holder is asked about again, and kept out it holds nothing: the recovered project is edited
// and saved, and the editor ends as usual.
TEST_F(StuckFrameProcessTest, EditsAreRefusedNamingTheHolderAndTheWorkSurvivesTheShutdown) {
    for (const Holder& holder : kHolders) {
        SCOPED_TRACE(holder.name);
        prepare(holder, 1, 0);
        {
            Editor editor(home.path(), {project()}, Kind::Driven);
            ASSERT_FALSE(editor.expect("started").empty());
            editor.command("add 1");
            editor.command("cursor 3");
            ASSERT_TRUE(held(holder));
            for (int attempt = 0; attempt < 2; ++attempt) {
                const auto sent = std::chrono::steady_clock::now();
                editor.send("add 1");
                const std::string box = editor.expect("box");
                editor.expect("done");
                // The patience of 6 s without progress, then the refusals that follow at once.
                EXPECT_LT(elapsedMs(sent), 10000 * ZELTO_TEST_SLOWDOWN);
                EXPECT_TRUE(contains(box, kRefused)) << box;
                EXPECT_TRUE(contains(box, std::string("\\n[Note]\\n") + holder.object)) << box;
                EXPECT_TRUE(contains(box, holder.naming)) << box;
                EXPECT_TRUE(contains(box, std::string("Save the project and restart the editor. ") +
                                              holder.file +
                                              " is not run at the next start unless you trust it again."))
                    << box;
            }
            EXPECT_EQ(reply(editor, "state", "state"), "state objects=2 modified=1 path=" + project());
            editor.signal(SIGTERM);
            EXPECT_EQ(editor.waitForEnd(), "exit code 1");
        }
        fs::remove(home.path() / "events");
        // The holder lost its trust: each start asks about it again, and kept out it holds nothing.
        ::setenv("ZELTO_DRIVEN_TRUST", "1", 1);
        {
            Editor next(home.path(), {}, Kind::Driven);
            const std::vector<std::string> asked = startAnswering(next);
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_TRUE(contains(asked[0] + asked[1], "プロジェクトを復元しますか？"));
            EXPECT_TRUE(contains(asked[0] + asked[1], std::string("trust ") + holder.file));
            // A filter's object is not read without its filter, as when any filter is missing.
            const size_t objects = holder.read ? 2 : 1;
            EXPECT_EQ(reply(next, "state", "state"),
                      "state objects=" + std::to_string(objects) + " modified=1 path=" + project());
            const std::vector<std::string> notRead{"box 一部のオブジェクトの読み込みに失敗しました"};
            EXPECT_EQ(next.kept("box"), holder.read ? std::vector<std::string>{} : notRead);
            next.command("add 1");
            EXPECT_EQ(next.kept("box").size(), holder.read ? 0u : 1u);
            next.command("save");
            EXPECT_EQ(reply(next, "state", "state"),
                      "state objects=" + std::to_string(objects + 1) + " modified=0 path=" + project());
            EXPECT_EQ(objectsIn(home.readFile("work/w.zep2")), objects + 1);
            EXPECT_FALSE(saw(holder.event));
            next.signal(SIGTERM);
            EXPECT_EQ(next.waitForEnd(), "exit code 0");
        }
        Editor last(home.path(), {}, Kind::Driven);
        EXPECT_EQ(startAnswering(last), std::vector<std::string>{std::string("trust ") + holder.file});
        ::unsetenv("ZELTO_DRIVEN_TRUST");
    }
}

// An export that reaches a held frame ends within seconds of its abort, on one frame lane or several; the
// lanes held are given up, so a new export is refused instead of gathering frames that never come, and a
// shutdown ends the editor.
TEST_F(StuckFrameProcessTest, AnExportAbortEndsWhileAFrameHoldsAndTheEditorEnds) {
    for (const Holder& holder : kHolders) {
        for (const int lanes : {1, 3}) {
            SCOPED_TRACE(std::string(holder.name) + ", lanes " + std::to_string(lanes));
            prepare(holder, lanes, 0);
            const std::string exported = (home.path() / "out.avi").string();
            fs::remove(exported);
            Editor editor(home.path(), {project()}, Kind::Driven);
            ASSERT_FALSE(editor.expect("started").empty());
            editor.command("export-start " + exported);
            ASSERT_TRUE(held(holder));
            const auto asked = std::chrono::steady_clock::now();
            editor.send("export-abort");
            EXPECT_TRUE(contains(editor.expect("ask"), "ファイル出力を中断しますか？"));
            editor.send("yes");
            editor.expect("done");
            EXPECT_EQ(reply(editor, "export-wait", "export"), "export ended");
            EXPECT_LT(elapsedMs(asked), 11000 * ZELTO_TEST_SLOWDOWN);
            EXPECT_TRUE(fs::exists(exported));
            editor.lines.clear();
            editor.command("export-start " + (home.path() / "again.avi").string());
            const std::vector<std::string> boxes = editor.kept("box");
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(contains(boxes[0], "export refused: a frame being rendered does not end."))
                << boxes[0];
            EXPECT_TRUE(contains(boxes[0], holder.naming)) << boxes[0];
            EXPECT_EQ(reply(editor, "state", "state"), "state objects=1 modified=0 path=" + project());
            editor.signal(SIGTERM);
            EXPECT_EQ(editor.waitForEnd(), "exit code 1");
        }
    }
}

// A pipe named as a sound file or as the project holds no thread that opens it: the editor starts, edits
// and answers as it would with a missing file.
TEST_F(StuckFrameProcessTest, PipesNamedAsMediaOrProjectHoldNothing) {
    install({});
    const fs::path pipe = home.path() / "media" / "sound.wav";
    home.makeFolder("media");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    {
        Editor editor(home.path(), {project()}, Kind::Driven);
        ASSERT_FALSE(editor.expect("started").empty());
        editor.command("audio-object " + pipe.string());
        editor.command("add 1");
        EXPECT_EQ(reply(editor, "state", "state"), "state objects=2 modified=1 path=" + project());
        EXPECT_EQ(editor.kept("box"), std::vector<std::string>{});
        editor.signal(SIGTERM);
        EXPECT_EQ(editor.waitForEnd(), "exit code 0");
    }
    install({});
    const fs::path project = home.path() / "work" / "pipe.zep2";
    ASSERT_EQ(::mkfifo(project.c_str(), 0600), 0);
    Editor editor(home.path(), {project.string()}, Kind::Driven);
    ASSERT_FALSE(editor.expect("started").empty());
    EXPECT_EQ(reply(editor, "state", "state"), "state objects=0 modified=0 path=");
    editor.signal(SIGTERM);
    EXPECT_EQ(editor.waitForEnd(), "exit code 0");
}

} // namespace
