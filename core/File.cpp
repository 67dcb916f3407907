/*
 * Wraps POSIX descriptors and folder listings behind UTF-16 paths and turns failed system calls
 * into exceptions. An open File holds one descriptor, and its block transfers loop until the full
 * count has moved or they throw. Reading a whole file as text turns failures into false, while the
 * atomic write fills a temporary file that a guard deletes unless the rename succeeds. Searches
 * expand the pattern, list one folder by its last component and then filter the result. errno
 * carries the reason to the throwing helpers, so nothing may disturb it between a failure and the
 * throw.
 */
#include "core/File.h"

#include "core/CaseFold.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "core/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace System {

namespace {

// File times count 100 ns steps from 1601-01-01 UTC.
constexpr uint64_t secondsFrom1601To1970 = 11644473600ULL;

// An unknown mode gives -1, which open turns into EINVAL without asking the system.
int openFlags(int mode) {
    switch (mode) {
    case File::Read:
        return O_RDONLY;
    case File::Write:
    case File::WriteShared:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case File::OpenOrCreate:
        return O_WRONLY | O_CREAT;
    case File::Scratch:
        return O_RDWR | O_CREAT | O_TRUNC;
    default:
        return -1;
    }
}

// Matches '*' (any run) and '?' (one unit) with case ignored.
bool matchWildcard(std::u16string_view pattern, std::u16string_view name) {
    // Greedy matching with one point of return: on a mismatch the latest '*' takes one more unit
    // and matching resumes behind it. With "*ab" and "aab", 'a' matches, 'b' fails against the
    // second 'a', the star then takes the first 'a', and "ab" matches the rest.
    size_t p = 0;
    size_t n = 0;
    size_t starPattern = std::u16string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, or a '*' inside a file name would use up the
        // pattern's star as an ordinary unit.
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || toUpperChar(pattern[p]) == toUpperChar(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, each matching an
    // empty run.
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

// The length of the text after the last '.', or npos without one.
size_t extensionLength(std::u16string_view name) {
    // "a.txt" gives 5 - 1 - 1 = 3 and "a." gives 0, which stays distinct from npos for a name
    // without a dot.
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? dot : name.size() - dot - 1;
}

// Seconds and nanoseconds become one 64-bit count before it is split. The start of 1970 gives
// 116444736000000000, stored as high 0x019DB1DE and low 0xD53E8000.
File::FileEntry makeEntry(std::u16string name, const struct stat& info) {
    const uint64_t time = (static_cast<uint64_t>(info.st_mtim.tv_sec) + secondsFrom1601To1970) * 10000000ULL +
                          static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
    File::FileEntry entry;
    entry.name = std::move(name);
    entry.size = static_cast<uint32_t>(info.st_size);
    entry.writeTimeLow = static_cast<uint32_t>(time);
    entry.writeTimeHigh = static_cast<uint32_t>(time >> 32);
    return entry;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Entries of the pattern's folder whose names match its last component; folders or files only.
std::vector<File::FileEntry> listMatches(const std::u16string& pattern, bool folders) {
    std::vector<File::FileEntry> entries;
    const size_t separator = pattern.find_last_of(u"/\\");
    // A pattern written with '\' names the same folder as one written with '/'.
    const std::u16string folder = separator == std::u16string::npos ? u"."
                                  : separator == 0                  ? u"/"
                                                                    : pattern.substr(0, separator);
    const std::u16string mask = separator == std::u16string::npos ? pattern : pattern.substr(separator + 1);
    // A folder that cannot be opened gives an empty list, just like one without matches.
    std::unique_ptr<DIR, DirCloser> dir(::opendir(toUtf8String(folder).c_str()));
    if (!dir) {
        return entries;
    }
    while (const dirent* item = ::readdir(dir.get())) {
        const std::u16string name = toWideString(item->d_name);
        if (!matchWildcard(mask, name)) {
            continue;
        }
        struct stat info {};
        // Uses the raw name bytes, not the converted name. Links are followed, so a link to a
        // folder counts as a folder and a dangling link is skipped.
        if (::fstatat(::dirfd(dir.get()), item->d_name, &info, 0) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode) == folders) {
            entries.push_back(makeEntry(name, info));
        }
    }
    std::sort(entries.begin(), entries.end(), [](const File::FileEntry& a, const File::FileEntry& b) {
        return compareNoCase(a.name, b.name) < 0;
    });
    return entries;
}

std::string toPath(const std::u16string& path) {
    return toUtf8String(path);
}

// Logs the system's failure (errno), then throws "failed to open file." naming the path.
[[noreturn]] void throwOpenFailure(const std::u16string& path) {
    Error::fromLastError("open", "System::File::open");
    throw Error::withNoteFormat("System::File::open", "failed to open file.", u"%s", path.c_str());
}

// As above, with the system's reason under the path: the user of a save that could not start learns why
// (a read-only folder), as the user of one that could not finish does (a full disk).
[[noreturn]] void throwCreateFailure(const std::u16string& path) {
    // Copied first, because the logging and text building below may change errno.
    const int error = errno;
    Error::fromErrno("open", "System::File::open", error);
    const std::u16string reason = toWideString(std::generic_category().message(error));
    throw Error::withNoteFormat("System::File::open", "failed to open file.", u"%s\n%s", path.c_str(),
                                reason.c_str());
}

} // namespace

File::~File() {
    close();
}

void File::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// The previous file is closed before anything can fail, and fd_ is set last, so after an exception
// the object is simply closed.
void File::open(const std::u16string& path, int mode) {
    close();
    const std::string native = toPath(path);
    const int flags = openFlags(mode);
    // Opened without waiting: a pipe or a device named as a file would hold the reader until a writer came.
    const int waitless = mode == Read ? O_NONBLOCK : 0;
    int fd = flags < 0 ? (errno = EINVAL, -1) : ::open(native.c_str(), flags | waitless | O_CLOEXEC, 0666);
    if (fd >= 0) {
        struct stat info {};
        const bool known = ::fstat(fd, &info) == 0;
        // Reading accepts regular files only; the writing modes refuse just folders, so a device
        // can still be written to.
        const bool refused = known && (S_ISDIR(info.st_mode) || (mode == Read && !S_ISREG(info.st_mode)));
        if (refused) {
            ::close(fd);
            fd = -1;
            // Set after the close above, which could itself overwrite errno.
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        } else if (waitless) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (fd < 0) {
        throwOpenFailure(path);
    }
    // A scratch file has no name while open, so it is gone once closed, even after a crash.
    if (mode == Scratch) {
        ::unlink(native.c_str());
    }
    fd_ = fd;
}

// One read may deliver less than asked, for example 4 of 10 bytes, so the loop asks for the
// remaining 6. A size of 0 returns without touching the file.
void File::readBlock(void* buffer, uint32_t size) {
    auto* bytes = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < size) {
        const ssize_t count = ::read(fd_, bytes + done, size - done);
        // A signal interrupted the call before any byte moved, so the same request is simply
        // repeated.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw Error::fromLastError("read", "System::File::readBlock");
        }
        // The file ended before the block was full; without the throw the loop would never finish.
        if (count == 0) {
            throw Error::fromErrorCode("System::File::readBlock", Error::ReadFault);
        }
        done += static_cast<uint32_t>(count);
    }
}

void File::write(const void* buffer, uint32_t size) {
    const auto* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < size) {
        const ssize_t count = ::write(fd_, bytes + done, size - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A write that stops after part of the block went out (file size limit) is a short write; one
        // that fails before any byte, or for lack of space, is the system's failure, whose text says so.
        if (count < 0 && (done == 0 || errno == ENOSPC)) {
            throw Error::fromLastError("WriteFile", "System::File::write");
        }
        // If 60 of 100 bytes went out and the next call fails with EFBIG, this reports a write
        // fault; with ENOSPC the branch above has already thrown. A count of 0 also ends here
        // instead of looping forever.
        if (count <= 0) {
            throw Error::fromErrorCode("System::File::write", Error::WriteFault);
        }
        done += static_cast<uint32_t>(count);
    }
}

void File::seek(int64_t offset, Origin origin) {
    // Indexed by the value of Origin, so the order must stay the same as in that enum.
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (::lseek(fd_, offset, whence[static_cast<int>(origin)]) < 0) {
        throw Error::fromLastError("SetFilePointerEx", "System::File::seek");
    }
}

uint64_t File::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        throw Error::fromLastError("GetFileSizeEx", "System::File::size");
    return static_cast<uint64_t>(info.st_size);
}

bool File::read(const std::u16string& path, std::u16string& text) {
    try {
        File file;
        file.open(path, Read);
        struct stat info {};
        if (::fstat(file.fd_, &info) != 0) {
            throw Error::fromLastError("fstat", "System::File::read");
        }
        // readBlock counts in 32 bits, so a larger size would be cut by the cast below.
        if (static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
            throw Error::fromErrno("fstat", "System::File::read", EFBIG);
        }
        // The size is fixed here: a file that shrinks before the read makes readBlock throw, and
        // bytes appended later are not read.
        std::string bytes(static_cast<size_t>(info.st_size), '\0');
        file.readBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Without a zero byte find returns npos, the largest size_t, so min keeps the full length;
        // "ab", zero, "cd" is cut to 2. Cutting first keeps the bytes behind the zero out of the
        // encoding check.
        bytes.resize(std::min(bytes.size(), bytes.find('\0')));
        text = isValidUtf8(bytes) ? toWideString(bytes) : fromCp932(bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void File::writeAtomic(const std::u16string& path, std::string_view bytes) {
    // A temporary name of its own per call: two writers of one file (two running copies of the
    // program saving their settings) must not write into the same temporary file.
    static std::atomic<unsigned> serial{0};
    const std::u16string temporary =
        path + toWideString(".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    File file;
    // An empty path is refused here, since adding the suffix would otherwise make a valid name in
    // the current folder. O_EXCL makes an existing file of the temporary name an error instead of
    // overwriting it.
    file.fd_ = path.empty()
                   ? (errno = ENOENT, -1)
                   : ::open(toPath(temporary).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd_ < 0) {
        throwCreateFailure(path);
    }
    // Set up only once the file was created, so a failed O_EXCL open does not delete a file that
    // belongs to someone else.
    FileRemoveGuard guard(temporary);
    // Keep the permissions of the file being replaced.
    struct stat old {};
    if (::stat(toPath(path).c_str(), &old) == 0) {
        ::fchmod(file.fd_, old.st_mode & 07777);
    }
    // File::write takes a 32-bit size, so 2.5 GiB go out as 1, 1 and 0.5 GiB. Empty input skips
    // the loop and leaves an empty file.
    constexpr size_t chunk = 1u << 30;
    for (size_t offset = 0; offset < bytes.size(); offset += chunk) {
        const size_t size = std::min(chunk, bytes.size() - offset);
        file.write(bytes.data() + offset, static_cast<uint32_t>(size));
    }
    // Must come before the rename, or a crash could leave the target's name on data that never
    // reached the disk.
    if (::fsync(file.fd_) != 0) {
        throw Error::fromLastError("fsync", "System::File::writeAtomic");
    }
    file.close();
    if (::rename(toPath(temporary).c_str(), toPath(path).c_str()) != 0) {
        throw Error::fromLastError("rename", "System::File::writeAtomic");
    }
    // The temporary name no longer exists after the rename, so there is nothing left for the guard
    // to delete.
    guard.release();
    // Make the rename itself durable; the data is already safe, so a failure here changes nothing.
    const std::u16string folder = FileName::getDirectory(path);
    const int dirFd =
        ::open(folder.empty() ? "." : toPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

bool File::isSafeFileName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") {
        return false;
    }
    // The explicit length 3 brings the NUL into the set; a view built from the bare literal would
    // stop before it.
    return name.find_first_of(std::u16string_view(u"/\\\0", 3)) == std::u16string_view::npos;
}

std::vector<File::FileEntry> File::findFiles(const std::u16string& pattern, const std::u16string* folder) {
    std::u16string expanded = pattern;
    FileName::expand(expanded);
    const size_t separator = expanded.find_last_of(u"/\\");
    const std::u16string_view mask =
        std::u16string_view(expanded).substr(separator == std::u16string::npos ? 0 : separator + 1);
    const size_t wanted = extensionLength(mask);
    // A mask without a dot, with nothing behind its last dot or with the extension "*" has no
    // fixed extension length and finds nothing.
    if (wanted == std::u16string_view::npos || wanted == 0 || mask.substr(mask.size() - wanted) == u"*") {
        return {};
    }
    std::vector<FileEntry> entries = listMatches(expanded, false);
    // Wildcards count as units of the length: "*.tx*" wants 3, so "a.txt" stays while "a.text" is
    // dropped although it matches the mask.
    std::erase_if(entries,
                  [wanted](const FileEntry& entry) { return extensionLength(entry.name) != wanted; });
    // Prefixed after listMatches has sorted, so the order is that of the bare names.
    if (folder != nullptr) {
        for (FileEntry& entry : entries) {
            entry.name = *folder + u"/" + entry.name;
            FileName::expand(entry.name);
        }
    }
    return entries;
}

std::vector<File::FileEntry> File::findFolders(const std::u16string& pattern) {
    std::u16string expanded = pattern;
    FileName::expand(expanded);
    std::vector<FileEntry> entries = listMatches(expanded, true);
    // This also drops the "." and ".." entries that a mask such as "*" matches.
    std::erase_if(entries, [](const FileEntry& entry) { return entry.name.starts_with(u'.'); });
    return entries;
}

// The pointers refer to the caller's elements, so the list must outlive the result and must not be
// resized meanwhile. Equal names keep their order in the list.
std::vector<const File::FileEntry*> File::sortFileNames(const std::vector<FileEntry>& list) {
    std::vector<const FileEntry*> sorted;
    sorted.reserve(list.size());
    for (const FileEntry& entry : list) {
        sorted.push_back(&entry);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FileEntry* a, const FileEntry* b) { return a->name < b->name; });
    return sorted;
}

void File::createDirectory(const std::u16string& path) {
    std::error_code error;
    const std::filesystem::path native(toPath(path));
    std::filesystem::create_directories(native, error);
    // Checks what really stands at the path, so that an existing file of that name is reported as
    // ENOTDIR and not taken for success.
    if (!error && !std::filesystem::is_directory(native, error)) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        throw Error::fromErrno("mkdir", "System::File::createDirectory", error.value());
    }
}

std::u16string File::getSystemDirectory() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative or empty value is ignored and the next source is tried, so the result is an
    // absolute path in each case.
    if (dataHome != nullptr && dataHome[0] == '/') {
        return toWideString(dataHome);
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return toWideString(std::string(home) + "/.local/share");
    }
    passwd entry{};
    passwd* found = nullptr;
    std::string buffer(16384, '\0');
    // The strings of entry point into buffer, so the path is copied before returning. A result of
    // 0 with found null means the user has no entry, reported below as ENOENT.
    const int result = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != '/') {
        throw Error::fromErrno("getpwuid_r", "System::File::getSystemDirectory",
                               result != 0 ? result : ENOENT);
    }
    return toWideString(std::string(entry.pw_dir) + "/.local/share");
}

// An empty path means released. A failed unlink is ignored, since the guard may be running while
// another exception unwinds.
FileRemoveGuard::~FileRemoveGuard() {
    if (!path_.empty()) {
        ::unlink(toPath(path_).c_str());
    }
}

} // namespace System
