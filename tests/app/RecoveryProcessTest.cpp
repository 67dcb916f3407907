#include "EditorProcess.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::Editor;
using TestSupport::TempFolder;
using Kind = Editor::Kind;

// A project of one scene, 640 by 480, without objects.
constexpr const char* kProject = "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=640\r\n"
                                 "video.height=480\r\nvideo.rate=24\r\nvideo.scale=1\r\n";

// The editor killed, stopped and started again as a user would have it, with what a start offers and what
// the files on disk hold.
class RecoveryProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.writeFile("work/w.zep2", kProject);
        // A data folder beside the program would take the settings instead of XDG_DATA_HOME.
        ASSERT_FALSE(fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "data"));
    }

    std::string project() const { return (home.path() / "work" / "w.zep2").string(); }
    fs::path data() const { return home.path() / "zelto2"; }
    std::string marker() const {
        return fs::exists(data() / "running.backup") ? home.readFile("zelto2/running.backup") : "";
    }
    // The object sections of a saved project.
    static size_t objectsIn(const std::string& text) {
        size_t count = 0;
        for (size_t at = text.find("\r\nlayer="); at != std::string::npos;
             at = text.find("\r\nlayer=", at + 1))
            ++count;
        return count;
    }
    std::vector<std::string> backupFolder() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(data() / "Backup"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs the commands in a driven editor started on the project, then ends it as asked.
    void run(const std::vector<std::string>& commands, const std::string& end) {
        Editor editor(home.path(), {project()}, Kind::Driven);
        ASSERT_FALSE(editor.expect("started").empty());
        for (const std::string& command : commands)
            editor.command(command);
        if (end == "kill") {
            editor.kill();
            return;
        }
        editor.signal(end == "SIGTERM" ? SIGTERM : SIGINT);
        EXPECT_EQ(editor.waitForEnd(), "exit code 0");
    }

    TempFolder home;
};

// The work a run leaves unsaved is offered to the next start, whichever way the run ended, and only that:
// a saved file is never replaced by an older backup.
TEST_F(RecoveryProcessTest, TheNextStartOffersExactlyTheWorkThatWasNotSaved) {
    struct Row {
        const char* name;
        std::vector<std::string> commands;
        const char* end;  // "kill" (kill -9), "SIGTERM" or "SIGINT"
        size_t recovered; // objects of the offered project; 0: nothing offered
        size_t saved;     // objects in the file
    };
    const std::vector<Row> rows = {
        {"saved after the backup, then killed", {"add 1", "backup", "add 1", "save"}, "kill", 0, 2},
        {"edited after the backup, then killed", {"add 1", "backup", "add 1"}, "kill", 1, 0},
        {"unsaved work at a shutdown", {"add 1"}, "SIGTERM", 1, 0},
        {"unsaved work at an interrupt", {"add 1", "backup", "add 1"}, "SIGINT", 2, 0},
        {"saved, then a shutdown", {"add 1", "backup", "save"}, "SIGTERM", 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(data());
        home.writeFile("work/w.zep2", kProject);
        run(row.commands, row.end);

        Editor next(home.path(), {}, Kind::Driven);
        if (row.recovered == 0) {
            ASSERT_FALSE(next.expect("started").empty());
            EXPECT_EQ(next.kept("ask"), std::vector<std::string>{});
            EXPECT_EQ(next.command("state", "state"), "state objects=0 modified=0 path=");
        } else {
            const std::string question = next.expect("ask");
            // It names the project and the time of the backup.
            EXPECT_NE(question.find("プロジェクトを復元しますか？\\n\\n" + project() + "\\nバックアップ : "),
                      std::string::npos)
                << question;
            next.send("yes");
            ASSERT_FALSE(next.expect("started").empty());
            EXPECT_EQ(next.command("state", "state"),
                      "state objects=" + std::to_string(row.recovered) + " modified=1 path=" + project());
        }
        EXPECT_EQ(objectsIn(home.readFile("work/w.zep2")), row.saved);
    }
}

// The offer outlives a kill while its question shows and one right after OK; a recovered project saved
// over a file written after its backup asks first, so that Ctrl+S never loses that file's work.
TEST_F(RecoveryProcessTest, TheOfferLastsUntilTheWorkIsSavedAndNeverReplacesNewerWork) {
    run({"add 1", "backup", "add 1"}, "kill");
    const std::string backup = marker();
    ASSERT_FALSE(backup.empty());
    {
        Editor asked(home.path(), {}, Kind::Driven);
        ASSERT_FALSE(asked.expect("ask").empty());
    }
    EXPECT_EQ(marker(), backup);
    {
        Editor recovered(home.path(), {}, Kind::Driven);
        ASSERT_FALSE(recovered.expect("ask").empty());
        recovered.send("yes");
        ASSERT_FALSE(recovered.expect("started").empty());
    }
    EXPECT_EQ(marker(), backup);

    // Meanwhile the file was saved with more work than the backup holds (by another run, or by this
    // program before it kept its offers apart from saves).
    std::string newer = kProject;
    for (const char* k : {"0", "1", "2"})
        newer += std::string("[") + k + "]\r\nlayer=" + k + "\r\nframe=0,10\r\n[" + k +
                 ".0]\r\neffect.name=図形\r\n";
    home.writeFile("work/w.zep2", newer);
    fs::last_write_time(backup, fs::last_write_time(project()) - std::chrono::minutes(1));
    Editor editor(home.path(), {}, Kind::Driven);
    ASSERT_FALSE(editor.expect("ask").empty());
    editor.send("yes");
    ASSERT_FALSE(editor.expect("started").empty());
    editor.command("add 1");
    EXPECT_NE(
        editor.command("save", "ask").find("保存先のファイルは復元したバックアップより後に保存されています"),
        std::string::npos);
    editor.send("no");
    editor.expect("done");
    EXPECT_EQ(objectsIn(home.readFile("work/w.zep2")), 3u);
    editor.command("save", "ask");
    editor.send("yes");
    editor.expect("done");
    EXPECT_EQ(objectsIn(home.readFile("work/w.zep2")), 2u);
    EXPECT_EQ(marker(), "") << "the saved file holds the work now";
}

// Backups that fail on a full disk never push the last good one out, nor take its name in the marker; the
// failure is shown once, not at every tick.
TEST_F(RecoveryProcessTest, AFullDiskKeepsTheLastGoodBackupOffered) {
    home.writeFile("zelto2/zelto2.ini", "[Edit]\r\nAutoBackupFileMax=2\r\n");
    {
        Editor editor(home.path(), {project()}, Kind::Driven);
        ASSERT_FALSE(editor.expect("started").empty());
        editor.command("add 1");
        editor.command("backup");
        const std::vector<std::string> good = backupFolder();
        ASSERT_EQ(good.size(), 1u);
        editor.command("add 40");
        editor.command("disk-full");
        for (int tick = 0; tick < 3; ++tick)
            editor.command("backup");
        editor.command("state", "state");
        EXPECT_EQ(backupFolder(), good);
        EXPECT_EQ(fs::path(marker()).filename().string(), good[0]);
        std::vector<std::string> failures;
        for (const std::string& box : editor.kept("box")) {
            if (box.find("プロジェクトの保存に失敗しました") != std::string::npos)
                failures.push_back(box);
        }
        EXPECT_EQ(failures.size(), 1u) << ::testing::PrintToString(editor.kept("box"));
    }
    Editor next(home.path(), {}, Kind::Driven);
    ASSERT_FALSE(next.expect("ask").empty());
    next.send("yes");
    ASSERT_FALSE(next.expect("started").empty());
    EXPECT_EQ(next.command("state", "state"), "state objects=1 modified=1 path=" + project());
}

// A second copy of the program on the same data folder refuses to start: it would write over the first's
// marker, settings and lists.
TEST_F(RecoveryProcessTest, ASecondEditorOnTheDataFolderRefusesToStart) {
    Editor first(home.path(), {project()}, Kind::Driven);
    ASSERT_FALSE(first.expect("started").empty());
    first.command("add 1");
    first.command("backup");
    const std::string named = marker();
    ASSERT_FALSE(named.empty());

    Editor second(home.path(), {"--quit-after-start"});
    EXPECT_EQ(second.waitForEnd(), "exit code 1");
    EXPECT_EQ(marker(), named);
    EXPECT_FALSE(fs::exists(data() / "zelto2.ini")) << "the second copy wrote settings";

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForEnd(), "exit code 0");
    EXPECT_FALSE(marker().empty()) << "the first copy's unsaved work stays offered";
}

// Opening a project whose media files are gone names them at once, not only after a recovery.
TEST_F(RecoveryProcessTest, AnOpenedProjectTellsOfItsMissingMedia) {
    home.writeFile("work/w.zep2",
                   kProject + std::string("[0]\r\nlayer=0\r\nframe=0,10\r\n[0.0]\r\n"
                                          "effect.name=画像ファイル\r\nファイル=/no/such/a.png\r\n"));
    Editor editor(home.path(), {project()}, Kind::Driven);
    ASSERT_FALSE(editor.expect("started").empty());
    EXPECT_EQ(editor.expect("box"), "box メディアファイルが見つかりません (1件)");
}

// Killed at random moments while it saves or backs up a large project, the editor leaves the old file or
// the new one, never a mix; the next start removes what the killed backups left half written.
TEST_F(RecoveryProcessTest, KillsDuringSavesAndBackupsOfALargeProjectLeaveWholeFiles) {
    std::string text = kProject;
    for (int k = 0; k < 20000; ++k)
        text += "[" + std::to_string(k) + "]\r\nlayer=" + std::to_string(k / 100) +
                "\r\nframe=" + std::to_string(k % 100 * 100) + "," + std::to_string(k % 100 * 100 + 50) +
                "\r\n[" + std::to_string(k) + ".0]\r\neffect.name=図形\r\n";
    home.writeFile("work/w.zep2", text);
    std::vector<std::string> versions;
    std::chrono::steady_clock::duration saveTime{};
    {
        Editor editor(home.path(), {project()}, Kind::Driven);
        ASSERT_FALSE(editor.expect("started").empty());
        for (const char* name : {"even", "odd"}) {
            editor.command(std::string("name ") + name);
            const auto started = std::chrono::steady_clock::now();
            editor.command("save");
            saveTime = std::chrono::steady_clock::now() - started;
            versions.push_back(home.readFile("work/w.zep2"));
        }
        ASSERT_EQ(objectsIn(versions[0]), 20000u);
    }
    std::mt19937 random(7);
    // Over a few whole saves, so that every stage of one is hit; capped for a loaded machine.
    std::uniform_int_distribution<int64_t> delay(
        0,
        std::min<int64_t>(3 * std::chrono::duration_cast<std::chrono::milliseconds>(saveTime).count(), 3000));
    for (const char* loop : {"save-loop", "save-loop", "backup-loop", "backup-loop"}) {
        SCOPED_TRACE(loop);
        Editor editor(home.path(), {project()}, Kind::Driven);
        ASSERT_FALSE(editor.expect("started").empty());
        editor.send(loop);
        ASSERT_FALSE(editor.expect("looping").empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        editor.kill();
        const std::string saved = home.readFile("work/w.zep2");
        EXPECT_TRUE(saved == versions[0] || saved == versions[1]) << saved.size() << " bytes";
        for (const std::string& name : backupFolder()) {
            if (name.find(".tmp") != std::string::npos)
                continue;
            const std::string backup = home.readFile("zelto2/Backup/" + name);
            EXPECT_TRUE(backup == versions[0] || backup == versions[1])
                << name << ": " << backup.size() << " bytes";
        }
    }
    // One left for certain, by a process that is gone.
    home.writeFile("zelto2/Backup/AutoBackup_2026-01-31_08-05-09-042.zep2.tmp999999999-1", "half");
    Editor last(home.path(), {"--quit-after-start"});
    EXPECT_EQ(last.waitForEnd(), "exit code 0");
    for (const std::string& name : backupFolder())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

} // namespace
