/*
 * Opens a file without blocking, checks its type and size on the open descriptor, then reads it in
 * blocks up to a limit.
 */
#include "media/RegularFile.h"

#include "core/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Media {

namespace {

int readOpened(int fd, uint64_t maxBytes, std::string& bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    if (uint64_t(info.st_size) > maxBytes)
        return EFBIG;
    char block[65536];
    while (true) {
        const ssize_t count = ::read(fd, block, sizeof block);
        // A signal interrupted the read before any byte came, so it is repeated.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return EIO;
        if (count == 0)
            return 0;
        // Checked before appending, as the file may have grown since fstat; the sum includes what
        // `bytes` already held.
        if (bytes.size() + size_t(count) > maxBytes)
            return EFBIG;
        bytes.append(block, size_t(count));
    }
}

} // namespace

int readRegularFile(const std::u16string& path, uint64_t maxBytes, std::string& bytes) {
    const int fd = ::open(System::toUtf8String(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = readOpened(fd, maxBytes, bytes);
    ::close(fd);
    return error;
}

} // namespace Media
