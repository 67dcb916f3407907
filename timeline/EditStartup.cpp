// The edit service at start-up and exit: the first project, the backups, the resume file.
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"

#include <cassert>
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

bool askRecovery() {
    auto* dialogs = System::findService<ProjectDialogs>();
    if (!dialogs)
        return false;
    const char16_t* question =
        u"前回アプリケーションが正常に終了しませんでした\n\nプロジェクトを復元しますか？";
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    return dialogs->confirm(translator ? translator->translate(Translate::Map::Message, question)
                                       : std::u16string(question));
}

// A recovered project keeps every path; the files that are gone are named in the log and counted once.
void reportMissingMedia(const Project& project) {
    int count = 0;
    for (const auto& [id, scene] : project.scenes) {
        for (const auto& [index, slot] : scene->layerSlots()) {
            for (const ObjectHandle& object : slot->objects) {
                for (const auto& effect : object->effects) {
                    for (Effect::EffectItem* item : effect->items()) {
                        const std::u16string* path = item->getFilePath();
                        if (!path || path->empty() || exists(*path))
                            continue;
                        System::Log::warn("Edit::EditService::applicationBegin", u"media file not found : %s",
                                          path->c_str());
                        ++count;
                    }
                }
            }
        }
    }
    if (count == 0)
        return;
    if (auto* dialogs = System::findService<EditDialogs>())
        dialogs->postError(u"メディアファイルが見つかりません (" +
                           System::toWideString(std::to_string(count)) + u"件)");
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

    // A run that died without its exit handler leaves its last automatic backup named in the marker; an
    // exception backup, newer, takes its place.
    const std::u16string leftBackup = runMarker.acquire(System::FileName::expandToString(u"%AppData%"));
    const std::u16string recoverPath = appDataFile(u"recover.zep2");
    bool recovered = false;
    if (exists(recoverPath)) {
        const bool accepted = askRecovery();
        // Gone before it is read: a project whose loading fails is not offered at every start. The
        // exception backup it copies stays in %Backup%.
        const std::u16string loading = appDataFile(u"recover.zep2.loading");
        std::error_code error;
        std::filesystem::rename(System::toUtf8String(recoverPath), System::toUtf8String(loading), error);
        if (accepted && !error) {
            loadProject(loading, false, false);
            recovered = true;
        }
        removeFile(loading);
        removeFile(recoverPath);
    } else if (!leftBackup.empty() && exists(leftBackup) && askRecovery()) {
        loadProject(leftBackup, false, false);
        recovered = true;
    }

    bool loaded = recovered;
    if (recovered) {
        reportMissingMedia(project);
    } else if (command.restart) {
        const std::u16string restartPath = appDataFile(u"restart.zep2");
        if (exists(restartPath)) {
            loaded = loadProject(restartPath, false, false);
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
        // The recovery file is newer than any automatic backup the marker names.
        runMarker.setBackup(u"");
    } catch (const std::exception& failure) {
        System::Log::error("Edit::EditService::applicationRecovery", "%s", failure.what());
    }
    removeFile(appDataFile(u"resume.zep2"));
}

void EditService::saveResumeProject() {
    backupHistory.stopAutoBackup();
    if (options.editResume != 0 && !crashed)
        saveProject(appDataFile(u"resume.zep2"), true);
    if (!crashed)
        runMarker.release();
}

} // namespace Edit
