// The scene and project operations of the edit service.
#include "core/CaseFold.h"
#include "core/ErrorDialogs.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectItem.h"
#include "effect/EffectService.h"
#include "media/ResourceBuffer.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/FrameRate.h"
#include "timeline/StaleTemporaries.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <limits>
#include <set>

namespace Edit {

namespace {

// Without a translate service the text passed in, which is the Japanese message itself, is shown
// as it stands.
std::u16string translated(const char16_t* text) {
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    return translator ? translator->translate(Translate::Map::Message, text) : std::u16string(text);
}

// A missing dialog counts as Cancel.
bool confirm(const char16_t* text) {
    // Callers therefore take the cautious branch when no dialog service is registered: a scene is
    // not deleted and a modified project is not discarded.
    auto* dialogs = System::findService<ProjectDialogs>();
    return dialogs && dialogs->confirm(translated(text));
}

void showMessage(const std::u16string& text) {
    if (auto* strip = System::findService<MessageStrip>())
        strip->showMessage(text);
}

void showError(const std::u16string& text) {
    if (auto* dialogs = System::findService<System::ErrorDialogs>())
        dialogs->showError(text);
}

// Goes through EditDialogs, not ErrorDialogs as showError does. This is the one used where an
// update scope may be open, as in loadProject.
void postError(const std::u16string& text) {
    if (auto* dialogs = System::findService<EditDialogs>())
        dialogs->postError(text);
}

// Looks into the slots rather than counting them, since a layer slot may exist with no objects on
// it.
bool hasObjects(const Scene& scene) {
    const auto& slots = scene.layerSlots();
    return std::any_of(slots.begin(), slots.end(),
                       [](const auto& slot) { return !slot.second->objects.empty(); });
}

// Project paths are kept whole: the history, the backups and the title name the file from any folder.
std::u16string fullPath(const std::u16string& path) {
    // Works on a copy because expand changes its argument in place.
    std::u16string expanded = path;
    System::FileName::expand(expanded);
    return System::FileName::makeAbsolute(expanded);
}

bool hasFileName(const std::u16string& path) {
    return !path.empty() && path.back() != u'/' && path.back() != u'\\';
}

// Runs inside the caller's update scope in both clearProject and loadProject, so a listener must
// not open a scope of its own. Swallowing exceptions here keeps a failing listener from leaving
// the caller before it has switched to a valid scene.
void notifyProjectLoaded() {
    Event::EventService* events = Event::EventService::instance();
    if (!events)
        return;
    try {
        events->projectLoadedListeners.notify();
    } catch (...) {
        // A failing listener ends this pass only.
    }
}

// Called before the file is written, so that what listeners put into the project now is still part
// of the save. No exception gets out, so a failing listener cannot prevent the save.
void notifyProjectSaving() {
    Event::EventService* events = Event::EventService::instance();
    if (!events)
        return;
    try {
        events->projectSavingListeners.notify();
    } catch (...) {
        // A failing listener ends this pass only.
    }
}

void logCurrentScene(const Scene& scene) {
    System::Log::info("Edit::EditService::switchScene", u"set current scnene [%s](%d)", scene.name.c_str(),
                      static_cast<int>(scene.id));
}

// An opened project keeps every path; the files that are gone are named in the log, each once, and
// counted in one message, so that objects drawn black never come as a surprise.
void reportMissingMedia(const Project& project) {
    // A set, so a file used by many objects counts once: three objects playing one lost file and a
    // fourth playing another give two log lines and a count of 2.
    std::set<std::u16string> missing;
    for (const auto& [id, scene] : project.scenes) {
        for (const auto& [index, slot] : scene->layerSlots()) {
            for (const ObjectHandle& object : slot->objects) {
                for (const auto& effect : object->effects) {
                    for (Effect::EffectItem* item : effect->items()) {
                        // Null for an item that holds no file path; an empty path means no file
                        // was chosen and is not missing.
                        const std::u16string* path = item->getFilePath();
                        std::error_code error;
                        // The error_code overload does not throw. A path that cannot be examined
                        // gives false and so is reported as missing too.
                        if (path && !path->empty() &&
                            !std::filesystem::exists(System::toUtf8String(*path), error))
                            missing.insert(*path);
                    }
                }
            }
        }
    }
    if (missing.empty())
        return;
    for (const std::u16string& path : missing)
        System::Log::warn("Edit::EditService::loadProject", u"media file not found : %s", path.c_str());
    postError(u"メディアファイルが見つかりません (" + System::toWideString(std::to_string(missing.size())) +
              u"件)");
}

// Filled by position, so the order here must follow the member order of SceneSettings.
SceneSettings settingsOf(const Scene& scene) {
    return {scene.displayName(), scene.width,      scene.height,
            scene.videoRate,     scene.videoScale, scene.audioRate};
}

// The video's size and rate when the file has video, its sample rate when it has audio.
void takeFormat(SceneSettings& values, const MediaFormat& format) {
    // What the file lacks keeps its old value: a silent 1280x720 clip at 30/1 changes the size and
    // the frame rate but leaves the scene's sample rate alone.
    if (format.hasVideo) {
        values.width = format.width;
        values.height = format.height;
        values.videoRate = format.videoRate;
        values.videoScale = format.videoScale;
    }
    if (format.hasAudio)
        values.audioRate = format.audioRate;
}

// Nothing when the file cannot be opened.
std::optional<MediaFormat> readFormat(MediaFormats& formats, const std::u16string& path) {
    // Opening a media file may throw; that becomes a warning and an empty result, so a broken file
    // leaves the scene as it was.
    try {
        return formats.mediaFormat(path);
    } catch (const std::exception& failure) {
        System::Log::warn("Edit::EditService::updateSceneSetting", "%s", failure.what());
        return std::nullopt;
    }
}

// Whether a project holding these settings would open: each side at most as large as a picture can be,
// sizes and rates positive.
bool openable(const SceneSettings& values) {
    // Zero and negative sides fail along with those above maxSize, which itself still passes. The
    // cast keeps the comparison signed; unsigned, a negative side would turn into a huge number.
    const auto side = [](int32_t value) {
        return value > 0 && value <= int32_t(Media::ResourceBuffer::maxSize);
    };
    return side(values.width) && side(values.height) && values.videoRate > 0 && values.videoScale > 0 &&
           values.audioRate > 0;
}

// Leaves the name out: callers that change it use setName, and updateSceneSetting relies on the
// scene keeping its own. Call it inside an update scope, since renders read these fields.
void applySettings(Scene& scene, const SceneSettings& values) {
    scene.width = values.width;
    scene.height = values.height;
    scene.videoRate = values.videoRate;
    scene.videoScale = values.videoScale;
    scene.audioRate = values.audioRate;
}

} // namespace

// ---- scenes ----

void EditService::switchScene(int32_t id) {
    // The cached entries belong to the scene being left, so they are purged before the current
    // scene changes. An id the project does not know creates that scene, which is how createScene
    // makes a new one. The caller must hold an update scope.
    if (auto* cache = System::findService<SceneCache>())
        cache->purgeSceneEntries();
    setCurrentScene(project.findOrCreateScene(id));
}

void EditService::updateScene(int32_t id) {
    UpdateSection scope = beginUpdate();
    scope.notifyScene = true;
    // The id travels with the scope's scene notification, so it names the scene that is current
    // once the scope ends.
    scope.sceneId = id;
    switchScene(id);
    logCurrentScene(*scene);
}

void EditService::renameScene(int32_t id) {
    // The handle is taken before the dialog and keeps the scene object alive while the user types.
    const SceneHandle target = project.findScene(id);
    auto* dialogs = System::findService<ProjectDialogs>();
    if (!target || !dialogs)
        return;
    const std::optional<std::u16string> name = dialogs->inputString(u"シーン名を変更", target->displayName());
    if (!name)
        return;
    // Opened after the dialog has closed: an update scope shuts out the renders, so it must not
    // span the time a user takes to answer. The other dialog-driven operations here follow the
    // same order.
    UpdateSection scope = beginUpdate();
    scope.notifyScene = true;
    // The current scene, not the renamed one: renaming another scene from its menu does not switch
    // to it.
    scope.sceneId = scene->id;
    target->setName(*name);
    System::Log::info("Edit::EditService::renameScene", u"update scnene name [%s](%d)",
                      target->displayName().c_str(), static_cast<int>(target->id));
}

// The dialog starts from the values handed in, which may be older than the scene, as sceneMenu
// takes them when the menu is built. The scene gets just what the user confirms.
void EditService::settingScene(int32_t id, const SceneSettings& values) {
    const SceneHandle target = project.findScene(id);
    auto* dialogs = System::findService<ProjectDialogs>();
    if (!target || !dialogs)
        return;
    const std::optional<SceneSettings> chosen = dialogs->editScene(u"シーンの設定", values, true);
    if (!chosen)
        return;
    UpdateSection scope = beginUpdate();
    scope.notifyScene = true;
    scope.sceneId = scene->id;
    target->setName(chosen->name);
    applySettings(*target, *chosen);
    System::Log::info("Edit::EditService::settingScene", u"update scnene setting [%s](%d)",
                      target->displayName().c_str(), static_cast<int>(target->id));
}

bool EditService::createNewScene() {
    // A new scene starts with the size and rates of the current one; just the name is replaced by
    // the default for the next free id.
    SceneSettings values = settingsOf(*scene);
    values.name = Scene::getDefaultName(project.getNewSceneId());
    return createScene(values);
}

bool EditService::createScene(const SceneSettings& values) {
    auto* dialogs = System::findService<ProjectDialogs>();
    if (!dialogs)
        return false;
    const std::optional<SceneSettings> chosen = dialogs->editScene(u"シーンを作成", values, true);
    if (!chosen)
        return false;
    // Fetched after the dialog, so a cancelled one creates nothing and the id is free at the
    // moment it is used.
    const int32_t id = project.getNewSceneId();
    UpdateSection scope = beginUpdate();
    scope.notifyScene = true;
    scope.sceneId = id;
    // Creates the scene and makes it current, so from here on the scene member is the new one and
    // the settings below go to it.
    switchScene(id);
    scene->setName(chosen->name);
    applySettings(*scene, *chosen);
    System::Log::info("Edit::EditService::createScene", u"set current scnene (create) [%s](%d)",
                      scene->displayName().c_str(), static_cast<int>(id));
    return true;
}

void EditService::duplicateScene(int32_t id) {
    const SceneHandle source = project.findScene(id);
    auto* dialogs = System::findService<ProjectDialogs>();
    if (!source || !dialogs)
        return;
    const std::optional<std::u16string> name = dialogs->inputString(u"シーンを複製", u"");
    if (!name)
        return;
    UpdateSection scope = beginUpdate();
    scope.notifyScene = true;
    scope.sceneId = scene->id;
    // The copy is created but not made current; the view stays on the scene the user was in.
    const SceneHandle copy = project.findOrCreateScene(project.getNewSceneId());
    for (const auto& [otherId, other] : project.scenes) {
        // Opens a gap right behind the source. With the source at 2 and others at 3 and 4, those
        // move to 4 and 5 and the copy takes 3. The copy is skipped because it is already in the
        // project's list.
        if (other != copy && other->displayOrder >= source->displayOrder + 1)
            ++other->displayOrder;
    }
    copy->displayOrder = source->displayOrder + 1;
    copy->duplicate(*source);
    // Set after duplicate, so the name the user entered stands whatever duplicate wrote.
    copy->setName(*name);
    System::Log::info("Edit::EditService::duplicateScene", u"duplicate scnene [%s]",
                      copy->displayName().c_str());
}

void EditService::deleteScene(int32_t id) {
    const SceneHandle target = project.findScene(id);
    // Scene 0 cannot be deleted: it is where the view goes when the current scene is deleted or
    // the project is cleared.
    if (id == 0 || !target)
        return;
    // Deleting a scene cannot be undone: ask whenever the scene that goes holds anything.
    const bool current = id == scene->id;
    // An empty scene goes without a question.
    if (hasObjects(*target) &&
        !confirm(current ? u"現在のシーンを削除しますか？" : u"シーンを削除しますか？"))
        return;
    System::Log::info("Edit::EditService::deleteScene", "delete scnene (%d)", static_cast<int>(id));
    UpdateSection scope = beginUpdate();
    scope.notifyScene = true;
    if (current) {
        scope.sceneId = 0;
        // Leaves the scene before it is deleted, so that the current scene is never one the
        // project has already dropped.
        switchScene(0);
        logCurrentScene(*scene);
    } else {
        scope.sceneId = scene->id;
    }
    project.deleteScene(id);
}

// The scenes that can be picked from the current one: the root scene 0 and the current scene
// itself are left out.
std::vector<SceneHandle> EditService::sceneChoices() const {
    const int32_t current = scene->id;
    return project.selectScenes([current](const Scene& each) { return each.id != 0 && each.id != current; });
}

MenuItems EditService::sceneMenu(int32_t id) {
    const SceneHandle target = project.findScene(id);
    const bool found = target != nullptr;
    // Copied into the menu entry below, so the settings dialog opens with the values the scene had
    // when the menu was built. Without a scene the defaults stand in, and that entry is disabled.
    const SceneSettings values = found ? settingsOf(*target) : SceneSettings();
    return {
        {u"シーンを新規作成", [this] { createNewScene(); }, true},
        {u"シーンを複製", [this, id] { duplicateScene(id); }, found},
        {u"シーンの設定", [this, id, values] { settingScene(id, values); }, found},
        {u"シーン名を変更", [this, id] { renameScene(id); }, found},
        {u"シーンを削除", [this, id] { deleteScene(id); }, found && id != 0},
    };
}

void EditService::updateSceneSetting(const std::u16string& path) {
    const Effect::EffectService* registry = Effect::EffectService::instance();
    const char16_t* input = registry ? registry->createInputEffectForFile(path) : nullptr;
    auto* formats = System::findService<MediaFormats>();
    // Just files that the registry assigns to the video input change the scene; a picture or a
    // sound leaves it as it is. The text compared is the effect's name, so it must match the
    // definition exactly.
    if (!input || std::u16string_view(input) != u"動画ファイル" || !formats)
        return;
    const std::optional<MediaFormat> format = readFormat(*formats, path);
    if (!format)
        return;
    // Starting from the scene's own settings gives takeFormat something to keep where the file has
    // no video or no audio.
    SceneSettings values = settingsOf(*scene);
    takeFormat(values, *format);
    // Checked before the scope opens, so a refused format leaves the scene untouched and sends no
    // notification.
    if (!openable(values)) {
        System::Log::warn("Edit::EditService::updateSceneSetting", u"invalid scene setting. (%dx%d %d/%d %d)",
                          values.width, values.height, values.videoRate, values.videoScale, values.audioRate);
        return;
    }
    UpdateSection scope = beginUpdate();
    scope.notifyScene = true;
    scope.sceneId = scene->id;
    applySettings(*scene, values);
    System::Log::info("Edit::EditService::updateSceneSetting", u"%s", u"update scnene setting");
    scope.end();
}

// ---- projects ----

bool EditService::confirmDiscardProject() {
    const auto* restart = System::findService<RestartState>();
    // A requested restart skips the question even when there are unsaved changes.
    if (restart && restart->restartRequested())
        return true;
    const Undo::UndoService* undo = Undo::UndoService::instance();
    // With no undo service there is no record of changes, so the project counts as unmodified.
    if (!undo || !undo->modified)
        return true;
    return confirm(u"現在の編集データは破棄されますがよろしいですか？");
}

// Opens its own update scope, and scopes do not nest, so callers must not hold one. createProject
// and loadProject call it first and open theirs after it has returned.
void EditService::clearProject() {
    UpdateSection scope = beginUpdate();
    scope.notifyScene = true;
    // Cleared first: the changes the flag stood for go away with the old project.
    if (Undo::UndoService* undo = Undo::UndoService::instance())
        undo->modified = false;
    project.clear();
    // Copies of the old project's objects must not paste into the new one.
    clipboard = ObjectList{};
    notifyProjectLoaded();
    scope.sceneId = 0;
    // The scene member still refers to the old project's scene after the clear; this replaces it
    // with scene 0 of the empty project.
    switchScene(0);
    logCurrentScene(*scene);
}

bool EditService::createProject() {
    if (!confirmDiscardProject())
        return false;
    auto* dialogs = System::findService<ProjectDialogs>();
    if (!dialogs)
        return false;
    const SceneDefaults defaults = SceneDefaults::current();
    const SceneSettings values{
        u"", defaults.width, defaults.height, defaults.videoRate, defaults.videoScale, defaults.audioRate};
    const std::optional<SceneSettings> chosen = dialogs->editScene(u"プロジェクトを新規作成", values, false);
    if (!chosen)
        return false;
    // The last dialog has been answered by now, so cancelling at either question leaves the old
    // project whole.
    clearProject();
    System::Log::info("Edit::EditService::createProject", "%s", "create project file");
    {
        UpdateSection scope = beginUpdate();
        scope.notifyScene = true;
        scope.sceneId = 0;
        switchScene(0);
        logCurrentScene(*scene);
        // After switchScene, because it writes to whichever scene is current. The name from the
        // dialog is not used.
        applySettings(*scene, *chosen);
        backupHistory.startAutoBackup();
    }
    if (Setting::SettingService* settings = Setting::SettingService::instance()) {
        // The chosen format is handed to the settings as the project format.
        settings->projectWidth = chosen->width;
        settings->projectHeight = chosen->height;
        settings->projectVideoRate = chosen->videoRate;
        settings->projectVideoScale = chosen->videoScale;
        settings->projectAudioRate = chosen->audioRate;
    }
    return true;
}

// With adoptPath the project takes the path it was read from; without it, it keeps the path stored
// in the file, which suits a backup that stands for another file. True means that the old project
// was replaced, even if reading then failed and left an empty one; false means nothing was
// touched.
bool EditService::loadProject(const std::u16string& named, bool confirmDiscard, bool adoptPath) {
    const std::u16string path = fullPath(named);
    std::error_code error;
    // Checked before the old project is cleared, so a mistyped or outdated history entry does not
    // cost the user any work.
    if (!std::filesystem::exists(System::toUtf8String(path), error)) {
        showError(translated(u"指定のファイルが存在しません") + u"\n" + path);
        return false;
    }
    if (confirmDiscard && !confirmDiscardProject())
        return false;
    clearProject();
    System::Log::info("Edit::EditService::loadProject", u"load project file : %s", path.c_str());
    showMessage(u"Loading...");

    UpdateSection scope = beginUpdate();
    scope.notifyScene = true;
    bool read = false;
    try {
        project.loadProjectFile(path);
        read = true;
    } catch (const OpenStopped& stopped) {
        System::Log::info("Edit::EditService::loadProject", "%s", stopped.what());
        openStopped_ = true;
    } catch (const std::exception& failure) {
        System::Log::error("Edit::EditService::loadProject", "%s", failure.what());
    } catch (...) {
        System::Log::error("Edit::EditService::loadProject", "%s", "unknown exception");
    }
    // Cleared, the project keeps no path either, so no save can go over the file that did not load.
    if (!read) {
        // A failure halfway may have left part of the file in the project; clearing it again gives
        // a consistent empty one.
        project.clear();
    }
    // An open that was stopped is no failure to report, so it gets a log line and no error.
    if (!read && !openStopped_) {
        postError(translated(u"プロジェクトの読み込みに失敗しました") + u"\n" + path);
    }
    if (read && adoptPath) {
        // A reference to project.path, so it has to be used before the assignment below overwrites
        // it.
        const std::u16string& stored = project.path;
        // The project file was moved or copied since it was saved, so the paths in its items are
        // updated while project.path still holds the old location. The comparison ignores case:
        // D:\Work\a and d:\work\A count as the same place and trigger no update.
        if (hasFileName(stored) && System::toLowerText(stored) != System::toLowerText(path))
            project.updateEffectItemFilePath(path);
        project.path = path;
    }
    // The second notice in one load: clearProject announced the empty project, this one announces
    // what was read. It is also sent when reading failed.
    notifyProjectLoaded();
    // The scene that was current when the project was saved, not scene 0.
    scope.sceneId = project.currentSceneId;
    switchScene(project.currentSceneId);
    logCurrentScene(*scene);
    showMessage(u"");
    if (read) {
        // The project's own file, not the copy read (a restart, resume or backup file); none for a
        // project never saved.
        projectHistory.addFile(project.path);
        reportMissingMedia(project);
    }
    return true;
}

// A quiet save just writes the file: no overwrite question, no progress message, no history entry,
// and the project still counts as modified. Otherwise false means the user declined to overwrite;
// true means a write was attempted, with a failure reported by writeProject.
bool EditService::saveProject(const std::u16string& named, bool quiet) {
    const std::u16string path = fullPath(named);
    if (quiet) {
        writeProject(path, true);
        return true;
    }
    if (!confirmOverwrite(path))
        return false;
    showMessage(u"Saving...");
    // The modified flag and the recovery state are dropped after a successful write alone, so
    // after a failure the user is still asked before the work is discarded and the backup remains
    // on offer.
    if (writeProject(path, true)) {
        if (Undo::UndoService* undo = Undo::UndoService::instance())
            undo->modified = false;
        // The file holds the work now: nothing for the next start to give back.
        recovered_.reset();
        runMarker.clearBackup();
    }
    showMessage(u"");
    projectHistory.addFile(path);
    return true;
}

bool EditService::writeProject(const std::u16string& path, bool reportFailure) {
    System::Log::info("Edit::EditService::saveProject", u"save project file : %s", path.c_str());
    notifyProjectSaving();
    try {
        // A save killed between writing and renaming leaves its temporary file beside the target.
        const std::u16string name = System::FileName::getName(path);
        // The predicate limits the cleanup to temporaries whose target is this very file; those of
        // other projects in the folder stay.
        removeStaleTemporaries(System::FileName::getDirectory(path), [&name](const std::string& target) {
            return System::toWideString(target) == name;
        });
        project.saveProjectFile(path);
        return true;
    } catch (const std::exception& failure) {
        System::Log::error("Edit::EditService::saveProject", "%s", failure.what());
        if (reportFailure)
            postError(translated(u"プロジェクトの保存に失敗しました") + u"\n" +
                      System::toWideString(failure.what()));
        // Does not rethrow: callers go by the result, and reportFailure decides whether the user
        // sees the error besides the log.
        return false;
    }
}

bool EditService::confirmOverwrite(const std::u16string& path) {
    // The question concerns just the file that a recovered backup stands for. A normal session or
    // a save to another path passes at once.
    if (!recovered_ || path != recovered_->projectPath)
        return true;
    std::error_code error;
    const auto written = std::filesystem::last_write_time(System::toUtf8String(path), error);
    // With a backup from 10:00, a file saved at 10:05 holds newer work, so the user is asked; one
    // from 9:55 is overwritten without asking. A time that cannot be read, as when the file no
    // longer exists, also passes.
    if (error || written <= recovered_->written)
        return true;
    auto* dialogs = System::findService<ProjectDialogs>();
    // With no dialog service the answer is no, which keeps the newer file.
    return dialogs &&
           dialogs->confirm(translated(u"保存先のファイルは復元したバックアップより後に保存されています\n\n"
                                       u"上書きしますか？") +
                            u"\n\n" + path);
}

bool EditService::saveProjectAs() {
    auto* dialogs = System::findService<ProjectDialogs>();
    if (!dialogs)
        return false;
    const std::optional<std::u16string> chosen = dialogs->chooseSaveFile(project.path);
    if (!chosen)
        return false;
    // Made whole before the comparison, so that a relative name for the same file does not count
    // as a new path.
    const std::u16string path = fullPath(*chosen);
    if (path != project.path) {
        // The path is the UI thread's alone, no render reads it: no edit lock, so that a frame holding the
        // model never keeps the work from being saved under a new name.
        project.path = path;
        // Announced as the scene again, so that the title and the status strip show the new name.
        if (Event::EventService* events = Event::EventService::instance())
            events->sceneListeners.notify(scene->id);
    }
    return saveProject(path, false);
}

bool EditService::saveProjectOverwrite() {
    // A project never saved has no file name, so a plain save turns into Save As.
    if (hasFileName(project.path))
        return saveProject(project.path, false);
    return saveProjectAs();
}

// ---- focus and cursor ----

namespace {

// The entry copies the path, as the history may change while the menu is open, and holds the
// service by reference, so the service must outlive the menu. Choosing an entry asks about unsaved
// changes and adopts the chosen path.
MenuItems openingMenu(EditService& service, const FileHistory& history) {
    MenuItems items;
    for (const std::u16string* path : history.getFileList())
        items.push_back({*path, [&service, file = *path] { service.loadProject(file, true, true); }, true});
    return items;
}

} // namespace

MenuItems EditService::recentProjectMenu() {
    return openingMenu(*this, projectHistory);
}

MenuItems EditService::backupMenu() {
    return openingMenu(*this, backupHistory);
}

void EditService::setFocusObject(const ObjectHandle& object) {
    // Setting the same focus again sends no event, which also stops a listener that sets the focus
    // in reply from looping.
    if (scene->focusObject == object)
        return;
    storeFocusObject(object);
    if (Event::EventService* events = Event::EventService::instance())
        events->focusObjectListeners.notify(scene->focusObject);
}

// ---- selection ----

namespace {

void notifySelection() {
    if (Event::EventService* events = Event::EventService::instance())
        events->selectionListeners.notify();
}

// Whether the control becomes or already is the key-hold target waiting for code; false when another
// wait holds the mouse.
bool holdFor(MouseHold& hold, const void* control, int32_t code) {
    // Nothing waiting: the wait is started and counts as held. A wait for the same code also
    // counts as held, so repeated clicks under one held key behave alike; a wait for another code
    // is left in place and gives false.
    const std::optional<int32_t> waiting = hold.keyHoldCode();
    if (!waiting) {
        hold.setKeyHold(control, code);
        return true;
    }
    return *waiting == code;
}

} // namespace

// Returns whether the object was newly selected. Passing notify as false lets a caller select
// several objects and send one notification at the end.
bool EditService::selectObject(const ObjectHandle& object, bool notify) {
    if (object->selected)
        return false;
    scene->selectObject(object);
    if (notify)
        notifySelection();
    return true;
}

void EditService::addSelectObject(const void* control, const ObjectHandle& object, bool withGroup) {
    bool added = false;
    if (withGroup) {
        added = scene->selectObjectWithGroup(object);
        notifySelection();
    } else {
        added = selectObject(object, true);
    }
    if (!added)
        return;
    MouseHold* hold = System::findService<MouseHold>();
    // A wait that is already running is left alone, so adding an object does not replace one
    // started by a mouse press.
    if (hold && !hold->keyHoldCode())
        hold->setKeyHold(control, MouseHold::kControlKey);
}

// Clears the selection unless the control key or a mouse press holds it. With control down and
// nothing waiting, a wait for the key starts and the selection stays. If the mouse already waits
// for the end of a press, the control test fails, but the press test below can still keep the
// selection.
void EditService::clickObject(const void* control) {
    if (scene->selection.empty())
        return;
    MouseHold* hold = System::findService<MouseHold>();
    KeyState* keys = System::findService<KeyState>();
    if (hold && keys && keys->controlHeld() && holdFor(*hold, control, MouseHold::kControlKey))
        return;
    if (hold && hold->pressHeld() && holdFor(*hold, control, MouseHold::kPressEnd))
        return;
    scene->clearSelection();
    notifySelection();
}

void EditService::moveFrameByTimeText(const std::u16string& text, int direction) {
    assert(direction == 1 || direction == -1);
    const std::optional<int32_t> frames =
        parseTimeText(System::toUtf8String(text), scene->videoRate, scene->videoScale);
    if (!frames)
        return;
    // Summed in 64 bits and saturated: the cursor is clamped to the scene anyway.
    const int64_t target = int64_t{scene->cursorFrame} + int64_t{direction} * *frames;
    setCurrentFrame(static_cast<int32_t>(std::clamp<int64_t>(target, std::numeric_limits<int32_t>::min(),
                                                             std::numeric_limits<int32_t>::max())));
}

void EditService::copyFrameToClipboard(uint32_t format) {
    assert(format == ClipboardFrames::kWithAlpha || format == ClipboardFrames::kWithoutAlpha);
    auto* frames = System::findService<ClipboardFrames>();
    Event::EventService* events = Event::EventService::instance();
    if (!frames || !events)
        return;
    // The event service outlives the renderer, which drops its requests when it goes.
    frames->requestClipboardFrame(
        scene->cursorFrame, format, [events](std::shared_ptr<const System::ClipboardImage> picture) {
            if (picture)
                events->sendEventCommand(Event::EventCommandType::ClipboardImage, std::move(picture));
        });
}

} // namespace Edit
