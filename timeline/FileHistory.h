#pragma once

#include "core/Timer.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace Edit {

class EditOptions;

// A list of file paths, newest first, kept to a maximum. UI thread only.
class FileHistory {
public:
    FileHistory() = default;
    FileHistory(const FileHistory&) = delete;
    FileHistory& operator=(const FileHistory&) = delete;

    // Puts the path first, once; a path without a file name is not taken.
    void addFile(const std::u16string& path);
    // Drops the oldest entries beyond max, each through onRemove.
    void trim();
    // Valid until the list changes.
    std::vector<const std::u16string*> getFileList() const;
    // Empty for an index outside the list.
    std::u16string getFile(int32_t index) const;

    int32_t max = 100;
    std::list<std::u16string> list;

protected:
    ~FileHistory() = default;
    virtual void onRemove(const std::u16string& path);
};

// The recent projects, kept in %AppData%/history.ini.
class ProjectHistory : public FileHistory {
public:
    ProjectHistory() { load(); }

    // A missing or unreadable file leaves the list empty; an entry that names no file is skipped.
    void load();
    // Writes only a list that changed since it was read or written; failures are dropped.
    void save();

private:
    std::list<std::u16string> stored; // as the file holds it
};

// The backups in %Backup%, newest first, and the timer that writes one at every tick.
class BackupHistory : public FileHistory {
public:
    // Writes the project quietly to the given path; false when it was not written whole, after telling
    // the user only when asked to.
    using Writer = std::function<bool(const std::u16string& path, bool reportFailure)>;
    // Hears of each backup that was written whole and is kept in the list.
    using Kept = std::function<void(const std::u16string& path)>;

    BackupHistory(const EditOptions& options, Writer writer, Kept kept);
    ~BackupHistory() { stopAutoBackup(); }

    // Names of the form AutoBackup_<stamp>.zep2 and ExceptionBackup_<stamp>.zep2 only.
    static bool isBackupName(const std::u16string& name);
    // %Backup%/<base>_<stamp of now>.zep2; a later millisecond while that file exists, so that a clock
    // set back never makes a backup replace another.
    static std::u16string makeBackupPath(const std::u16string& base);
    // The exception backups newest first, then the automatic ones newest first.
    void load();
    // Runs the timer at the option's interval, or stops it when backups are off or none may be kept.
    void startAutoBackup();
    void stopAutoBackup() { timer.clear(); }
    // The timer's tick: one new backup, listed only once written whole, the oldest beyond the limit
    // deleted then. A backup that fails is reported once until one is written again, and the backups
    // before it stay. Nothing once the program has crashed.
    void autoBackupProject();
    // Removes the temporary files that backups killed before their end left in %Backup%.
    static void removeStaleTemporaries();
    // 0 while the timer is stopped.
    unsigned timerId() const { return timer.id(); }

protected:
    void onRemove(const std::u16string& path) override;

private:
    const EditOptions& options;
    Writer writer;
    Kept kept;
    System::Timer timer;
    bool failing = false;
};

} // namespace Edit
