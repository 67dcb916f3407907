#include "core/Process.h"

#include "core/Error.h"

#include <cerrno>
#include <charconv>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace System::Process {

namespace {

// The system's thread priority values and the per-thread nice value each stands for.
struct PriorityNice {
    int priority;
    int nice;
};
constexpr PriorityNice kPriorityNice[] = {
    {15, -20}, {2, -10}, {1, -5}, {-1, 5}, {-2, 10}, {-15, 19},
};

std::mutex g_readerMutex; // guards g_reader: workers read it as they start
ConfigReader g_reader;

std::optional<std::string> readKey(std::string_view key) {
    std::lock_guard lock(g_readerMutex);
    if (!g_reader)
        return std::nullopt;
    return g_reader(key);
}

std::optional<int> parseInteger(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

void setConfigReader(ConfigReader reader) {
    std::lock_guard lock(g_readerMutex);
    g_reader = std::move(reader);
}

void SetThreadPriority(const char* keyName) {
    std::optional<std::string> text = readKey(keyName);
    std::optional<int> priority = text ? parseInteger(*text) : std::nullopt;
    if (!priority || *priority == 0)
        return;
    int error = EINVAL;
    for (const PriorityNice& entry : kPriorityNice) {
        if (entry.priority != *priority)
            continue;
        // On Linux a thread id names just that thread here.
        error = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), entry.nice) == 0 ? 0 : errno;
        break;
    }
    // The builder writes the log line; a priority that cannot be had is not worth failing for.
    if (error != 0)
        (void)System::Error::fromErrno("::SetThreadPriority", "System::Process::SetThreadPriority", error);
}

} // namespace System::Process
