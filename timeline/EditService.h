#pragma once

#include "core/Provider.h"
#include "timeline/EditLock.h"
#include "timeline/EditOptions.h"
#include "timeline/FileHistory.h"
#include "timeline/MenuItem.h"
#include "timeline/ObjectList.h"
#include "timeline/ProjectTargets.h"
#include "timeline/RunMarker.h"
#include "timeline/Scene.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Edit {

class UpdateSection;
class ReadSection;

// A backup offered at start: the project path stored in it and when it was written.
struct RecoveredBackup {
    std::u16string projectPath;
    std::filesystem::file_time_type written;
};

// The edit model's owner as far as the update scopes need it: the project, the current scene and the
// edit-model lock. The UI thread writes the model (holding the lock exclusively inside an update scope)
// and reads it without the lock; render threads read it inside read scopes, holding the lock shared.
class EditService {
public:
    // Binds the "Edit" options to the settings document when one is given.
    explicit EditService(System::IniFile* settings = nullptr);
    ~EditService();
    EditService(const EditService&) = delete;
    EditService& operator=(const EditService&) = delete;

    // The edit service while one exists, else null.
    static EditService* instance() { return System::findService<EditService>(); }

    UpdateSection beginUpdate();
    // Once per frame or audio block, on the render thread that renders it; the tasks it waits for get a
    // BorrowedRead of it instead of a scope of their own.
    ReadSection beginRead();
    // Whether an update scope holds the edit lock or waits for it: a read scope begun now would wait.
    bool updatePending() const { return lock.writerPending(); }
    // Whether an update scope open on the calling thread holds the edit lock.
    bool updateOpenHere() const { return lock.heldByThisThread(); }

    // Switches the scene that is edited; the undo service follows it. UI thread, inside an update scope:
    // render threads copy the handle under the shared lock.
    void setCurrentScene(SceneHandle scene);
    const SceneHandle& currentScene() const { return scene; }
    std::u16string getSceneName(int32_t id) const;
    void setCurrentFrame(int32_t frame);

    // Scenes. UI thread; each but switchScene opens its own update scope.
    // Inside a scope: the scene of that id, made when missing, becomes the current one.
    void switchScene(int32_t id);
    void updateScene(int32_t id);
    void renameScene(int32_t id);
    void settingScene(int32_t id, const SceneSettings& values);
    bool createNewScene();
    bool createScene(const SceneSettings& values);
    void duplicateScene(int32_t id);
    // Never the root scene; a scene with objects only after the user agrees.
    void deleteScene(int32_t id);
    // The scenes a scene item may name: every scene in display order but the root and the current one.
    std::vector<SceneHandle> sceneChoices() const;
    // The scene list's popup menu on the scene of that id.
    MenuItems sceneMenu(int32_t id);
    // Gives the current scene the size and rates of a dropped video file; no undo step.
    void updateSceneSetting(const std::u16string& path);

    // Projects. UI thread, outside any update scope. A relative path is taken from the current folder and
    // kept whole.
    // True when nothing would be lost, or the user agrees to lose it.
    bool confirmDiscardProject();
    void clearProject();
    bool createProject();
    // False only when nothing happened: a missing file, or the discard question declined. A quit asked
    // for meanwhile cuts the open short (see openStopped).
    bool loadProject(const std::u16string& path, bool confirmDiscard, bool adoptPath);
    // A quiet save (backups, the resume file) shows nothing, adds no history entry and leaves the
    // modified flag as it was: the project still differs from the file the user saved last. A saved
    // project leaves no backup to offer. False only when the user would not have a recovered project
    // replace a file saved after its backup.
    bool saveProject(const std::u16string& path, bool quiet);
    bool saveProjectAs();
    bool saveProjectOverwrite();
    // The recent projects and the backups, newest first; an entry opens its file after the discard
    // question, relinking moved media.
    MenuItems recentProjectMenu();
    MenuItems backupMenu();

    // Stores the current scene's focus object and tells the focus listeners, when it changes.
    void setFocusObject(const ObjectHandle& object);

    // Selection of the current scene, for the panes. UI thread, inside or outside update scopes.
    // False when the object was selected already; with notify the selection listeners hear of it.
    bool selectObject(const ObjectHandle& object, bool notify);
    // A control that added an object keeps the mouse until Ctrl is released, so that the click that
    // ends there does not clear the selection again.
    void addSelectObject(const void* control, const ObjectHandle& object, bool withGroup);
    // A click on empty space clears the selection, except while Ctrl adds to it or a press is held.
    void clickObject(const void* control);

    // Moves the cursor by direction times the frames of a text such as "5f" or "1.5"; a bad text does
    // nothing.
    void moveFrameByTimeText(const std::u16string& text, int direction);
    // Renders the current scene's frame at the cursor and puts it on the clipboard, in one of the formats
    // of ClipboardFrames. Nothing without a renderer.
    void copyFrameToClipboard(uint32_t format);

    // The close of the main window: true when nothing would be lost or the user lets it go, and then
    // the exit leaves no backup to offer.
    bool confirmExit();

    // Start-up and exit. The arguments follow the program name.
    void applicationBegin(const std::vector<std::u16string>& arguments);
    // The exception backup, on the UI thread outside any update scope, once the program has failed.
    void applicationRecovery();
    // The exit listener: the resume file, and the run marker released; unsaved work that the user did not
    // let go (a quit signal, a logout) is backed up instead and stays offered to the next start.
    void saveResumeProject();
    // The arguments the process was started with, after the program name.
    static std::vector<std::u16string> commandLineArguments();

    // Set when the program has failed; no resume file and no automatic backup from then on.
    static std::atomic<bool> crashed;

    EditOptions options;
    ProjectHistory projectHistory;
    BackupHistory backupHistory;
    RunMarker runMarker;
    Project project;
    // The edit setting "MoveFrameFollowFocusObject".
    bool moveFrameFollowFocusObject = false;
    // The object clipboard: copies that never leave the program.
    ObjectList clipboard;

private:
    friend class UpdateSection;
    friend class ReadSection;

    // Render threads copy the focus object under the shared lock, so the UI thread stores it under the
    // exclusive one, which an update scope open on this thread already holds.
    void storeFocusObject(const ObjectHandle& object);
    // Logs, tells the save listeners and writes the file; false when it was not written.
    bool writeProject(const std::u16string& path, bool reportFailure);
    // The backup of a tick or of the exit is named for the next start while there is work to give back.
    void keepBackup(const std::u16string& path);
    bool hasUnsavedWork() const;
    // True unless a recovered project would replace a file saved after its backup and the user declines.
    bool confirmOverwrite(const std::u16string& path);
    // The project opened from a backup at start is work that no saved file holds.
    void takeRecovered(const RecoveredBackup& backup);

    EditLock lock;
    SceneHandle scene;                         // replaced on the UI thread under the exclusive lock
    std::optional<RecoveredBackup> recovered_; // until the project is saved or another one replaces it
    bool exitConfirmed_ = false;
    // An open was cut short by a quit: the editor ends without the project, and leaves what the run
    // before left for the next start (the resume file, the backup it names) as it was.
    bool openStopped_ = false;
    System::Provider<EditService> provider_{*this};
};

// The scope of one edit on the UI thread: playback stopped, the edit lock held exclusively; its end lays
// out, commits the undo step, releases the lock and then refreshes and notifies as its flags ask.
// Never nested on one thread.
class UpdateSection {
public:
    explicit UpdateSection(EditService& service);
    // Ends the scope when end() was not called; a failure then goes to the FailureCarrier.
    ~UpdateSection();
    UpdateSection(const UpdateSection&) = delete;
    UpdateSection& operator=(const UpdateSection&) = delete;

    // Runs every step of the end even when one fails, always releases the lock, then throws the first
    // failure. Does nothing once the scope has ended.
    void end();
    bool isOpen() const { return service != nullptr; }
    bool holdsLock() const { return lock != nullptr; }

    SceneHandle scene;
    bool layoutObjects = false;
    bool rebuildSetting = false;
    bool resetSectionGauge = false;
    bool refreshSetting = false;
    bool refreshTimeSetting = false;
    bool refreshColorSetting = false;
    bool refreshTextSetting = false;
    bool notifyObject = false;
    bool notifyLayer = false;
    bool notifyScene = false;
    bool notifyFocus = false;
    bool notifyFrame = false;
    ObjectHandle object;
    int32_t sceneId = 0;
    bool commitUndo = false;

private:
    EditService* service;
    EditLock* lock = nullptr;
};

// A render thread's view of the model for one frame or one audio block: the lock held shared. Owned by
// the thread that begins it and ended there. Never nested on one thread, nor begun inside an update scope:
// with an edit waiting for the lock, the inner scope would wait behind it and the edit for the outer one.
class ReadSection {
public:
    explicit ReadSection(EditService& service);
    ~ReadSection();
    ReadSection(const ReadSection&) = delete;
    ReadSection& operator=(const ReadSection&) = delete;

    SceneHandle scene;

private:
    EditLock* lock;
};

// A read scope lent to the tasks that its thread waits for, such as the per-object work of a frame. A
// task reads the model through it and never begins a read scope of its own: that scope would queue behind
// a waiting edit, which waits for the lender, which waits for the task. Copyable and non-owning: the
// lender must outlive every copy, as it does when it waits for its tasks before it ends.
class BorrowedRead {
public:
    BorrowedRead(const ReadSection& section) : section(&section) {}
    // A temporary scope ends before anything could read through the borrow.
    BorrowedRead(const ReadSection&&) = delete;

    const SceneHandle& scene() const { return section->scene; }

private:
    const ReadSection* section;
};

} // namespace Edit
