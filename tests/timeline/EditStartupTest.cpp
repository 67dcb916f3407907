#include "ProjectDoubles.h"
#include "TimelineFixture.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Edit;
using TestSupport::effectOf;

namespace {

class EditStartupTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        events->sceneListeners.add(this, [this](int) { ++sceneCalls; });
    }
    void TearDown() override {
        EditService::crashed = false;
        TimelineFixture::TearDown();
    }

    static std::filesystem::path appData() {
        return System::toUtf8String(System::FileName::expandToString(u"%AppData%"));
    }
    static std::filesystem::path backupFolder() {
        return System::toUtf8String(System::FileName::expandToString(u"%Backup%"));
    }
    static std::u16string wide(const std::filesystem::path& path) {
        return System::toWideString(path.string());
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The local time as the file system keeps it.
    static std::filesystem::file_time_type fileTime(int year, int month, int day, int hour, int minute,
                                                    int second) {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = -1;
        return std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&local)));
    }
    static std::string offered() {
        std::ifstream in(appData() / "running.backup", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // An object made as an edit makes it: the project has unsaved work.
    ObjectHandle edited(int32_t layer) {
        ObjectHandle object = make(u"画像ファイル", layer, 0, 10);
        undo->modified = true;
        return object;
    }
    size_t objectCount() {
        size_t count = 0;
        for (const auto& [index, slot] : scene().layerSlots())
            count += slot->objects.size();
        return count;
    }

    // A project whose root scene carries the name, so that the test sees which one was opened; it names
    // its own file as a saved project does (none for one never saved).
    void writeProject(const std::filesystem::path& path, const char16_t* rootName,
                      const std::u16string& ownPath = u"") {
        edit->clearProject();
        scene().name = rootName;
        edit->project.path = ownPath;
        edit->saveProject(wide(path), true);
        edit->clearProject();
    }
    // A fresh service, as a new start has; the marker of the one before is let go as a killed run's is.
    void restartService() {
        edit.reset();
        edit = std::make_unique<EditService>();
    }

    TestSupport::ScriptedBoxes boxes;
    TestSupport::RecordedTimers timers;
    int sceneCalls = 0;
};

TEST_F(EditStartupTest, StartUpOpensTheFirstProjectThatApplies) {
    // Files: the words "recover", "resume", "restart" and "marker" (a killed run named files/backup.zep2).
    // Answers: "y" or "n" per question. Arguments: "@x" is files/x.
    struct Row {
        const char* name;
        std::string files;
        std::string answers;
        std::vector<std::string> arguments;
        int32_t editResume;
        std::u16string opened; // the root scene's name
        int sceneCalls;        // a loaded project notifies twice: cleared, then loaded; none, once
        std::string recent;    // the recent project the start leaves: "@x" is files/x
    };
    const std::vector<Row> rows = {
        {"nothing to open", "", "", {}, 0, u"Root", 1, ""},
        {"resume on without a file", "", "", {}, 1, u"Root", 1, ""},
        {"resume file", "resume", "", {}, 1, u"resume", 2, "@resume-own.zep2"},
        {"resume off", "resume", "", {}, 0, u"Root", 1, ""},
        {"restart", "resume restart", "", {"-restart"}, 1, u"restart", 2, ""},
        {"restart in capitals or with a slash", "restart", "", {"-RESTART", "/restart"}, 0, u"Root", 1, ""},
        {"restart without its file", "resume", "", {"-restart", "@a.zep2"}, 1, u"Root", 1, ""},
        {"the last project wins, any case",
         "resume",
         "",
         {"@a.zep2", "@b.ZEP2", "x.txt"},
         1,
         u"b",
         2,
         "@b.ZEP2"},
        {"accepted recovery",
         "recover resume restart",
         "y",
         {"-restart", "@a.zep2"},
         1,
         u"recover",
         2,
         "@recover-own.zep2"},
        {"declined recovery", "recover resume", "n", {"@a.zep2"}, 1, u"a", 2, "@a.zep2"},
        {"a killed run's backup, accepted",
         "marker resume",
         "y",
         {"@a.zep2"},
         1,
         u"backup",
         2,
         "@backup-own.zep2"},
        {"a killed run's backup, declined", "marker resume", "n", {}, 1, u"resume", 2, "@resume-own.zep2"},
        {"the exception backup comes first",
         "recover marker",
         "y",
         {},
         0,
         u"recover",
         2,
         "@recover-own.zep2"},
    };
    const std::filesystem::path files = folder.path() / "files";
    std::filesystem::create_directories(files);
    writeProject(files / "a.zep2", u"a");
    writeProject(files / "b.ZEP2", u"b");
    writeProject(files / "backup.zep2", u"backup", wide(files / "backup-own.zep2"));
    const auto ownPath = [&files](const char* name) -> std::u16string {
        // The restart file holds a project never saved, the others projects saved beside a.zep2.
        return std::string(name) == "restart" ? u"" : wide(files / (std::string(name) + "-own.zep2"));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto has = [&row](const char* word) { return row.files.find(word) != std::string::npos; };
        for (const char* name : {"recover.zep2", "resume.zep2", "restart.zep2", "running.backup"})
            std::filesystem::remove(appData() / name);
        for (const char* name : {"recover", "resume", "restart"}) {
            if (has(name))
                writeProject(appData() / (std::string(name) + ".zep2"), System::toWideString(name).c_str(),
                             ownPath(name));
        }
        if (has("marker"))
            std::ofstream(appData() / "running.backup") << (files / "backup.zep2").string();
        restartService();
        edit->projectHistory.list.clear();
        edit->options.editResume = row.editResume;
        const auto pathOf = [&files](const std::string& argument) {
            return argument[0] == '@' ? wide(files / argument.substr(1)) : System::toWideString(argument);
        };
        std::vector<std::u16string> arguments;
        for (const std::string& argument : row.arguments)
            arguments.push_back(pathOf(argument));
        boxes.boxes.clear();
        boxes.confirms.clear();
        for (const char answer : row.answers)
            boxes.confirms.push_back(answer == 'y');
        sceneCalls = 0;

        edit->applicationBegin(arguments);

        EXPECT_EQ(edit->project.findScene(0)->displayName(), row.opened);
        EXPECT_EQ(boxes.boxes.size(), row.answers.size());
        EXPECT_EQ(sceneCalls, row.sceneCalls);
        // The project's own file, never the restart, resume or backup copy that was read.
        const std::vector<std::u16string> recent =
            row.recent.empty() ? std::vector<std::u16string>{} : std::vector{pathOf(row.recent)};
        EXPECT_EQ(std::vector(edit->projectHistory.list.begin(), edit->projectHistory.list.end()), recent);
        EXPECT_FALSE(std::filesystem::exists(appData() / "recover.zep2"));
        EXPECT_FALSE(std::filesystem::exists(appData() / "recover.zep2.loading"));
        // The restart file goes only with the start that loads it.
        EXPECT_EQ(std::filesystem::exists(appData() / "restart.zep2"),
                  has("restart") && row.opened != u"restart");
        EXPECT_TRUE(std::filesystem::exists(files / "backup.zep2"));
        EXPECT_NE(timers.running, 0u);
    }
}

// The box names the file that is missing, and the panes still learn of the scene they show.
TEST_F(EditStartupTest, AMissingProjectNamedAtStartIsNamedInItsBox) {
    const std::u16string missing = folder.wide("gone/holiday.zep2");
    edit->options.editResume = 1;
    edit->applicationBegin({missing});
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"error:指定のファイルが存在しません\n" +
                                                    System::toUtf8String(missing)});
    EXPECT_EQ(sceneCalls, 1);
    EXPECT_EQ(edit->project.path, u"");
}

// A project named from the folder the editor started in, on the command line or in the save dialog, is
// kept by its whole path: the log, the history and the backup name it, and it opens from any folder.
TEST_F(EditStartupTest, ProjectsNamedByRelativePathsKeepTheirWholePath) {
    struct BackToStart {
        std::filesystem::path start = std::filesystem::current_path();
        ~BackToStart() { std::filesystem::current_path(start); }
    } backToStart;
    std::filesystem::current_path(folder.path());
    const std::filesystem::path here = std::filesystem::current_path();
    writeProject(here / "tour.zep2", u"tour");

    TestSupport::LogCapture log;
    edit->applicationBegin({u"tour.zep2"});
    EXPECT_EQ(edit->project.path, wide(here / "tour.zep2"));
    boxes.strings = {u"./tour2.zep2"};
    EXPECT_TRUE(edit->saveProjectAs());
    EXPECT_EQ(edit->project.path, wide(here / "tour2.zep2"));
    EXPECT_EQ(std::vector<std::u16string>(edit->projectHistory.list.begin(), edit->projectHistory.list.end()),
              (std::vector<std::u16string>{wide(here / "tour2.zep2"), wide(here / "tour.zep2")}));
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const TestSupport::LogCapture::Line& line) {
        return line.message == "save project file : " + (here / "tour2.zep2").string();
    }));

    const std::u16string backup = BackupHistory::makeBackupPath(u"AutoBackup");
    edit->saveProject(backup, true);
    System::IniFile written;
    written.loadFile(backup);
    EXPECT_EQ(written.findSection("project").findValue("file").text, (here / "tour2.zep2").string());

    std::filesystem::current_path(backToStart.start);
    boxes.boxes.clear();
    EXPECT_TRUE(edit->loadProject(edit->projectHistory.getFile(1), false, true));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
    EXPECT_EQ(scene().name, u"tour");
}

TEST_F(EditStartupTest, StartUpClampsTheHistoryLimits) {
    struct Row {
        int32_t historyMax;
        int32_t backupMax;
        size_t projects;
        size_t backups;
        bool timer;
    };
    const std::vector<Row> rows = {
        {10, 20, 3, 3, true},
        {500, 500, 3, 3, true},
        {2, 1, 2, 1, true},
        {-1, 0, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.historyMax << " " << row.backupMax);
        std::ofstream(appData() / "history.ini") << "[project]\r\n1=/1.zep2\r\n2=/2.zep2\r\n3=/3.zep2\r\n";
        for (const char* name :
             {"AutoBackup_2026-01-01_00-00-00-001.zep2", "AutoBackup_2026-01-01_00-00-00-002.zep2",
              "ExceptionBackup_2026-01-01_00-00-00-003.zep2", "Mine.zep2"})
            std::ofstream(backupFolder() / name) << "[project]\r\n";
        restartService();
        edit->options.historyFileMax = row.historyMax;
        edit->options.autoBackupFileMax = row.backupMax;
        timers.running = 0;

        edit->applicationBegin({});

        EXPECT_EQ(edit->projectHistory.list.size(), row.projects);
        EXPECT_EQ(edit->backupHistory.list.size(), row.backups);
        // Every backup the list no longer holds is gone from the folder; other files stay.
        EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(backupFolder()), {})),
                  row.backups + 1);
        EXPECT_EQ(timers.running != 0, row.timer);
    }
}

TEST_F(EditStartupTest, TheExceptionBackupIsOfferedAtTheNextStartAndStopsTheResumeFile) {
    scene().name = u"crashed";
    edit->options.editResume = 1;
    std::ofstream(appData() / "resume.zep2") << "[project]\r\n";

    edit->applicationRecovery();

    EXPECT_TRUE(EditService::crashed);
    EXPECT_FALSE(std::filesystem::exists(appData() / "resume.zep2"));
    std::vector<std::filesystem::path> backups;
    for (const auto& entry : std::filesystem::directory_iterator(backupFolder()))
        backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(BackupHistory::isBackupName(wide(backups[0].filename())));
    EXPECT_EQ(backups[0].filename().string().rfind("ExceptionBackup_", 0), 0u);
    EXPECT_EQ(read(appData() / "recover.zep2"), read(backups[0]));
    // Neither an automatic backup nor the resume file follows a crash.
    edit->backupHistory.autoBackupProject();
    edit->saveResumeProject();
    EXPECT_FALSE(std::filesystem::exists(appData() / "resume.zep2"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backupFolder()), {}), 1);

    EditService::crashed = false;
    restartService();
    boxes.confirms = {true};
    // A recovery file whose loading crashes must not be offered at every start: it is gone first.
    std::vector<bool> recoverFileWhileLoading;
    events->projectLoadedListeners.add(this, [&] {
        recoverFileWhileLoading.push_back(std::filesystem::exists(appData() / "recover.zep2"));
    });
    edit->applicationBegin({});
    EXPECT_EQ(edit->project.findScene(0)->name, u"crashed");
    EXPECT_EQ(recoverFileWhileLoading, (std::vector<bool>{false, false}));
    EXPECT_TRUE(std::filesystem::exists(backups[0]));
}

TEST_F(EditStartupTest, ARecoveryWithMissingMediaKeepsThePathsAndReportsThemOnce) {
    TestSupport::LogCapture log;
    const std::string present = (folder.path() / "present.png").string();
    std::ofstream(present) << "x";
    const std::vector<std::string> paths = {"/no/such/a.png", present, "/no/such/b.wav"};
    for (size_t i = 0; i < paths.size(); ++i)
        effectOf(*make(u"画像ファイル", static_cast<int32_t>(i), 0, 10), 0).file.path =
            System::toWideString(paths[i]);
    edit->saveProject(wide(appData() / "recover.zep2"), true);
    std::filesystem::last_write_time(appData() / "recover.zep2", fileTime(2026, 1, 31, 8, 5, 9));
    restartService();
    boxes.confirms = {true};

    edit->applicationBegin({});

    std::vector<std::string> kept;
    for (const auto& [index, slot] : scene().layerSlots()) {
        for (const ObjectHandle& object : slot->objects)
            kept.push_back(System::toUtf8String(effectOf(*object, 0).file.path));
    }
    EXPECT_EQ(kept, paths);
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 2u);
    EXPECT_EQ(boxes.boxes,
              (std::vector<std::string>{"confirm:前回アプリケーションが正常に終了しませんでした\n\n"
                                        "プロジェクトを復元しますか？\n\n"
                                        "(保存されていないプロジェクト)\nバックアップ : 2026/01/31 08:05:09",
                                        "posted:メディアファイルが見つかりません (2件)"}));
}

// A child process edits, backs up, edits on and is killed without any handler; the next start offers
// that backup, which holds the state of the backup.
TEST_F(EditStartupTest, AKilledRunOffersItsLastAutomaticBackup) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        edit->runMarker.acquire(wide(appData()));
        scene().name = u"backed up";
        undo->modified = true;
        edit->backupHistory.autoBackupProject();
        scene().name = u"lost";
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    restartService();
    boxes.confirms = {true};
    edit->applicationBegin({});
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(edit->project.findScene(0)->name, u"backed up");

    // A run whose user lets its work go at the close leaves nothing to offer.
    boxes.confirms = {true};
    ASSERT_TRUE(edit->confirmExit());
    edit->saveResumeProject();
    restartService();
    boxes.boxes.clear();
    edit->applicationBegin({});
    EXPECT_TRUE(boxes.boxes.empty());
}

// The backup stays offered through kills at the question and right after OK; a save takes the offer
// back, since the file then holds the work.
TEST_F(EditStartupTest, TheOfferLastsUntilTheWorkIsSaved) {
    edit->runMarker.acquire(wide(appData()));
    edited(0);
    edit->backupHistory.autoBackupProject();
    const std::string backup = offered();
    ASSERT_FALSE(backup.empty());

    // Killed while the question shows: nothing answered it.
    restartService();
    boxes.confirms = {false};
    edit->applicationBegin({});
    restartService();
    boxes.confirms = {true};
    edit->applicationBegin({});
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(objectCount(), 1u);
    EXPECT_EQ(offered(), backup);

    // Killed right after OK, before any tick: the same backup, again.
    restartService();
    boxes.boxes.clear();
    boxes.confirms = {true};
    edit->applicationBegin({});
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(objectCount(), 1u);
    EXPECT_TRUE(undo->modified) << "the recovered work is in no file the user saved";

    edited(1);
    edit->project.path = folder.wide("work.zep2");
    edit->saveProject(edit->project.path, false);
    EXPECT_FALSE(std::filesystem::exists(appData() / "running.backup"));
    // A tick with nothing unsaved names nothing either.
    edit->backupHistory.autoBackupProject();
    EXPECT_FALSE(std::filesystem::exists(appData() / "running.backup"));
    restartService();
    boxes.boxes.clear();
    edit->applicationBegin({});
    EXPECT_TRUE(boxes.boxes.empty());
}

// The exit keeps unsaved work that nobody let go: backed up and offered to the next start.
TEST_F(EditStartupTest, AnExitWithUnsavedWorkLeavesItOffered) {
    struct Row {
        const char* name;
        bool unsaved;
        std::deque<bool> closeAnswers; // empty: a quit signal, no question
        int32_t editResume;
        bool restart;
        bool offered;
        bool resume;
    };
    const std::vector<Row> rows = {
        {"a quit signal with unsaved work", true, {}, 0, false, true, false},
        {"the user let the work go at the close", true, {true}, 0, false, false, false},
        {"nothing unsaved", false, {}, 0, false, false, false},
        {"the resume file carries it", true, {}, 1, false, false, true},
        {"the restart file carries it", true, {}, 0, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(appData() / "resume.zep2");
        restartService();
        edit->applicationBegin({});
        edit->options.editResume = row.editResume;
        boxes.restart = row.restart;
        make(u"画像ファイル", 0, 0, 10);
        undo->modified = row.unsaved;
        if (!row.closeAnswers.empty()) {
            boxes.confirms = row.closeAnswers;
            ASSERT_TRUE(edit->confirmExit());
        }

        edit->saveResumeProject();

        EXPECT_EQ(std::filesystem::exists(appData() / "resume.zep2"), row.resume);
        boxes.restart = false;
        restartService();
        boxes.boxes.clear();
        boxes.confirms = {true};
        edit->applicationBegin({});
        EXPECT_EQ(boxes.boxes.size(), row.offered ? 1u : 0u);
        EXPECT_EQ(objectCount(), row.offered ? 1u : 0u);
        // The next start's end, its work let go.
        boxes.confirms = {true};
        ASSERT_TRUE(edit->confirmExit());
        edit->saveResumeProject();
        boxes.confirms.clear();
    }
}

// A recovered project keeps the path stored in its backup; saving it over a file that was saved after
// that backup asks first.
TEST_F(EditStartupTest, ARecoveredProjectAsksBeforeReplacingANewerFile) {
    struct Row {
        const char* name;
        int fileMinutes; // the file's time after the backup's
        std::deque<bool> answers;
        size_t asked;
        bool replaced;
    };
    const std::vector<Row> rows = {
        {"older file", -10, {}, 0, true},
        {"newer file, declined", 10, {false}, 1, false},
        {"newer file, accepted", 10, {true}, 1, true},
    };
    const std::filesystem::path work = folder.path() / "work.zep2";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        restartService();
        edit->runMarker.acquire(wide(appData()));
        edit->project.path = wide(work);
        edited(0);
        edit->backupHistory.autoBackupProject();
        const std::filesystem::path backup = offered();
        const auto backupTime = std::filesystem::last_write_time(backup);
        edited(1);
        edit->saveProject(wide(work), false);
        std::filesystem::last_write_time(work, backupTime + std::chrono::minutes(row.fileMinutes));
        const std::string saved = read(work);
        edit->runMarker.setBackup(wide(backup)); // as a marker from before this run's save would

        restartService();
        boxes.confirms = {true};
        edit->applicationBegin({});
        ASSERT_EQ(objectCount(), 1u);
        edited(2);
        boxes.boxes.clear();
        boxes.confirms = row.answers;

        EXPECT_EQ(edit->saveProjectOverwrite(), row.replaced);

        EXPECT_EQ(boxes.boxes.size(), row.asked);
        if (row.asked == 1) {
            EXPECT_EQ(boxes.boxes[0],
                      "confirm:保存先のファイルは復元したバックアップより後に保存されています\n\n"
                      "上書きしますか？\n\n" +
                          work.string());
        }
        EXPECT_EQ(read(work) != saved, row.replaced);
        // Asked once: after a save the project is the user's own again.
        if (row.replaced) {
            boxes.boxes.clear();
            EXPECT_TRUE(edit->saveProjectOverwrite());
            EXPECT_TRUE(boxes.boxes.empty());
        }
        boxes.confirms = {true};
        edit->confirmExit();
        edit->saveResumeProject();
    }
}

// Temporary files of backups that were killed before their end go at the next start, unless their
// process still runs or they are not a backup's.
TEST_F(EditStartupTest, TheStartRemovesTemporariesOfKilledBackups) {
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string backup = "AutoBackup_2026-01-31_08-05-09-042.zep2";
    const std::vector<std::string> gone = {backup + ".tmp" + std::to_string(dead) + "-3",
                                           "ExceptionBackup_2026-01-31_08-05-09-042.zep2.tmp" +
                                               std::to_string(dead) + "-1"};
    const std::vector<std::string> kept = {backup + ".tmp1-4", "Mine.zep2.tmp" + std::to_string(dead) + "-1"};
    for (const std::vector<std::string>* names : {&gone, &kept}) {
        for (const std::string& name : *names)
            std::ofstream(backupFolder() / name) << "half";
    }

    edit->applicationBegin({});

    for (const std::string& name : gone)
        EXPECT_FALSE(std::filesystem::exists(backupFolder() / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(backupFolder() / name)) << name;
}

// One running copy per data folder: a second one cannot take it while the first lives.
TEST_F(EditStartupTest, AnotherRunningCopyCannotClaimTheDataFolder) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const auto claimInChild = [&ready] {
        const pid_t child = ::fork();
        if (child == 0) {
            const char claimed = RunMarker::claim(wide(appData())) ? 1 : 0;
            (void)!::write(ready[1], &claimed, 1);
            for (;;)
                ::pause();
        }
        char claimed = 0;
        EXPECT_EQ(::read(ready[0], &claimed, 1), 1);
        return std::make_pair(child, claimed == 1);
    };
    const auto end = [](pid_t child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    };
    const auto [first, firstClaimed] = claimInChild();
    const auto [second, secondClaimed] = claimInChild();
    EXPECT_TRUE(firstClaimed);
    EXPECT_FALSE(secondClaimed);
    end(first);
    end(second);
    // The lock goes with the process that held it.
    const auto [third, thirdClaimed] = claimInChild();
    EXPECT_TRUE(thirdClaimed);
    end(third);
    ::close(ready[0]);
    ::close(ready[1]);
}

// A save killed at any moment leaves the old file or the new one, never a mix or a truncated file.
TEST_F(EditStartupTest, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    for (int32_t layer = 0; layer < 100; ++layer) {
        for (int32_t i = 0; i < 10; ++i)
            make(u"画像ファイル", layer, i * 20, i * 20 + 10);
    }
    const std::filesystem::path target = folder.path() / "big.zep2";
    edit->saveProject(wide(target), true);
    const std::string oldBytes = read(target);
    scene().name = u"changed";
    edit->saveProject(wide(folder.path() / "new.zep2"), true);
    const std::string newBytes = read(folder.path() / "new.zep2");
    ASSERT_NE(oldBytes, newBytes);

    // Kills spread over a few whole saves, so that every stage of one is hit.
    const auto started = std::chrono::steady_clock::now();
    edit->saveProject(wide(folder.path() / "timed.zep2"), true);
    const auto saveTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::mt19937 random(13);
    // Capped, so that a loaded machine does not stretch the test beyond its time limit.
    std::uniform_int_distribution<int64_t> delay(0, std::min<int64_t>(3 * saveTime.count(), 30000));
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE(attempt);
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;)
                edit->saveProject(wide(target), true);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string bytes = read(target);
        ASSERT_TRUE(bytes == oldBytes || bytes == newBytes);
        Project loaded;
        EXPECT_NO_THROW(loaded.loadProjectFile(wide(target)));
        // Every other round starts over the old file, so that both kinds of replacement are killed.
        if (attempt % 2 == 0)
            std::ofstream(target, std::ios::binary | std::ios::trunc) << oldBytes;
    }
    // The temporary files the killed saves left go with the next save.
    edit->saveProject(wide(target), true);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

} // namespace
