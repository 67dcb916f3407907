#include "core/Process.h"

#include "core/Error.h"
#include "core/Number.h"
#include "core/SettingService.h"

#include <cerrno>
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

// Read-only: system.conf no longer changes once the settings service is made.
int readPriority(const char* keyName) {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    if (!settings)
        return 0;
    const IniFile::VALUE& value = settings->system.config.find().findValue(keyName);
    return Number::parseInt(value.text).value_or(0);
}

} // namespace

void SetThreadPriority(const char* keyName) {
    const int priority = readPriority(keyName);
    if (priority == 0)
        return;
    int error = EINVAL;
    for (const PriorityNice& entry : kPriorityNice) {
        if (entry.priority != priority)
            continue;
        // On Linux a thread id names just that thread here.
        error = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), entry.nice) == 0 ? 0 : errno;
        break;
    }
    // The builder writes the log line; a priority that cannot be had is not worth failing for.
    if (error != 0)
        (void)Error::fromErrno("::SetThreadPriority", "System::Process::SetThreadPriority", error);
}

} // namespace System::Process
