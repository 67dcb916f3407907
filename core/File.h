#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace System {

// Owner of one open file. Belongs to one thread at a time.
class File {
public:
    // Open modes; the numbers are the system's own.
    enum Mode : int {
        Read = 0,         // read an existing regular file
        Write = 1,        // create or truncate, then write
        WriteShared = 2,  // as Write; the log file uses it
        OpenOrCreate = 3, // open or create without truncating, write
        Scratch = 4,      // read and write a new file that is gone once closed
    };

    enum class Origin : int { Begin = 0, Current = 1, End = 2 };

    struct FileEntry {
        std::u16string name;
        uint32_t size = 0;          // low 32 bits of the file size
        uint32_t writeTimeLow = 0;  // last write time in 100 ns units since 1601-01-01 UTC,
        uint32_t writeTimeHigh = 0; // split into its two halves
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Throws "failed to open file." with the path as note.
    void open(const std::u16string& path, int mode);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Transfers exactly size bytes or throws; a short transfer is a read (30) or write (29) fault.
    void readBlock(void* buffer, uint32_t size);
    void write(const void* buffer, uint32_t size);
    void seek(int64_t offset, Origin origin);
    // Bytes in the open file.
    uint64_t size() const;

    // Whole file as text: UTF-8 when the bytes are valid UTF-8, else CP932; cut at the first zero byte.
    // Logs and returns false on any failure.
    static bool read(const std::u16string& path, std::u16string& text);

    // Writes the bytes to a temporary file beside the target, flushes it to disk and renames it over
    // the target, so that a failed write never leaves the old file truncated.
    static void writeAtomic(const std::u16string& path, std::string_view bytes);

    // A name typed by the user that becomes one file name: not empty, no '/' or '\', no NUL, and not
    // "." or "..".
    static bool isSafeFileName(std::u16string_view name);

    // Files whose names match the pattern's last component (wildcards * and ?, case ignored) and whose
    // extension is as long as the pattern's; sorted by name with case ignored. With a folder, names
    // are folder + "/" + file name; the leading variable of each name is expanded.
    static std::vector<FileEntry> findFiles(const std::u16string& pattern, const std::u16string* folder);
    // Sub-folders matching the pattern whose names do not begin with "."; bare names, sorted as above.
    static std::vector<FileEntry> findFolders(const std::u16string& pattern);
    // The entries ordered by the code units of their names; the list itself is left as it is.
    static std::vector<const FileEntry*> sortFileNames(const std::vector<FileEntry>& list);

    // Creates the folder and its missing parents; an existing folder is fine.
    static void createDirectory(const std::u16string& path);
    // The per-user data folder: $XDG_DATA_HOME, else ~/.local/share.
    static std::u16string getSystemDirectory();

private:
    int fd_ = -1;
};

// Deletes the file when it goes out of scope unless released; keeps a half-written file from staying.
class FileRemoveGuard {
public:
    explicit FileRemoveGuard(std::u16string path) : path_(std::move(path)) {}
    ~FileRemoveGuard();
    FileRemoveGuard(const FileRemoveGuard&) = delete;
    FileRemoveGuard& operator=(const FileRemoveGuard&) = delete;

    void release() { path_.clear(); }

private:
    std::u16string path_;
};

// -1, 0 or 1; ignores case, symbols, kana type and character width, and compares runs of digits as
// numbers, so file2 comes before file10.
int compareNatural(std::u16string_view a, std::u16string_view b);

} // namespace System
