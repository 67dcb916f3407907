#include "EditorProcess.h"

#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::Editor;
using TestSupport::TempFolder;

class EditorProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A data folder beside the executable would take the settings instead of XDG_DATA_HOME.
        ASSERT_FALSE(fs::exists(fs::path(ZELTO_EDITOR).parent_path() / "data"));
    }

    // Settings that hold a value of the user's before the start.
    static void seedSettings(const TempFolder& home) {
        home.writeFile("zelto2/zelto2.ini", "[Edit]\r\nProjectWidth=1280\r\n");
    }
    static std::string settings(const TempFolder& home) { return home.readFile("zelto2/zelto2.ini"); }
    // Files in the data folder besides the settings, the explorer bookmarks and the run marker's lock, which
    // the next start takes again: a temporary file left by a save cut short, a backup named as left by a
    // run that died.
    static std::vector<std::string> strayFiles(const TempFolder& home) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(home.path() / "zelto2")) {
            const fs::path name = entry.path().filename();
            if (!entry.is_directory() && name != "zelto2.ini" && name != "explorer.ini" &&
                name != "running.lock")
                names.push_back(name.string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Whether the settings text holds the key in the section, wherever among the section's keys.
    static bool sectionHasKey(const std::string& written, const std::string& section,
                              const std::string& key) {
        const size_t start = written.find(section + "\r\n");
        if (start == std::string::npos)
            return false;
        const size_t end = written.find("\r\n[", start);
        const size_t at = written.find("\r\n" + key + "=", start);
        return at != std::string::npos && at < end;
    }
    static std::vector<std::string> backups(const TempFolder& home) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(home.path() / "zelto2" / "Backup"))
            names.push_back(
                entry.path().filename().string().substr(0, entry.path().filename().string().find('_')));
        return names;
    }
};

TEST_F(EditorProcessTest, TheQuitSwitchEndsTheEditorWithItsSettingsWritten) {
    TempFolder home;
    seedSettings(home);
    Editor editor(home.path(), {"--quit-after-start"});
    EXPECT_EQ(editor.waitForEnd(), "exit code 0");
    const std::string written = settings(home);
    EXPECT_NE(written.find("[Edit]\r\nProjectWidth=1280\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[Direct3D]\r\n"), std::string::npos) << written;
    // The main window keeps its placement for the next start.
    EXPECT_NE(written.find("[Window]\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("zoom="), std::string::npos) << written;
    for (const char* pane :
         {"[Window.edit]", "[Window.setting]", "[Window.preview]", "[Window.setting.color]",
          "[Window.setting.time]", "[Window.setting.text]", "[Window.scene.list]", "[Window.object.list]",
          "[Window.explorer:1]", "[Window.log]"})
        EXPECT_TRUE(sectionHasKey(written, pane, "left")) << pane;
    // The timeline pane, no placeholder, keeps its display options.
    EXPECT_NE(written.find("TempoGrid="), std::string::npos) << written;
    EXPECT_TRUE(fs::exists(home.path() / "zelto2" / "explorer.ini")) << "the bookmarks are saved at exit";
    EXPECT_EQ(strayFiles(home), std::vector<std::string>{});
}

TEST_F(EditorProcessTest, AQuitSignalEndsTheEditorTheNormalWay) {
    TempFolder reference;
    seedSettings(reference);
    ASSERT_EQ(Editor(reference.path(), {"--quit-after-start"}).waitForEnd(), "exit code 0");

    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        TempFolder home;
        seedSettings(home);
        Editor editor(home.path(), {});
        // The last folder the start makes; the handlers are in place before the first.
        ASSERT_TRUE(editor.waitFor(home.path() / "zelto2" / "Log"));
        editor.signal(signal);
        EXPECT_EQ(editor.waitForEnd(), "exit code 0");
        EXPECT_EQ(settings(home), settings(reference));
        EXPECT_EQ(strayFiles(home), std::vector<std::string>{});
    }
}

// A project of one scene, 640 by 480.
constexpr const char* kProject = "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=640\r\n"
                                 "video.height=480\r\nvideo.rate=24\r\nvideo.scale=1\r\n";

// A scene whose frame no picture can hold is refused at open: the rest of the project loads, its frames
// render in the scene's default size and the editor ends cleanly.
TEST_F(EditorProcessTest, ASceneLargerThanAPictureIsRefusedAtOpen) {
    TempFolder home;
    home.writeFile("work/big.zep2",
                   "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=100000\r\n"
                   "video.height=100000\r\nvideo.rate=24\r\nvideo.scale=1\r\n[0]\r\nlayer=0\r\n"
                   "frame=0,9\r\n[0.0]\r\neffect.name=図形\r\n");
    Editor editor(home.path(), {(home.path() / "work" / "big.zep2").string()}, Editor::Kind::Driven);
    ASSERT_EQ(editor.expect("started"), "started");
    EXPECT_EQ(editor.command("lua-host-frame 1", "lua-host-frame"), "lua-host-frame rendered 1");
    editor.expect("done lua-host-frame");
    EXPECT_NE(editor.command("state", "state").find("objects=1 "), std::string::npos);
    editor.signal(SIGTERM);
    EXPECT_EQ(editor.waitForEnd(), "exit code 0");
}

// Start-up opens the project named on the command line; the exit keeps it in the history and, with
// EditResume, in the resume file that the next start opens.
TEST_F(EditorProcessTest, TheStartOpensTheProjectAndTheExitKeepsIt) {
    TempFolder home;
    home.writeFile("zelto2/zelto2.ini", "[Edit]\r\nEditResume=1\r\n");
    home.writeFile("work/first.zep2", kProject);
    const std::string project = (home.path() / "work" / "first.zep2").string();
    Editor editor(home.path(), {"--quit-after-start", project});
    ASSERT_EQ(editor.waitForEnd(), "exit code 0");
    EXPECT_NE(home.readFile("zelto2/history.ini").find(project), std::string::npos);
    const std::string resume = home.readFile("zelto2/resume.zep2");
    EXPECT_NE(resume.find("video.width=640"), std::string::npos) << resume;
    EXPECT_EQ(strayFiles(home), (std::vector<std::string>{"history.ini", "resume.zep2"}));
}

// Without a dialog to ask, the recovery is declined: the recovery file goes before anything reads it, and
// a dead run's backup is offered once only.
TEST_F(EditorProcessTest, AStartWithoutDialogsDeclinesTheRecovery) {
    TempFolder home;
    home.writeFile("zelto2/recover.zep2", kProject);
    home.writeFile("zelto2/Backup/AutoBackup_2026-12-14_10-00-00-000.zep2", kProject);
    home.writeFile("zelto2/running.backup",
                   (home.path() / "zelto2" / "Backup" / "AutoBackup_2026-12-14_10-00-00-000.zep2").string());
    Editor editor(home.path(), {"--quit-after-start"});
    ASSERT_EQ(editor.waitForEnd(), "exit code 0");
    EXPECT_EQ(strayFiles(home), std::vector<std::string>{});
    EXPECT_EQ(backups(home), std::vector<std::string>{"AutoBackup"});
}

// A failure that leaves the loop writes the exception backup and the recovery file for the next start.
TEST_F(EditorProcessTest, AFailureLeavesAnExceptionBackupAndTheRecoveryFile) {
    TempFolder home;
    home.writeFile("work/first.zep2", kProject);
    Editor editor(home.path(), {"--fail-after-start", (home.path() / "work" / "first.zep2").string()});
    ASSERT_EQ(editor.waitForEnd(), "exit code 1");
    EXPECT_EQ(backups(home), std::vector<std::string>{"ExceptionBackup"});
    const std::string recovery = home.readFile("zelto2/recover.zep2");
    EXPECT_NE(recovery.find("video.width=640"), std::string::npos) << recovery;
}

// A project so large that its open takes far longer than a shutdown may: objects side by side on many
// layers.
std::string largeProject(int objects) {
    std::string text = kProject;
    text.reserve(size_t(objects) * 64);
    for (int k = 0; k < objects; ++k) {
        const int frame = (k / 100) * 2;
        text += "[" + std::to_string(k) + "]\r\nlayer=" + std::to_string(k % 100) +
                "\r\nframe=" + std::to_string(frame) + "," + std::to_string(frame + 1) + "\r\n[" +
                std::to_string(k) + ".0]\r\neffect.name=図形\r\n";
    }
    return text;
}

// A shutdown signal while a large project opens stops the open: the editor ends cleanly, and what the run
// before left for the next start, the resume file it opened among them, stays as it was.
TEST_F(EditorProcessTest, AQuitSignalStopsALargeProjectOpen) {
    const std::string large = largeProject(400000);
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "the resume file" : "a project named on the command line");
        TempFolder home;
        std::vector<std::string> arguments;
        if (resume) {
            home.writeFile("zelto2/zelto2.ini", "[Edit]\r\nEditResume=1\r\n");
            home.writeFile("zelto2/resume.zep2", large);
        } else {
            home.writeFile("work/large.zep2", large);
            arguments.push_back((home.path() / "work" / "large.zep2").string());
        }
        Editor editor(home.path(), arguments);
        ASSERT_TRUE(editor.waitFor(home.path() / "zelto2" / "Log"));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        editor.signal(SIGTERM);
        EXPECT_EQ(editor.waitForEnd(), "exit code 0");
        if (resume) {
            EXPECT_TRUE(home.readFile("zelto2/resume.zep2") == large) << "the resume file changed";
        }
    }
}

} // namespace
