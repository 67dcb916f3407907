/*
 * Checks how LogService spreads log lines over three outputs, a view in memory, a file and the
 * debugger, each filtered by its own level from the "Logger" settings. A test that changes
 * settings does so before it builds a LogService, which then receives what the global Log
 * functions write until it is destroyed. The tests read the result back from the view, from the
 * log folder or from captured stderr. The fixture holds the data folder and the settings document
 * that service and tests share.
 */
#include "core/LogService.h"

#include "DataFolders.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "core/Text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using System::LogService;
namespace Log = System::Log;

namespace {

class LogServiceTest : public testing::Test {
protected:
    // Assigns through what getValue returns, so the change lands in the document itself. The value
    // is text, which lets a test pass something that is no number, such as "abc".
    void setLogger(const char* key, const char* value) { settings_->getValue("Logger", key).text = value; }

    // Copies the texts out of the callback, in the view's order, so index 0 is the newest entry.
    std::vector<std::string> viewTexts(const LogService& service) const {
        std::vector<std::string> texts;
        service.readViewLines([&](const LogService::ViewLines& lines, uint32_t) {
            for (const LogService::ViewLine& line : lines) {
                texts.push_back(line.text);
            }
        });
        return texts;
    }
    // The counter keeps growing after old entries drop out of the view, so it can exceed the
    // number of lines held.
    uint32_t changeCount(const LogService& service) const {
        uint32_t count = 0;
        service.readViewLines([&](const LogService::ViewLines&, uint32_t changes) { count = changes; });
        return count;
    }

    // The folder has to exist, since directory_iterator throws on a missing one.
    std::vector<std::string> logFileNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folders_.data("Log"))) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified; sorting makes the list comparable with an expected one.
        std::sort(names.begin(), names.end());
        return names;
    }
    void writeOldLog(const std::string& name) const { folders_.writeData("Log/" + name, "old\n"); }
    // Binary mode keeps line ends as written, so a test can match "\n" exactly. With no file open
    // yet the path is empty, the stream fails to open and the result is an empty string.
    std::string readLogFile(const LogService& service) const {
        std::ifstream in(std::filesystem::path(System::toUtf8String(service.logFilePath())),
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TestSupport::DataFolders folders_;
    // Members initialize in declaration order, so the document is requested after folders_ has
    // been set up.
    std::shared_ptr<System::IniFile> settings_ = Setting::getSettingDocument();
};

TEST_F(LogServiceTest, DefaultLevelsSendInfoToTheViewAndOnlyErrorsToTheFile) {
    LogService service;
    Log::verbose("Test::place", "quiet");
    Log::info("Test::place", "shown %d", 1);
    // The file is created by the first line that passes its level, not by the constructor; INFO is
    // below the default file level of ERROR.
    EXPECT_TRUE(logFileNames().empty()) << "no line reached the file yet";
    Log::error("Test::place", "failed");

    const std::vector<std::string> view = viewTexts(service);
    ASSERT_EQ(view.size(), 2u);
    EXPECT_TRUE(view[0].ends_with("[ERROR] [Test::place] failed"));
    EXPECT_TRUE(view[1].ends_with("[INFO] [Test::place] shown 1"));
    const std::string file = readLogFile(service);
    EXPECT_EQ(file.find("shown"), std::string::npos);
    EXPECT_TRUE(file.ends_with("[ERROR] [Test::place] failed\n"));
    EXPECT_EQ(logFileNames().size(), 1u);
}

TEST_F(LogServiceTest, EachOutputHasItsOwnLevel) {
    // Each row gives the three levels as text, then what each output should hold after the five
    // lines.
    struct Case {
        const char* view;
        const char* file;
        const char* debugger;
        size_t viewLines;
        bool fileWritten;
        size_t debuggerLines;
    };
    // Lines written: VERBOSE, INFO, SCRIPT, WARN, ERROR.
    const Case cases[] = {
        {"0", "0", "0", 0, false, 0}, {"1", "4", "0", 5, true, 0},   {"3", "3", "2", 2, true, 4},
        {"5", "5", "1", 0, false, 5}, {"-1", "0", "4", 0, false, 1},
    };
    // An output takes lines at or above its level, and 0 or less turns it off. With "3", "3", "2"
    // the view gets WARN and ERROR, while the debugger gets INFO, SCRIPT, WARN and ERROR; 5 lies
    // above ERROR, so nothing passes.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("view=") + c.view + " file=" + c.file + " debugger=" + c.debugger);
        setLogger("ViewLogLevel", c.view);
        setLogger("FileLogLevel", c.file);
        setLogger("DebuggerLogLevel", c.debugger);
        LogService service;
        // Debugger lines show up on stderr here, one newline each, so counting newlines counts
        // lines.
        testing::internal::CaptureStderr();
        Log::verbose("p", "v");
        Log::info("p", "i");
        Log::script(u"s.anm2", "s");
        Log::warn("p", "w");
        Log::error("p", "e");
        const std::string debugger = testing::internal::GetCapturedStderr();
        EXPECT_EQ(viewTexts(service).size(), c.viewLines);
        EXPECT_EQ(!service.logFilePath().empty(), c.fileWritten);
        EXPECT_EQ(static_cast<size_t>(std::count(debugger.begin(), debugger.end(), '\n')), c.debuggerLines);
    }
}

TEST_F(LogServiceTest, ViewKeepsTheNewestLinesNewestFirst) {
    LogService service;
    for (int i = 0; i < 250; ++i) {
        Log::info("p", "line %d", i);
    }
    const std::vector<std::string> view = viewTexts(service);
    ASSERT_EQ(view.size(), 200u);
    EXPECT_TRUE(view.front().ends_with("line 249"));
    EXPECT_TRUE(view.back().ends_with("line 50"));
    // 250 additions read as 251, one more than the entries added; dropping old entries adds
    // nothing.
    EXPECT_EQ(changeCount(service), 251u);
}

TEST_F(LogServiceTest, MultiLineMessagesBecomeOneEntryPerLineLastOnTop) {
    setLogger("MaxViewLine", "3");
    LogService service;
    Log::info("p", "first");
    // Gives three entries: "\r\n" counts as one line end and the empty line between B and C is
    // skipped. Together with "first" that makes four, one over the limit of 3.
    Log::warn("p", "A\r\nB\n\nC");

    std::vector<const Log::Type*> types;
    std::vector<std::string> texts;
    uint32_t changes = 0;
    service.readViewLines([&](const LogService::ViewLines& lines, uint32_t count) {
        for (const LogService::ViewLine& line : lines) {
            types.push_back(line.type);
            texts.push_back(line.text);
        }
        changes = count;
    });
    ASSERT_EQ(texts.size(), 3u) << "the oldest entries went";
    EXPECT_EQ(texts[0], "C");
    EXPECT_EQ(texts[1], "B");
    // Only the first piece carries the time, type and place; the later pieces are bare text but
    // keep the WARN type.
    EXPECT_TRUE(texts[2].ends_with("[WARN] [p] A"));
    EXPECT_TRUE(
        std::all_of(types.begin(), types.end(), [](const Log::Type* t) { return t == &Log::Type::Warn; }));
    EXPECT_EQ(changes, 5u);
}

// The limit counts the running file, so "5" leaves four old ones. "1" and "0" both leave just the
// running file, and "-1" turns pruning off.
TEST_F(LogServiceTest, PruningKeepsTheNewestFilesAndNeverTheRunningOne) {
    struct Case {
        const char* maxFileNum;
        std::vector<std::string> old;
        std::vector<std::string> kept; // old files left besides the running one
    };
    // The zero-padded dates make name order equal to age order.
    const std::vector<std::string> seven = {
        "zelto2_2020-01-01_00-00-00-000.log", "zelto2_2020-01-02_00-00-00-000.log",
        "zelto2_2020-01-03_00-00-00-000.log", "zelto2_2020-01-04_00-00-00-000.log",
        "zelto2_2020-01-05_00-00-00-000.log", "zelto2_2020-01-06_00-00-00-000.log",
        "zelto2_2020-01-07_00-00-00-000.log"};
    const Case cases[] = {
        {"5", seven, {seven[3], seven[4], seven[5], seven[6]}},
        {"1", seven, {}},
        {"0", seven, {}},
        {"-1", seven, seven},
        // A name that sorts after the running file (a clock set back) never pushes that file out.
        {"2", {seven[0], "zelto2_2999-01-01_00-00-00-000.log"}, {"zelto2_2999-01-01_00-00-00-000.log"}},
        {"1", {seven[0], "zelto2_2999-01-01_00-00-00-000.log"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("MaxFileNum=") + c.maxFileNum);
        std::filesystem::remove_all(folders_.data("Log"));
        std::filesystem::create_directories(folders_.data("Log"));
        for (const std::string& name : c.old) {
            writeOldLog(name);
        }
        // A name outside the log pattern is neither counted against the limit nor deleted.
        folders_.writeData("Log/notes.txt", "other files stay");
        setLogger("MaxFileNum", c.maxFileNum);
        // Built anew in each pass and destroyed at its end, before the next pass clears the
        // folder.
        LogService service;
        Log::error("p", "first error");

        const std::string running =
            std::filesystem::path(System::toUtf8String(service.logFilePath())).filename().string();
        std::vector<std::string> expected = c.kept;
        expected.push_back(running);
        expected.push_back("notes.txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(logFileNames(), expected);
        EXPECT_TRUE(readLogFile(service).ends_with("first error\n"));
    }
}

TEST_F(LogServiceTest, AFileThatCannotBeOpenedIsTriedAgainAndItsErrorLinesAreDropped) {
    std::filesystem::remove_all(folders_.data("Log"));
    // A plain file now has the folder's name, so no log file can be opened below it.
    folders_.writeData("Log", "a file where the folder should be");
    LogService service;
    Log::error("p", "lost in the file");
    // The open failure's own ERROR lines came back into the sink from the writing thread: dropped.
    EXPECT_EQ(viewTexts(service).size(), 1u);
    EXPECT_TRUE(service.logFilePath().empty());

    std::filesystem::remove(folders_.data("Log"));
    std::filesystem::create_directories(folders_.data("Log"));
    // The failed open was not final: the next line for the file tries again and succeeds, while
    // the earlier line stays lost.
    Log::error("p", "kept");
    EXPECT_TRUE(readLogFile(service).ends_with("[ERROR] [p] kept\n"));
    EXPECT_EQ(viewTexts(service).size(), 2u);
}

TEST_F(LogServiceTest, LinesFromManyThreadsNeverInterleave) {
    // Well above the 800 lines written, so the view drops none and its count can be compared too.
    setLogger("MaxViewLine", "10000");
    LogService service;
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i) {
                Log::error("Worker", "thread %d line %d end", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::istringstream file(readLogFile(service));
    std::string line;
    int count = 0;
    while (std::getline(file, line)) {
        // Two writes running into each other would break the start or the end of a line; the total
        // count catches lost or merged ones.
        EXPECT_TRUE(line.find("[ERROR] [Worker] thread ") != std::string::npos && line.ends_with(" end"))
            << line;
        ++count;
    }
    EXPECT_EQ(count, threadCount * linesPerThread);
    EXPECT_EQ(viewTexts(service).size(), static_cast<size_t>(threadCount * linesPerThread));
}

TEST_F(LogServiceTest, ReleasePutsTheDefaultSinkBackAndStoresTheGroup) {
    setLogger("MaxViewLine", "abc");
    {
        // The inner scope ends the service's life, and with it its role as instance() and as sink.
        LogService service;
        EXPECT_EQ(LogService::instance(), &service);
    }
    EXPECT_EQ(LogService::instance(), nullptr);
    Log::error("p", "after release"); // reaches the default sink, which drops it
    EXPECT_TRUE(logFileNames().empty());
    // The unreadable "abc" was replaced by the default 200, and FileLogLevel, which this test
    // never set, was stored with its default as well.
    EXPECT_EQ(settings_->getValue("Logger", "MaxViewLine").text, "200");
    EXPECT_EQ(settings_->getValue("Logger", "FileLogLevel").text, "4");
}

} // namespace
