#pragma once

#include "core/Provider.h"
#include "timeline/EditLock.h"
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
    ReadSection beginRead();

    // Switches the scene that is edited; the undo service follows it. UI thread, inside an update scope:
    // render threads copy the handle under the shared lock.
    void setCurrentScene(SceneHandle scene);
    const SceneHandle& currentScene() const { return scene; }
    std::u16string getSceneName(int32_t id) const;
    void setCurrentFrame(int32_t frame);

    Project project;
    // The edit setting "MoveFrameFollowFocusObject".
    bool moveFrameFollowFocusObject = false;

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

// A render thread's view of the model for one frame or one audio block: the lock held shared.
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

} // namespace Edit
