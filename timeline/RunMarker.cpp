#include "timeline/RunMarker.h"

#include "core/File.h"
#include "core/Log.h"
#include "core/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace Edit {

namespace {

// The lock that claim took, until acquire takes it over.
struct Claimed {
    std::u16string folder;
    int fd = -1;
};

Claimed& claimed() {
    static Claimed lock;
    return lock;
}

std::u16string lockPath(const std::u16string& folder) {
    return folder + u"/running.lock";
}

// The descriptor holding the folder's lock, -1 with errno set when it could not be taken. A record lock
// of the process: a child, however a plug-in makes it, never holds it (a lock of the open file would go
// with every descriptor a fork copies), and it goes when the process ends. It also goes when this process
// closes any other descriptor of the file, which nothing here opens.
int takeLock(const std::u16string& folder) {
    const int fd = ::open(System::toUtf8String(lockPath(folder)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &whole) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

RunMarker::~RunMarker() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool RunMarker::claim(const std::u16string& folder) {
    Claimed& lock = claimed();
    if (lock.fd >= 0)
        return true;
    std::error_code ignored;
    std::filesystem::create_directories(System::toUtf8String(folder), ignored);
    lock.fd = takeLock(folder);
    if (lock.fd < 0)
        return errno != EAGAIN && errno != EACCES;
    lock.folder = folder;
    return true;
}

std::u16string RunMarker::acquire(const std::u16string& folder) {
    if (fd_ >= 0)
        return {};
    Claimed& lock = claimed();
    int fd = -1;
    if (lock.fd >= 0 && lock.folder == folder)
        fd = std::exchange(lock.fd, -1);
    else
        fd = takeLock(folder);
    if (fd < 0)
        return {};
    fd_ = fd;
    nameFile_ = folder + u"/running.backup";
    std::u16string left;
    if (std::filesystem::exists(System::toUtf8String(nameFile_)))
        System::File::read(nameFile_, left);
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

void RunMarker::clearBackup() {
    if (fd_ < 0)
        return;
    std::error_code ignored;
    std::filesystem::remove(System::toUtf8String(nameFile_), ignored);
}

void RunMarker::release() {
    if (fd_ < 0)
        return;
    clearBackup();
    ::close(fd_);
    fd_ = -1;
}

} // namespace Edit
