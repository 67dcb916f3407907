#include "core/LogService.h"

#include "core/FileName.h"
#include "core/SettingService.h"
#include "core/Text.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

namespace System {

namespace {

bool passes(const Log::Type& type, int32_t outputLevel) {
    return outputLevel >= 1 && type.level >= outputLevel;
}

// Marks the calling thread as the writer for as long as it lives.
class WriterMark {
public:
    explicit WriterMark(std::atomic<std::thread::id>& writer) : writer_(writer) {
        writer_.store(std::this_thread::get_id());
    }
    ~WriterMark() { writer_.store(std::thread::id()); }
    WriterMark(const WriterMark&) = delete;
    WriterMark& operator=(const WriterMark&) = delete;

private:
    std::atomic<std::thread::id>& writer_;
};

} // namespace

LogService::LogService() : settings_(Setting::getSettingDocument()), binding_(config_, *settings_, &mutex_) {
    Log::setOutput(&LogService::outputToService);
}

LogService::~LogService() {
    Log::setOutput(nullptr);
}

void LogService::outputToService(const Log::Type& type, const char* place, const char* message) {
    if (LogService* self = instance()) {
        self->output(type, place, message);
    }
}

void LogService::output(const Log::Type& type, const char* place, const char* message) {
    // A line logged while this thread writes one (an error builder reporting a failed file write)
    // would wait for the mutex it holds.
    if (writer_.load() == std::this_thread::get_id()) {
        return;
    }
    std::lock_guard lock(mutex_);
    WriterMark mark(writer_);

    char line[Log::LineSize];
    const std::size_t length = Log::formatLine(line, type, place, message);
    if (passes(type, debuggerLogLevel_)) {
        std::fwrite(line, 1, length, stderr);
    }
    try {
        if (passes(type, viewLogLevel_)) {
            addViewLines(type, line);
        }
        if (passes(type, fileLogLevel_)) {
            writeFile(line, length);
        }
    } catch (...) {
        // Logging never fails its caller; a file that did not open is tried again on the next line.
    }
}

void LogService::readViewLines(
    const std::function<void(const ViewLines& lines, uint32_t changeCount)>& reader) const {
    std::lock_guard lock(mutex_);
    reader(viewLines_, changeCount_);
}

void LogService::clearViewLines() {
    std::lock_guard lock(mutex_);
    viewLines_.clear();
}

std::u16string LogService::logFilePath() const {
    std::lock_guard lock(mutex_);
    return filePath_;
}

void LogService::addViewLines(const Log::Type& type, const char* line) {
    const std::string_view text(line);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > begin) {
            viewLines_.push_front({&type, std::string(text.substr(begin, end - begin))});
            ++changeCount_;
        }
        begin = end + 1;
    }
    const size_t limit = maxViewLine_ > 0 ? static_cast<size_t>(maxViewLine_) : 0;
    while (viewLines_.size() > limit) {
        viewLines_.pop_back();
    }
}

void LogService::writeFile(const char* line, std::size_t length) {
    if (!file_.isOpen()) {
        openLogFile();
    }
    file_.write(line, static_cast<uint32_t>(length));
}

void LogService::openLogFile() {
    const std::u16string path = FileName::makeTimestampName(u"%Log%/", u"zelto2", u"log");
    file_.open(path, File::WriteShared);
    filePath_ = path;
    pruneLogFiles();
}

// Keeps this run's file and the newest others, MaxFileNum files in all. The running file is never
// deleted, even when MaxFileNum is 0 or a name sorts after it (a clock set back).
void LogService::pruneLogFiles() const {
    if (maxFileNum_ < 0) {
        return;
    }
    // Listed names are expanded the way makeTimestampName expanded this run's path.
    const std::vector<File::FileEntry> entries = FileName::getFileList(u"%Log%/*.log");
    int32_t kept = 1;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->name == filePath_) {
            continue;
        }
        if (kept < maxFileNum_) {
            ++kept;
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(toUtf8String(entry->name)), ignored);
    }
}

} // namespace System
