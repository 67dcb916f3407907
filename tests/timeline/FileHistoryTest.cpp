/*
 * Checks the two file lists of the edit service: the recently used projects, kept in history.ini,
 * and the backups, found by scanning their folder. Both hold paths with the newest in front and
 * are cut to a maximum, but trimming the backups also deletes files. The tests therefore compare
 * three things: the list in memory, the files on disk and, for backups, the name stored in
 * running.backup. Timers, message boxes and a full disk are simulated by helper objects that act
 * while they are in scope, so each has to be created before the call it observes.
 */
#include "ProjectDoubles.h"
#include "TimelineFixture.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

using namespace Edit;

namespace {

class FileHistoryTest : public TestSupport::TimelineFixture {
protected:
    std::filesystem::path backupFolder() const {
        return System::toUtf8String(System::FileName::expandToString(u"%Backup%"));
    }
    std::filesystem::path appData() const {
        return System::toUtf8String(System::FileName::expandToString(u"%AppData%"));
    }
    // The temporary stream closes at the end of the statement, so the file is complete when this
    // returns.
    void touch(const std::filesystem::path& path) const { std::ofstream(path) << "[project]\r\n"; }
    // Reduces the paths to file names, in list order, so that expectations don't depend on where
    // the backup folder lies.
    std::vector<std::string> names(const FileHistory& history) const {
        std::vector<std::string> list;
        for (const std::u16string* path : history.getFileList())
            list.push_back(std::filesystem::path(System::toUtf8String(*path)).filename().string());
        return list;
    }
    // Binary mode keeps each "\r\n" as it is on disk. A file that cannot be opened reads as an
    // empty string.
    std::string read(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(FileHistoryTest, AddedPathsComeFirstOnceAndBeyondTheMaximumGo) {
    struct Row {
        const char* name;
        int32_t max;
        std::vector<std::u16string> added;
        std::vector<std::u16string> expected;
    };
    // Paths are added from left to right and each goes to the front. In the second row the list
    // grows from one to two, one; adding one again gives one, two instead of a third entry. With a
    // maximum of 2, adding /1, /2, /3 leaves /3, /2.
    const std::vector<Row> rows = {
        {"newest first", 10, {u"/a/one.zep2", u"/a/two.zep2"}, {u"/a/two.zep2", u"/a/one.zep2"}},
        {"the same path twice keeps one entry, moved to the front",
         10,
         {u"/a/one.zep2", u"/a/two.zep2", u"/a/one.zep2"},
         {u"/a/one.zep2", u"/a/two.zep2"}},
        {"letter case is significant",
         10,
         {u"/a/one.zep2", u"/a/ONE.zep2"},
         {u"/a/ONE.zep2", u"/a/one.zep2"}},
        {"a path without a file name is not taken", 10, {u"/a/", u"C:\\a\\", u""}, {}},
        {"the oldest goes beyond the maximum", 2, {u"/1", u"/2", u"/3"}, {u"/3", u"/2"}},
        {"a maximum of 0 keeps nothing", 0, {u"/1"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProjectHistory history;
        // Constructing a history already reads history.ini, so the list is emptied to start each
        // row alike.
        history.list.clear();
        history.max = row.max;
        for (const std::u16string& path : row.added)
            history.addFile(path);
        EXPECT_EQ(std::vector<std::u16string>(history.list.begin(), history.list.end()), row.expected);
        // An index on either side of the list gives an empty string, not an exception. For an
        // empty list the second check asks for index 0.
        EXPECT_EQ(history.getFile(-1), u"");
        EXPECT_EQ(history.getFile(static_cast<int32_t>(row.expected.size())), u"");
    }
}

TEST_F(FileHistoryTest, HistoryFileReadsKeysOneToAHundredAndWritesThemWithoutGaps) {
    // The keys are out of order on purpose: entries are taken by key number, not by position in
    // the file, and 150 lies beyond the last key read.
    std::ofstream(appData() / "history.ini")
        << "[project]\r\n150=/far.zep2\r\n3=/three.zep2\r\n1=/one.zep2\r\n";
    ProjectHistory history;
    EXPECT_EQ(std::vector<std::u16string>(history.list.begin(), history.list.end()),
              (std::vector<std::u16string>{u"/one.zep2", u"/three.zep2"}));

    // Saving renumbers from 1, so /three.zep2 moves from key 3 to 3 only because a new entry came
    // before it; the old gap at 2 is closed and key 150 disappears.
    history.addFile(u"/new.zep2");
    history.save();
    EXPECT_EQ(read(appData() / "history.ini"),
              "[project]\r\n1=/new.zep2\r\n2=/one.zep2\r\n3=/three.zep2\r\n");

    // A list that did not change since it was read is not written again.
    std::filesystem::remove(appData() / "history.ini");
    // With the file removed, a needless write would show by bringing it back.
    history.save();
    EXPECT_FALSE(std::filesystem::exists(appData() / "history.ini"));
}

// An entry left empty (by hand, or by another program) names no project; the edit service that reads the
// list at its start still comes up, with the entries around it.
TEST_F(FileHistoryTest, AnEmptyEntryIsSkippedAndTheOthersAreRead) {
    std::ofstream(appData() / "history.ini") << "[project]\r\n1=\r\n2=/two.zep2\r\n3=\r\n4=/four.zep2\r\n";
    // Destroys the old service before the new one is built; plain assignment would construct the
    // new one while the old still existed.
    edit.reset();
    ASSERT_NO_THROW(edit = std::make_unique<EditService>());
    EXPECT_EQ(std::vector<std::u16string>(edit->projectHistory.list.begin(), edit->projectHistory.list.end()),
              (std::vector<std::u16string>{u"/two.zep2", u"/four.zep2"}));
}

// history.ini has no escape for a line break: a path with a line feed, or with a carriage return at its
// end (read as part of the line's end), is left out with a warning rather than splitting the file or
// coming back changed; a carriage return inside a path is kept.
TEST_F(FileHistoryTest, APathWithALineBreakIsNotWritten) {
    ProjectHistory history;
    // The list is set directly, so save alone decides which paths are written.
    history.list = {u"/a/one.zep2", u"/a/two\nlines.zep2", u"/a/cr\r.zep2", u"/a/ends.zep2\r",
                    u"/a/three.zep2"};
    TestSupport::LogCapture log;
    history.save();
    // The numbers run on without a gap where a path was left out: the fifth path gets key 3.
    EXPECT_EQ(read(appData() / "history.ini"),
              "[project]\r\n1=/a/one.zep2\r\n2=/a/cr\r.zep2\r\n3=/a/three.zep2\r\n");
    const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
    // Two paths were left out, and each gets its own warning.
    EXPECT_EQ(
        std::count_if(warnings.begin(), warnings.end(),
                      [](const std::string& line) { return line.find("line break") != std::string::npos; }),
        2);
    // Reads the file back to show that the carriage return inside a path survives the round trip.
    ProjectHistory again;
    EXPECT_EQ(std::vector<std::u16string>(again.list.begin(), again.list.end()),
              (std::vector<std::u16string>{u"/a/one.zep2", u"/a/cr\r.zep2", u"/a/three.zep2"}));
}

TEST_F(FileHistoryTest, TheBackupScanTakesExactlyTheBackupNames) {
    // Four names are valid; the others miss by letter case, by a missing millisecond field or by
    // having no date. Names that differ only in case are separate files only on a case-sensitive
    // file system.
    for (const char* name :
         {"AutoBackup_2026-01-31_08-05-09-042.zep2", "AutoBackup_2026-02-01_08-05-09-042.zep2",
          "ExceptionBackup_2026-01-01_00-00-00-000.zep2", "ExceptionBackup_2026-03-01_00-00-00-000.zep2",
          "AutoBackup_x.zep2", "autobackup_2026-01-31_08-05-09-042.zep2",
          "AutoBackup_2026-01-31_08-05-09-042.ZEP2", "Mine.zep2", "AutoBackup_2026-01-31_08-05-09.zep2"})
        touch(backupFolder() / name);

    BackupHistory& backups = edit->backupHistory;
    backups.load();
    // The January exception backup precedes the newer automatic one from February, so the kind of
    // backup counts before its date. Within a kind the newest comes first.
    EXPECT_EQ(names(backups), (std::vector<std::string>{
                                  "ExceptionBackup_2026-03-01_00-00-00-000.zep2",
                                  "ExceptionBackup_2026-01-01_00-00-00-000.zep2",
                                  "AutoBackup_2026-02-01_08-05-09-042.zep2",
                                  "AutoBackup_2026-01-31_08-05-09-042.zep2",
                              }));

    // Trimming deletes the backups that fall out and nothing else.
    backups.max = 1;
    // With room for one, the front entry stays and the other three are deleted from disk. The near
    // misses remain because they never entered the list.
    backups.trim();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(backupFolder()))
        left.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{
                        "AutoBackup_2026-01-31_08-05-09-042.ZEP2",
                        "AutoBackup_2026-01-31_08-05-09.zep2",
                        "AutoBackup_x.zep2",
                        "ExceptionBackup_2026-03-01_00-00-00-000.zep2",
                        "Mine.zep2",
                        "autobackup_2026-01-31_08-05-09-042.zep2",
                    }));
}

TEST_F(FileHistoryTest, TheTimerRunsAtTheIntervalOnlyWhileBackupsAreKept) {
    struct Row {
        int32_t autoBackup;
        int32_t interval;
        int32_t fileMax;
        int expectedPeriod; // 0: stopped
    };
    // The option is in minutes and the timer in milliseconds: 5 gives 5 * 60000 = 300000. For
    // 40000 the product is 2400000000, more than an int32_t holds, so the period stops at
    // 2147483647. A zero switch, a zero file count or an interval of 0 or less means no timer.
    const std::vector<Row> rows = {
        {1, 5, 20, 300000},
        {1, 1, 1, 60000},
        {0, 5, 20, 0},
        {1, 0, 20, 0},
        {1, -3, 20, 0},
        {1, 5, 0, 0},
        // A long interval saturates rather than wrapping into a short or negative period.
        {1, 40000, 20, 2147483647},
        {1, 2147483647, 20, 2147483647},
    };
    TestSupport::RecordedTimers timers;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.autoBackup << " " << row.interval << " " << row.fileMax);
        edit->options.autoBackup = row.autoBackup;
        edit->options.autoBackupInterval = row.interval;
        edit->options.autoBackupFileMax = row.fileMax;
        // Cleared so that a period left by the previous row cannot satisfy this one.
        timers.interval = 0;
        // Rows share one history, so starting with backups switched off must also stop the timer
        // that the row before left running.
        edit->backupHistory.startAutoBackup();
        EXPECT_EQ(timers.running != 0 ? timers.interval : 0, row.expectedPeriod);
        EXPECT_EQ(edit->backupHistory.timerId() != 0, row.expectedPeriod != 0);
    }
    edit->backupHistory.stopAutoBackup();
}

TEST_F(FileHistoryTest, ATickWritesABackupAndKeepsTheProjectModified) {
    TestSupport::ScriptedBoxes boxes;
    make(u"画像ファイル", 0, 0, 10);
    undo->modified = true;
    edit->backupHistory.max = 2;
    // Three ticks against a maximum of 2: the third backup pushes out the first, in the list and
    // on disk.
    for (int tick = 0; tick < 3; ++tick)
        edit->backupHistory.autoBackupProject();

    ASSERT_EQ(edit->backupHistory.list.size(), 2u);
    for (const std::u16string* path : edit->backupHistory.getFileList()) {
        EXPECT_TRUE(BackupHistory::isBackupName(
            System::toWideString(std::filesystem::path(System::toUtf8String(*path)).filename().string())));
        EXPECT_TRUE(std::filesystem::exists(System::toUtf8String(*path)));
    }
    // The empty braces make a default-constructed iterator, which is the end, so this counts the
    // folder's entries.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backupFolder()), {}), 2);
    // A backup doesn't count as saving the project, so the modified flag stays set, and the
    // backup's path stays out of the recent projects.
    EXPECT_TRUE(undo->modified);
    EXPECT_TRUE(boxes.strip.empty());
    EXPECT_TRUE(edit->projectHistory.list.empty());

    EditService::crashed = true;
    edit->backupHistory.autoBackupProject();
    // The flag is static and would stay set for later tests in the same process.
    EditService::crashed = false;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backupFolder()), {}), 2);
}

// Each name against the expression the reader replaces; the long names only against their result.
TEST(BackupNames, AreReadAsTheirExpressionReadThem) {
    struct Row {
        std::string name;
        bool backup;
    };
    // A run of digits has no length limit, so a number this long is still accepted where a number
    // belongs.
    const std::string digits(50000, '1');
    // The rejected names spoil a valid one in small ways: a number missing or added, a separator
    // exchanged, a wrong extension, or text before or after. They show that the whole name must
    // match, not just a part of it.
    const std::vector<Row> rows = {
        {"AutoBackup_2024-01-02_03-04-05-678.zep2", true},
        {"ExceptionBackup_1-2-3_4-5-6-7.zep2", true},
        {"AutoBackup_" + digits + "-1-1_1-1-1-1.zep2", true},
        {"", false},
        {"autobackup_1-2-3_4-5-6-7.zep2", false},
        {"Backup_1-2-3_4-5-6-7.zep2", false},
        {"AutoBackup1-2-3_4-5-6-7.zep2", false},
        {"AutoBackup_1-2-3_4-5-6.zep2", false},
        {"AutoBackup_1-2-3-4_5-6-7-8.zep2", false},
        {"AutoBackup_1-2_3-4-5-6-7.zep2", false},
        {"AutoBackup_-2-3_4-5-6-7.zep2", false},
        {"AutoBackup_1-2-3_4-5-6-a.zep2", false},
        {"AutoBackup_1-2-3_4-5-6-7-.zep2", false},
        {"AutoBackup_1-2-3_4-5-6-7zep2", false},
        {"AutoBackup_1-2-3_4-5-6-7.ZEP2", false},
        {"AutoBackup_1-2-3_4-5-6-7.zep2x", false},
        {"AutoBackup_1-2-3_4-5-6-7.zep2.tmp1-1", false},
        {" AutoBackup_1-2-3_4-5-6-7.zep2", false},
        {"AutoBackup_\xef\xbc\x91-2-3_4-5-6-7.zep2", false}, // a full-width one
        {"AutoBackup_" + digits, false},
        {"ExceptionBackup_1-2-3_4-5-6-" + digits + ".zep", false},
    };
    const std::regex expression(
        "^(AutoBackup|ExceptionBackup)_[0-9]+-[0-9]+-[0-9]+_[0-9]+-[0-9]+-[0-9]+-[0-9]+\\.zep2$");
    for (const Row& row : rows) {
        // Cuts the trace so that a failing long name doesn't print 50000 digits.
        SCOPED_TRACE(row.name.substr(0, 40));
        EXPECT_EQ(BackupHistory::isBackupName(System::toWideString(row.name)), row.backup);
        // Common std::regex implementations recurse along the input and can exhaust the stack on
        // the long names, so only short ones are compared with the expression.
        if (row.name.size() < 100) {
            EXPECT_EQ(std::regex_match(row.name, expression), row.backup);
        }
    }
}

// Backups that fail on a full disk never enter the list, so they cannot push the last good one out of it,
// nor be named for the next start; the failure is told once, until a backup is written again.
TEST_F(FileHistoryTest, AFullDiskKeepsTheLastGoodBackup) {
    TestSupport::ScriptedBoxes boxes;
    // Fifty objects make the saved project too large for the limit of 512 set further down.
    for (int32_t layer = 0; layer < 50; ++layer)
        make(u"画像ファイル", layer, 0, 10);
    undo->modified = true;
    // The running.backup file read further down lies in the folder given here.
    edit->runMarker.acquire(System::FileName::expandToString(u"%AppData%"));
    edit->backupHistory.max = 2;
    // Written while there is still room; this is the good backup the rest of the test watches.
    edit->backupHistory.autoBackupProject();
    ASSERT_EQ(edit->backupHistory.list.size(), 1u);
    const std::u16string good = edit->backupHistory.list.front();
    {
        TestSupport::FileSizeLimit full(512);
        TestSupport::LogCapture log;
        // Four failures exceed the maximum of 2, so if failed backups entered the list, the good
        // one would be gone.
        for (int tick = 0; tick < 4; ++tick)
            edit->backupHistory.autoBackupProject();
    }
    EXPECT_EQ(std::vector<std::u16string>(edit->backupHistory.list.begin(), edit->backupHistory.list.end()),
              std::vector<std::u16string>{good});
    // A failed attempt must not leave a partly written file behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backupFolder()), {}), 1);
    EXPECT_EQ(read(appData() / "running.backup"), System::toUtf8String(good));
    // Four failures produce one box. The comparison of rfind with 0 below tests how its text
    // begins.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].rfind("posted:プロジェクトの保存に失敗しました\n", 0), 0u) << boxes.boxes[0];

    // Room again: the next backup is kept and named, and a later failure is told again.
    edit->backupHistory.autoBackupProject();
    EXPECT_EQ(edit->backupHistory.list.size(), 2u);
    EXPECT_EQ(read(appData() / "running.backup"), System::toUtf8String(edit->backupHistory.list.front()));
    // The first limit ended with its block, which let the backup above succeed; this one lasts to
    // the end of the test.
    TestSupport::FileSizeLimit full(512);
    TestSupport::LogCapture log;
    edit->backupHistory.autoBackupProject();
    // The success in between makes the next failure reportable again, giving two boxes in total.
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

TEST_F(FileHistoryTest, ABackupNeverTakesTheNameOfAnExistingFile) {
    std::vector<std::u16string> made;
    for (int i = 0; i < 5; ++i) {
        const std::u16string path = BackupHistory::makeBackupPath(u"AutoBackup");
        EXPECT_FALSE(std::filesystem::exists(System::toUtf8String(path)));
        EXPECT_EQ(std::count(made.begin(), made.end(), path), 0);
        // The file has to exist before the next call. The calls follow each other quickly enough
        // that their times may be equal, and the file on disk then shows that the name is taken.
        touch(System::toUtf8String(path));
        made.push_back(path);
    }
}

} // namespace
