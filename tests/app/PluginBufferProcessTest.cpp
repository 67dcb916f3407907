// Plug-ins whose buffers are larger than what they state, in the editor a user starts: a reader whose
// frames run past their rows and whose samples sit in wider slots, one whose frame size runs far past
// any frame, and a filter that keeps the records of its first call and rewrites the sample count it is
// given. The scene exports on several frame lanes, the files read back whole, no plug-in is disabled or
// sees another call's picture size, and the project saves whole and opens again.

#include "EditorProcess.h"
#include "support/TempFolder.h"

#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using TestSupport::Editor;
using TestSupport::TempFolder;
using Kind = Editor::Kind;

constexpr const char* kProject = "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=160\r\n"
                                 "video.height=120\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=48000\r\n";

class PluginBufferProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.writeFile("work/w.zep2", kProject);
        for (const char* plugin : {"padded_input.zei2", "keeping_filter.zef2"}) {
            home.makeFolder("zelto2/Plugin");
            fs::copy_file(fs::path(ZELTO_HOSTILE_PLUGINS) / plugin, home.path() / "zelto2/Plugin" / plugin);
        }
        home.writeFile("zelto2/module.ini",
                       "[padded_input.zei2]\r\ntrust=1\r\n[keeping_filter.zef2]\r\ntrust=1\r\n");
        // Export frames render on three lanes at once, each on threads of its own.
        home.writeFile("zelto2/zelto2.ini", "[Render.video]\r\nFrameThreads=3\r\n");
        for (const char* name : {"64x48.pad", "40x30.pad", "64x48.huge"})
            home.writeFile(std::string("media/") + name, "");
    }

    std::string project() const { return (home.path() / "work" / "w.zep2").string(); }
    std::string media(const char* name) const { return (home.path() / "media" / name).string(); }

    TempFolder home;
};

TEST_F(PluginBufferProcessTest, PaddedFramesKeptRecordsAndRewrittenCountsLeaveTheEditorWhole) {
    const std::string exported = (home.path() / "out.avi").string();
    {
        Editor editor(home.path(), {project()}, Kind::Driven);
        ASSERT_FALSE(editor.expect("started").empty());
        editor.command("plugin-buffers-scene " + (home.path() / "media").string());
        editor.command("plugin-buffers-export " + exported);
        editor.send("plugin-buffers-read " + media("64x48.pad") + " " + media("64x48.huge"));
        // Frame 5's bottom row starts with byte 5; block 1 starts at sample 48000: (2944 - 2048) * 2048 /
        // 2^23.
        EXPECT_EQ(editor.expect("plugin-buffers-read"), "plugin-buffers-read 5 0.21875");
        EXPECT_EQ(editor.expect("plugin-buffers-read"), "plugin-buffers-read none");
        editor.expect("done");
        const std::string report = editor.command("plugin-buffers-report", "plugin-buffers");
        EXPECT_THAT(report, testing::HasSubstr(" stale=0 disabled=0")) << report;
        EXPECT_THAT(report, testing::Not(testing::HasSubstr("video=0 "))) << report;
        EXPECT_THAT(report, testing::Not(testing::HasSubstr("audio=0 "))) << report;
        editor.command("save");
        EXPECT_EQ(editor.command("state", "state"), "state objects=4 modified=0 path=" + project());
        editor.signal(SIGTERM);
        EXPECT_EQ(editor.waitForEnd(), "exit code 0");
        EXPECT_TRUE(editor.kept("box").empty()) << editor.kept("box").front();
    }
    ASSERT_TRUE(fs::exists(exported));
    EXPECT_GT(fs::file_size(exported), 100000u);
    const std::string saved = home.readFile("work/w.zep2");
    size_t filters = 0;
    for (size_t at = saved.find("effect.name=Keeping filter"); at != std::string::npos;
         at = saved.find("effect.name=Keeping filter", at + 1))
        ++filters;
    EXPECT_EQ(filters, 3u) << saved;

    Editor again(home.path(), {project()}, Kind::Driven);
    ASSERT_FALSE(again.expect("started").empty());
    EXPECT_EQ(again.command("state", "state"), "state objects=4 modified=0 path=" + project());
}

} // namespace
