#include "timeline/StaleTemporaries.h"

#include "core/Text.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <signal.h>
#include <unistd.h>

namespace Edit {

void removeStaleTemporaries(const std::u16string& folder,
                            const std::function<bool(const std::string& target)>& owned) {
    static const std::regex pattern("(.+)\\.tmp([0-9]+)-[0-9]+");
    std::error_code error;
    const std::filesystem::path path = folder.empty() ? "." : System::toUtf8String(folder);
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        const std::string name = entry.path().filename().string();
        std::smatch match;
        if (!std::regex_match(name, match, pattern) || !owned(match[1].str()))
            continue;
        const long pid = std::strtol(match[2].str().c_str(), nullptr, 10);
        const bool gone = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (!gone)
            continue;
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

} // namespace Edit
