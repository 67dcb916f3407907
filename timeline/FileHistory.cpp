/*
 * Keeps lists of paths with the newest in front and carries them from one run to the next. The
 * project list is read from and written to an ini file, while the backup list is rebuilt from the
 * names found in the backup folder. Both share addFile and trim, and trim reports a dropped entry
 * through the virtual onRemove, which for backups deletes the file, so the length limit also
 * decides what stays on disk. A timer tick writes a backup first and lists it afterwards.
 */
#include "timeline/FileHistory.h"

#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/TextScan.h"
#include "timeline/EditOptions.h"
#include "timeline/EditService.h"
#include "timeline/StaleTemporaries.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>

namespace Edit {

namespace {

// Keys above this are not read back, so it bounds what a later load can restore, whatever max
// says.
constexpr int32_t kHistoryKeys = 100;

bool hasFileName(const std::u16string& path) {
    // A trailing separator means a folder: "dir/" is refused, while "dir/a" and a bare "a" are
    // taken.
    const size_t separator = path.find_last_of(u"/\\");
    return separator == std::u16string::npos ? !path.empty() : separator + 1 < path.size();
}

std::u16string historyPath() {
    return System::FileName::expandToString(u"%AppData%/history.ini");
}

} // namespace

// ---- FileHistory ----

void FileHistory::addFile(const std::u16string& path) {
    if (!hasFileName(path))
        return;
    // Removing before inserting moves a known path to the front instead of listing it twice. The
    // comparison is by exact text, so two spellings of one file are separate entries.
    list.remove(path);
    list.push_front(path);
    trim();
}

void FileHistory::trim() {
    // A negative max counts as 0 and empties the list. With max 3 and five entries, the last two
    // go, the oldest first; onRemove runs while the entry still exists, because it receives a
    // reference to it.
    while (static_cast<int64_t>(list.size()) > std::max(max, 0)) {
        onRemove(list.back());
        list.pop_back();
    }
}

std::vector<const std::u16string*> FileHistory::getFileList() const {
    std::vector<const std::u16string*> result;
    for (const std::u16string& path : list)
        result.push_back(&path);
    return result;
}

std::u16string FileHistory::getFile(int32_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(list.size()))
        return {};
    // Returns a copy, which stays valid when the list changes, unlike the pointers from
    // getFileList.
    return *std::next(list.begin(), index);
}

// Dropping an entry leaves the file alone unless a derived class says otherwise.
void FileHistory::onRemove(const std::u16string&) {
}

// ---- ProjectHistory ----

void ProjectHistory::load() {
    list.clear();
    // Both lists are cleared together, so after a load that finds nothing they are equal and save
    // writes nothing until a path is added.
    stored.clear();
    System::IniFile file;
    file.loadFile(historyPath());
    const System::IniFile::SectionRef section = file.findSection("project");
    if (!section.section)
        return;
    for (int32_t key = 1; key <= kHistoryKeys; ++key) {
        // An entry with no text names no file: the others are still read.
        const auto found = section.section->find(std::to_string(key));
        if (found != section.section->end() && !found->second.text.empty())
            list.push_back(found->second.toString());
    }
    stored = list;
}

void ProjectHistory::save() {
    if (list == stored)
        return;
    try {
        System::IniFile::Save out(historyPath());
        out.writeSection("project");
        int32_t key = 0;
        for (const std::u16string& path : list) {
            // The file has no escape for a line break.
            if (!System::IniFile::Save::readsBack(path)) {
                System::Log::warn("Edit::ProjectHistory::save", u"path with a line break not kept [%s]",
                                  path.c_str());
                continue;
            }
            // The key advances just for paths that are written, which keeps the numbering free of
            // gaps: if the second of three paths is skipped, the third is stored under key 2.
            out.writeValue(std::to_string(++key), path);
        }
        out.commit();
        // Reached only after the commit. If writing throws, stored still differs from list and the
        // next save tries again.
        stored = list;
    } catch (...) {
        // A history that cannot be written only stays as it was.
    }
}

// ---- BackupHistory ----

BackupHistory::BackupHistory(const EditOptions& options, Writer writer, Kept kept)
    : options(options), writer(std::move(writer)), kept(std::move(kept)) {
    load();
}

// Decides which files in the folder load may list, and so which ones trim may later delete; a
// project with another name placed there is left out. Number ranges are not checked:
// AutoBackup_1-2-3_4-5-6-7.zep2 passes, but a further suffix after .zep2 fails at atEnd.
bool BackupHistory::isBackupName(const std::u16string& name) {
    // <kind>_<date>_<time>.zep2: the date three numbers and the time four, each joined by "-".
    System::TextScan::Reader reader{std::u16string_view(name)};
    const auto numbers = [&reader](int count) {
        for (int i = 0; i < count; ++i)
            if ((i > 0 && !reader.skip(u"-")) || reader.digits().empty())
                return false;
        return true;
    };
    return (reader.skip(u"AutoBackup") || reader.skip(u"ExceptionBackup")) && reader.skip(u"_") &&
           numbers(3) && reader.skip(u"_") && numbers(4) && reader.skip(u".zep2") && reader.atEnd();
}

std::u16string BackupHistory::makeBackupPath(const std::u16string& base) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    int millisecond =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // The clock is read once and just the millisecond moves on: if 123 and 124 are taken, 125 is
    // used. When the existence test itself fails, it yields false and the path counts as free.
    for (;; ++millisecond) {
        const std::u16string path = System::FileName::expandToString(u"%Backup%/") +
                                    System::FileName::formatTimestamp(base, local, millisecond) + u".zep2";
        std::error_code error;
        if (!std::filesystem::exists(System::toUtf8String(path), error))
            return path;
    }
}

void BackupHistory::load() {
    list.clear();
    std::vector<System::File::FileEntry> files =
        System::FileName::getFileList(System::FileName::expandToString(u"%Backup%/*.zep2"));
    // Newest last in the plain order of the names, so that pushing each to the front puts it first.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        // "AutoBackup" sorts before "ExceptionBackup", so after the pushes to the front the oldest
        // automatic backup sits at the back, where trim starts.
        return System::FileName::getName(a.name) < System::FileName::getName(b.name);
    });
    for (const System::File::FileEntry& file : files) {
        if (isBackupName(System::FileName::getName(file.name)))
            list.push_front(file.name);
    }
}

void BackupHistory::startAutoBackup() {
    if (options.autoBackup == 0 || options.autoBackupInterval < 1 || options.autoBackupFileMax < 1) {
        stopAutoBackup();
        return;
    }
    // A long interval saturates instead of wrapping into a short or negative period.
    const int64_t period =
        std::min<int64_t>(int64_t{options.autoBackupInterval} * 60000, std::numeric_limits<int32_t>::max());
    // The callback uses this object; the destructor clears the timer so that no tick outlives it.
    timer.set(static_cast<int>(period), [this] { autoBackupProject(); });
}

void BackupHistory::autoBackupProject() {
    if (EditService::crashed)
        return;
    const std::u16string path = makeBackupPath(u"AutoBackup");
    System::Log::info("Edit::BackupHistory::autoBackupProject", u"auto backup : %s", path.c_str());
    // Listed only once whole: a failing backup entering the list would push the good ones out of it.
    const bool written = writer(path, !failing);
    // For the results failure, failure, success, failure, the writer is asked to report the first
    // and the last.
    failing = !written;
    if (!written)
        return;
    addFile(path);
    // With a max of 0, addFile has already trimmed the new path and deleted its file, so there is
    // nothing to announce.
    if (!list.empty() && list.front() == path)
        kept(path);
}

void BackupHistory::removeStaleTemporaries() {
    // The qualification is needed: inside the class the bare name would find this member, not the
    // free function.
    Edit::removeStaleTemporaries(
        System::FileName::expandToString(u"%Backup%"),
        [](const std::string& target) { return isBackupName(System::toWideString(target)); });
}

void BackupHistory::onRemove(const std::u16string& path) {
    // A failed deletion is ignored. The entry still leaves the list, but a file that remains is
    // found again by the next load.
    std::error_code ignored;
    std::filesystem::remove(System::toUtf8String(path), ignored);
}

} // namespace Edit
