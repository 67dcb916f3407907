// Edits while the preview in a real window renders a frame that is slow or held, on the X11 platform (the
// test entry "app_x11" runs these under a virtual server). A frame whose plug-in calls take long but
// return waits for the edit or the quit to pass, never refusing it; a frame held for good refuses it with a
// box that says what to do, and the next start no longer runs the plug-in that held it.

#include "HostilePlugins.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using TestSupport::contains;
using TestSupport::Editor;
using Kind = Editor::Kind;

constexpr const char* kRefused = "edit refused: a frame being rendered does not end.";
constexpr const char* kAdvice = "Save the project and restart the editor.";

// A project of `objects` circles on layers 1 to `objects`, each filtered by the plug-in's filter.
std::string projectOf(const std::string& filter, int objects) {
    std::string text =
        "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=160\r\nvideo.height=120\r\n"
        "video.rate=24\r\nvideo.scale=1\r\ncursor.frame=0\r\n";
    for (int i = 0; i < objects; ++i) {
        const std::string at = std::to_string(i);
        text += "[" + at + "]\r\nlayer=" + at + "\r\nframe=0,100\r\n[" + at + ".0]\r\neffect.name=図形\r\n[" +
                at + ".1]\r\neffect.name=" + filter + "\r\n";
    }
    return text;
}

// Plug-in calls that are slow and return: longer in one call than an edit used to wait, or many calls that
// together take far longer.
const struct SlowRow {
    const char* name;
    const char* slow; // seconds x calls
    int objects;
} slowRows[] = {
    {"one call of 4 s", "4x1", 1},
    {"eight calls of 1 s", "1x8", 8},
};

int elapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
            .count());
}

class SlowFrameX11 : public TestSupport::HostilePluginTest {
protected:
    void SetUp() override {
        if (!std::getenv("ZELTO_X11_TESTS"))
            GTEST_SKIP() << "needs an X server; the app_x11 test entry runs it under one";
        HostilePluginTest::SetUp();
    }
    void TearDown() override {
        ::unsetenv("ZELTO_SLOW_FILTER");
        ::unsetenv("ZELTO_DRIVEN_TRUST");
        HostilePluginTest::TearDown();
    }
    // The editor in a real window on the project, with the cursor moved where the plug-in is slow.
    std::unique_ptr<Editor> startAtTheSlowFrame() {
        auto editor =
            std::make_unique<Editor>(home.path(), std::vector<std::string>{project()}, Kind::Driven, "xcb");
        EXPECT_FALSE(editor->expect("started").empty());
        editor->command("cursor 3");
        return editor;
    }
    // The editor on the row's project, once the slow plug-in's first call has begun; null when it never
    // begins.
    std::unique_ptr<Editor> startInASlowCall(const SlowRow& row) {
        install({"slow_filter.zef2"});
        home.writeFile("work/w.zep2", projectOf("Slow filter", row.objects));
        ::setenv("ZELTO_SLOW_FILTER", row.slow, 1);
        std::unique_ptr<Editor> editor = startAtTheSlowFrame();
        if (!sees("slow filter call"))
            return nullptr;
        return editor;
    }
    // True once the plug-in has told the event.
    bool sees(const std::string& event) {
        for (auto deadline = std::chrono::steady_clock::now() + TestSupport::EditorTimeout; !saw(event);) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

// The preview frame's plug-in calls are slow and return: the edit waits for them and is never refused.
TEST_F(SlowFrameX11, AnEditWaitsForAPreviewFrameThatIsSlowButMovesOn) {
    for (const SlowRow& row : slowRows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Editor> editor = startInASlowCall(row);
        ASSERT_TRUE(editor);
        editor->command("add 1");
        EXPECT_EQ(editor->kept("box"), std::vector<std::string>{});
        EXPECT_EQ(reply(*editor, "state", "state"),
                  "state objects=" + std::to_string(row.objects + 1) + " modified=1 path=" + project());
        editor->command("preview-settle");
        editor->signal(SIGTERM);
        EXPECT_EQ(editor->waitForEnd(), "exit code 0");
    }
}

// A quit while the preview frame's plug-in calls are slow but return waits for the frame and ends the
// editor as any quit does: no thread counts as held, and the services are released.
TEST_F(SlowFrameX11, AQuitDuringAPreviewFrameThatIsSlowButMovesOnEndsNormally) {
    for (const SlowRow& row : slowRows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Editor> editor = startInASlowCall(row);
        ASSERT_TRUE(editor);
        editor->signal(SIGTERM);
        EXPECT_EQ(editor->waitForEnd(), "exit code 0");
        EXPECT_TRUE(saw("slow filter returned"));
    }
}

// A preview frame held for good refuses the edit with a box naming the holder and saying what to do; the
// next start asks again before it runs the plug-in, and without that trust the project can be mended.
TEST_F(SlowFrameX11, AHeldPreviewFrameRefusesTheEditAndItsPlugInIsNotRunAtTheNextStart) {
    install({"looping_filter.zef2"});
    home.writeFile("work/w.zep2", projectOf("Looping filter", 1));
    {
        std::unique_ptr<Editor> editor = startAtTheSlowFrame();
        ASSERT_TRUE(sees("looping filter held"));
        const auto sent = std::chrono::steady_clock::now();
        editor->send("add 1");
        const std::string box = editor->expect("box");
        editor->expect("done");
        EXPECT_GE(elapsedMs(sent), 5000);
        EXPECT_TRUE(contains(box, kRefused)) << box;
        EXPECT_TRUE(contains(box, "plug-in Looping filter (table.func_proc_video)")) << box;
        EXPECT_TRUE(contains(box, kAdvice)) << box;
        EXPECT_TRUE(contains(box, "looping_filter.zef2 is not run at the next start")) << box;
        editor->command("save");
        editor->signal(SIGTERM);
        EXPECT_EQ(editor->waitForEnd(), "exit code 1");
    }
    fs::remove(home.path() / "events");
    // Asked about the plug-in again, the user keeps it out: the object that needs it is not read, as with
    // any missing filter, and the frame renders and the edits pass.
    ::setenv("ZELTO_DRIVEN_TRUST", "1", 1);
    Editor next(home.path(), {project()}, Kind::Driven, "xcb");
    EXPECT_EQ(next.expect("trust"), "trust looping_filter.zef2");
    next.send("no");
    ASSERT_FALSE(next.expect("started").empty());
    next.command("cursor 3");
    next.command("preview-settle");
    next.command("add 1");
    EXPECT_EQ(next.kept("box"), std::vector<std::string>{"box 一部のオブジェクトの読み込みに失敗しました"});
    EXPECT_EQ(reply(next, "state", "state"), "state objects=1 modified=1 path=" + project());
    EXPECT_FALSE(saw("looping filter held"));
    next.signal(SIGTERM);
    EXPECT_EQ(next.waitForEnd(), "exit code 0");
}

} // namespace
