#include "timeline/RunMarker.h"

#include "core/File.h"
#include "core/Log.h"
#include "core/Text.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace Edit {

RunMarker::~RunMarker() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::u16string RunMarker::acquire(const std::u16string& folder) {
    if (fd_ >= 0)
        return {};
    const std::string lockPath = System::toUtf8String(folder + u"/running.lock");
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another running copy holds it and keeps its own backups named.
        ::close(fd);
        return {};
    }
    fd_ = fd;
    nameFile_ = folder + u"/running.backup";
    std::u16string left;
    if (std::filesystem::exists(System::toUtf8String(nameFile_)) && System::File::read(nameFile_, left)) {
        std::error_code ignored;
        std::filesystem::remove(System::toUtf8String(nameFile_), ignored);
    }
    return left;
}

void RunMarker::setBackup(const std::u16string& path) {
    if (fd_ < 0)
        return;
    try {
        System::File::writeAtomic(nameFile_, System::toUtf8String(path));
    } catch (...) {
        System::Log::warn("Edit::RunMarker::setBackup", u"run marker not written : %s", nameFile_.c_str());
    }
}

void RunMarker::release() {
    if (fd_ < 0)
        return;
    std::error_code ignored;
    std::filesystem::remove(System::toUtf8String(nameFile_), ignored);
    ::close(fd_);
    fd_ = -1;
}

} // namespace Edit
