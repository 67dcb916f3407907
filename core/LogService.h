#pragma once

#include "core/Config.h"
#include "core/File.h"
#include "core/Log.h"
#include "core/Provider.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace System {

class IniFile;

// The one consumer of log lines: each line goes to the debugger output (stderr), the log view's
// line list and this run's log file under %Log%, each gated by its own level.
// Created and destroyed on the UI thread; output runs on any thread. mutex_ guards the file and its
// path, the view lines and the change counter; writer_ is read without it by the re-entry guard.
class LogService {
public:
    struct ViewLine {
        const Log::Type* type;
        std::string text;
    };
    using ViewLines = std::deque<ViewLine>;

    LogService();
    ~LogService();
    LogService(const LogService&) = delete;
    LogService& operator=(const LogService&) = delete;

    // The process's service, or null when there is none.
    static LogService* instance() { return findService<LogService>(); }

    // The sink installed while the service lives.
    void output(const Log::Type& type, const char* place, const char* message);

    // Calls reader with the view lines (newest first) and the change counter under the service's
    // mutex. The reader must not log.
    void readViewLines(const std::function<void(const ViewLines& lines, uint32_t changeCount)>& reader) const;

    // Empties the view lines; the change counter stays, so a reader sees the next line as new.
    void clearViewLines();

    // The path of this run's log file; empty until a line has reached it.
    std::u16string logFilePath() const;

private:
    static void outputToService(const Log::Type& type, const char* place, const char* message);

    // Caller holds mutex_.
    void addViewLines(const Log::Type& type, const char* line);
    void writeFile(const char* line, std::size_t length);
    void openLogFile();
    void pruneLogFiles() const;

    std::shared_ptr<IniFile> settings_;
    Config config_{"Logger"};
    int32_t maxViewLine_ = 0;
    int32_t maxFileNum_ = 0;
    int32_t viewLogLevel_ = 0;
    int32_t fileLogLevel_ = 0;
    int32_t debuggerLogLevel_ = 0;
    Config::Int maxViewLineParameter_{config_, "MaxViewLine", &maxViewLine_, 200};
    Config::Int maxFileNumParameter_{config_, "MaxFileNum", &maxFileNum_, 5};
    Config::Int viewLogLevelParameter_{config_, "ViewLogLevel", &viewLogLevel_, 2};
    Config::Int fileLogLevelParameter_{config_, "FileLogLevel", &fileLogLevel_, 4};
    Config::Int debuggerLogLevelParameter_{config_, "DebuggerLogLevel", &debuggerLogLevel_, 0};
    Config::Binding binding_;

    File file_;
    std::u16string filePath_;
    ViewLines viewLines_;
    mutable std::mutex mutex_;
    uint32_t changeCount_ = 1;
    std::atomic<std::thread::id> writer_{};
    Provider<LogService> provider_{*this};
};

} // namespace System
