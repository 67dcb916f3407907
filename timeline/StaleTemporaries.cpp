/*
 * Goes through one folder, without its subfolders, and deletes a file only when its name has the
 * full temporary form, the caller accepts the target and the writing process no longer counts as
 * running.
 */
#include "timeline/StaleTemporaries.h"

#include "core/Text.h"
#include "core/TextScan.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <unistd.h>

namespace Edit {

void removeStaleTemporaries(const std::u16string& folder,
                            const std::function<bool(const std::string& target)>& owned) {
    std::error_code error;
    const std::filesystem::path path = folder.empty() ? "." : System::toUtf8String(folder);
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        const std::string name = entry.path().filename().string();
        // <target>.tmp<process>-<count>, read after the last ".tmp".
        const size_t mark = name.rfind(".tmp");
        if (mark == std::string::npos || mark == 0 || !owned(name.substr(0, mark)))
            continue;
        System::TextScan::Reader reader(std::string_view(name).substr(mark + 4));
        const std::string_view process = reader.digits();
        if (process.empty() || !reader.skip("-") || reader.digits().empty() || !reader.atEnd())
            continue;
        const long pid = std::strtol(std::string(process).c_str(), nullptr, 10);
        // Signal 0 is not delivered; it only tests whether the process exists. A failure other
        // than ESRCH, such as EPERM, means that it does, so the file stays.
        const bool gone = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (!gone)
            continue;
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

} // namespace Edit
