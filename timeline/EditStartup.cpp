// The edit service at start-up and exit: the first project, the backups, the resume file.
#include "core/EventService.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/UndoService.h"

#include <cassert>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace Edit {

namespace {

struct CommandLine {
    std::optional<std::u16string> project; // as written, variables not expanded
    bool restart = false;
};

CommandLine parseCommandLine(const std::vector<std::u16string>& arguments) {
    CommandLine options;
    for (const std::u16string& argument : arguments) {
        if (!argument.empty() && argument.front() == u'-') {
            if (argument != u"-restart")
                continue;
            options.restart = true;
            System::Log::info("Edit::EditService::parseCommandLine", "%s", "option : restart");
            continue;
        }
        std::u16string expanded = argument;
        System::FileName::expand(expanded);
        if (System::FileName::getExtension(expanded.c_str()) != u"zep2")
            continue;
        options.project = argument;
        System::Log::info("Edit::EditService::parseCommandLine", u"project : %s", argument.c_str());
    }
    return options;
}

std::u16string appDataFile(const char16_t* name) {
    return System::FileName::expandToString(u"%AppData%/") + name;
}

bool exists(const std::u16string& path) {
    std::error_code error;
    return std::filesystem::exists(System::toUtf8String(path), error);
}

void removeFile(const std::u16string& path) {
    std::error_code ignored;
    std::filesystem::remove(System::toUtf8String(path), ignored);
}

// The project path stored in the backup and when it was written, for the question and for the saves
// that follow.
RecoveredBackup describeBackup(const std::u16string& path) {
    RecoveredBackup backup;
    try {
        System::IniFile file;
        file.loadFile(path);
        backup.projectPath = file.findSection("project").findValue("file").toStringOr(u"");
        System::FileName::expand(backup.projectPath);
    } catch (const std::exception&) {
        // Logged by the reader; the question then names no project, and loading reports the failure.
    }
    std::error_code error;
    backup.written = std::filesystem::last_write_time(System::toUtf8String(path), error);
    return backup;
}

std::u16string localTimeText(std::filesystem::file_time_type written) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(written)));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return System::toWideString(text);
}

std::u16string translated(const char16_t* text) {
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    return translator ? translator->translate(Translate::Map::Message, text) : std::u16string(text);
}

// The question names the project and the time of the backup, so that the user knows what OK brings back.
bool askRecovery(const RecoveredBackup& backup) {
    auto* dialogs = System::findService<ProjectDialogs>();
    if (!dialogs)
        return false;
    const std::u16string project =
        backup.projectPath.empty() ? translated(u"(保存されていないプロジェクト)") : backup.projectPath;
    return dialogs->confirm(
        translated(u"前回アプリケーションが正常に終了しませんでした\n\nプロジェクトを復元しますか？") +
        u"\n\n" + project + u"\n" + translated(u"バックアップ") + u" : " + localTimeText(backup.written));
}

} // namespace

std::vector<std::u16string> EditService::commandLineArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::u16string> arguments;
    size_t start = all.find('\0');
    while (start != std::string::npos && start + 1 < all.size()) {
        const size_t end = all.find('\0', start + 1);
        arguments.push_back(System::toWideString(all.substr(start + 1, end - start - 1)));
        start = end;
    }
    return arguments;
}

void EditService::applicationBegin(const std::vector<std::u16string>& arguments) {
    const CommandLine command = parseCommandLine(arguments);

    // A run that died without its exit handler leaves the backup of its unsaved work named in the marker;
    // an exception backup, newer, takes its place.
    const std::u16string leftBackup = runMarker.acquire(System::FileName::expandToString(u"%AppData%"));
    BackupHistory::removeStaleTemporaries();
    const std::u16string recoverPath = appDataFile(u"recover.zep2");
    std::optional<RecoveredBackup> recovered;
    if (exists(recoverPath)) {
        const RecoveredBackup offered = describeBackup(recoverPath);
        const bool accepted = askRecovery(offered);
        // Gone before it is read: a project whose loading fails is not offered at every start. The
        // exception backup it copies stays in %Backup%, named in the marker.
        const std::u16string loading = appDataFile(u"recover.zep2.loading");
        std::error_code error;
        std::filesystem::rename(System::toUtf8String(recoverPath), System::toUtf8String(loading), error);
        if (accepted && !error && loadProject(loading, false, false) && !openStopped_)
            recovered = offered;
        if (openStopped_) {
            // Not read: still offered at the next start.
            std::filesystem::rename(System::toUtf8String(loading), System::toUtf8String(recoverPath), error);
        } else {
            removeFile(loading);
            removeFile(recoverPath);
        }
    } else if (!leftBackup.empty() && exists(leftBackup)) {
        const RecoveredBackup offered = describeBackup(leftBackup);
        if (askRecovery(offered) && loadProject(leftBackup, false, false) && !openStopped_)
            recovered = offered;
    }

    bool loaded = recovered.has_value();
    if (recovered) {
        takeRecovered(*recovered);
    } else if (command.restart) {
        const std::u16string restartPath = appDataFile(u"restart.zep2");
        if (exists(restartPath)) {
            loaded = loadProject(restartPath, false, false);
            if (!openStopped_)
                removeFile(restartPath);
        }
    } else if (command.project) {
        loaded = loadProject(*command.project, false, true);
    } else if (const std::u16string resumePath = appDataFile(u"resume.zep2");
               options.editResume != 0 && exists(resumePath)) {
        loaded = loadProject(resumePath, false, false);
    }
    // The panes show the new project's scene when no file took its place.
    if (!loaded) {
        if (Event::EventService* events = Event::EventService::instance())
            events->sceneListeners.notify(scene->id);
    }

    projectHistory.max = EditOptions::clampFileMax(options.historyFileMax);
    projectHistory.trim();
    backupHistory.max = EditOptions::clampFileMax(options.autoBackupFileMax);
    backupHistory.trim();
    backupHistory.startAutoBackup();
}

void EditService::takeRecovered(const RecoveredBackup& backup) {
    recovered_ = RecoveredBackup{project.path, backup.written};
    // No file the user saved holds this work: a close asks first and a quit backs it up.
    if (Undo::UndoService* undo = Undo::UndoService::instance())
        undo->modified = true;
}

void EditService::applicationRecovery() {
    // The model is read without a scope: every scope has ended while the failure unwound to the
    // top-level handler on this thread.
    assert(!updatePending() && "exception backup inside an update scope");
    crashed = true;
    const std::u16string path = BackupHistory::makeBackupPath(u"ExceptionBackup");
    System::Log::info("Edit::EditService::applicationRecovery", u"exception backup : %s", path.c_str());
    saveProject(path, true);
    try {
        std::ifstream in(System::toUtf8String(path), std::ios::binary);
        if (!in)
            throw std::runtime_error("exception backup not written");
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        System::File::writeAtomic(appDataFile(u"recover.zep2"), bytes);
        // Newer than any automatic backup, and still offered when a start that took the recovery file
        // is killed before it saves.
        runMarker.setBackup(path);
    } catch (const std::exception& failure) {
        System::Log::error("Edit::EditService::applicationRecovery", "%s", failure.what());
    }
    removeFile(appDataFile(u"resume.zep2"));
}

bool EditService::confirmExit() {
    exitConfirmed_ = confirmDiscardProject();
    return exitConfirmed_;
}

bool EditService::hasUnsavedWork() const {
    const Undo::UndoService* undo = Undo::UndoService::instance();
    if (!undo || !undo->modified || exitConfirmed_)
        return false;
    // The restart file carries the project over a restart.
    const auto* restart = System::findService<RestartState>();
    return !restart || !restart->restartRequested();
}

void EditService::keepBackup(const std::u16string& path) {
    if (hasUnsavedWork())
        runMarker.setBackup(path);
    else
        runMarker.clearBackup();
}

void EditService::saveResumeProject() {
    backupHistory.stopAutoBackup();
    if (crashed || openStopped_)
        return;
    if (options.editResume != 0 && writeProject(appDataFile(u"resume.zep2"), true)) {
        runMarker.release();
        return;
    }
    if (!hasUnsavedWork()) {
        runMarker.release();
        return;
    }
    // No one agreed to lose it (a quit signal, a logout): backed up and named for the next start; the
    // lock goes with the process.
    backupHistory.autoBackupProject();
}

} // namespace Edit
