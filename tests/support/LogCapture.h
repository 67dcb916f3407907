#pragma once

#include "core/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

// Collects every log line written while it lives (installs itself as the log sink).
// Made and destroyed on the test's thread; lines arrive on any thread, mutex_ guards lines_.
class LogCapture {
public:
    struct Line {
        const System::Log::Type* type;
        std::string place;
        std::string message;
    };

    LogCapture() {
        active() = this;
        System::Log::setOutput(&LogCapture::write);
    }
    ~LogCapture() {
        System::Log::setOutput(nullptr);
        active() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Lines of one type, as "place: message".
    std::vector<std::string> of(const System::Log::Type& type) const {
        std::vector<std::string> out;
        for (const Line& line : lines()) {
            if (line.type == &type) {
                out.push_back(line.place + ": " + line.message);
            }
        }
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    static LogCapture*& active() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void write(const System::Log::Type& type, const char* place, const char* message) {
        LogCapture* self = active();
        std::lock_guard lock(self->mutex_);
        self->lines_.push_back({&type, place, message});
    }

    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

} // namespace TestSupport
