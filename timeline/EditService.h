#pragma once

#include "core/Provider.h"
#include "timeline/EditLock.h"
#include "timeline/ObjectList.h"
#include "timeline/Scene.h"

#include <memory>
#include <string>

namespace Edit {

class UpdateSection;
class ReadSection;

// The edit model's owner as far as the update scopes need it: the project, the current scene and the
// edit-model lock. The UI thread writes the model (holding the lock exclusively inside an update scope)
// and reads it without the lock; render threads read it inside read scopes, holding the lock shared.
class EditService {
public:
    EditService();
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

    // Switches the scene that is edited; the undo service follows it. UI thread, inside an update scope:
    // render threads copy the handle under the shared lock.
    void setCurrentScene(SceneHandle scene);
    const SceneHandle& currentScene() const { return scene; }
    std::u16string getSceneName(int32_t id) const;
    void setCurrentFrame(int32_t frame);

    Project project;
    // The edit setting "MoveFrameFollowFocusObject".
    bool moveFrameFollowFocusObject = false;
    // The object clipboard: copies that never leave the program.
    ObjectList clipboard;

private:
    friend class UpdateSection;
    friend class ReadSection;

    EditLock lock;
    SceneHandle scene; // replaced on the UI thread under the exclusive lock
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
