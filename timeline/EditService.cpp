/*
 * Guards the edited model with one lock: UpdateSection holds it exclusively for an edit,
 * ReadSection holds it shared while a scene is read. An UpdateSection collects flags while the
 * edit runs; its end() lays out and commits under the lock, then unlocks, refreshes panes and
 * notifies listeners. The service tracks the current scene and keeps the project's scene id and
 * the undo service's history pointer in step with it. A per-thread count of read scopes backs the
 * asserts against starting an update, a focus store or a second read inside one.
 */
#include "timeline/EditService.h"

#include "core/EventService.h"
#include "core/Log.h"
#include "timeline/EditTargets.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>

namespace Edit {

std::atomic<bool> EditService::crashed{false};

// Members are initialised in declaration order, so options is ready for backupHistory and project
// for scene; reordering the declarations in the class could break that.
EditService::EditService(System::IniFile* settings)
    : options(settings),
      backupHistory(
          options, [this](const std::u16string& path, bool report) { return writeProject(path, report); },
          [this](const std::u16string& path) { keepBackup(path); }),
      moveFrameFollowFocusObject(options.moveFrameFollowFocusObject != 0),
      scene(project.findOrCreateScene(0)) {
    if (Undo::UndoService* undo = Undo::UndoService::instance())
        undo->history = &scene->undoHistory;
    if (Event::EventService* events = Event::EventService::instance()) {
        events->startupListeners.add(this, [this] { applicationBegin(commandLineArguments()); });
        events->exitListeners.add(this, [this] { saveResumeProject(); });
    }
}

EditService::~EditService() {
    scene.reset();
    projectHistory.save();
    backupHistory.stopAutoBackup();
    if (Undo::UndoService* undo = Undo::UndoService::instance())
        undo->history = nullptr;
    // The listeners added in the constructor capture this, so they must not outlive the object.
    if (Event::EventService* events = Event::EventService::instance())
        events->removeListeners(this);
}

UpdateSection EditService::beginUpdate() {
    return UpdateSection(*this);
}

ReadSection EditService::beginRead() {
    return ReadSection(*this);
}

void EditService::setCurrentScene(SceneHandle newScene) {
    scene = std::move(newScene);
    // Reads the member because newScene has been moved from; a null handle gives id 0 and no undo
    // history.
    project.currentSceneId = scene ? scene->id : 0;
    if (Undo::UndoService* undo = Undo::UndoService::instance())
        undo->history = scene ? &scene->undoHistory : nullptr;
}

std::u16string EditService::getSceneName(int32_t id) const {
    const SceneHandle found = project.findScene(id);
    return found ? found->displayName() : std::u16string();
}

void EditService::setCurrentFrame(int32_t frame) {
    Scene& current = *scene;
    // With lastFrame 99, a request for 120 gives 99 and one for -5 gives 0; the frame listeners
    // get the clamped value.
    const int32_t f = std::clamp(frame, 0, current.lastFrame);
    current.cursorFrame = f;
    Event::EventService* events = Event::EventService::instance();
    if (events)
        events->frameListeners.notify(f);
    const ObjectHandle focus = current.focusObject;
    // Both ends count as inside: a focus object spanning 10 to 20 keeps the focus at frame 20,
    // while frame 21 looks for another object on the same layer. A gap there leaves the focus as
    // it was.
    if (!moveFrameFollowFocusObject || !focus || (focus->start <= f && f <= focus->end))
        return;
    const ObjectHandle& found = current.getLayer(focus->layer).findObject(f);
    if (!found || found == focus)
        return;
    storeFocusObject(found);
    if (events)
        events->focusObjectListeners.notify(current.focusObject);
}

namespace {

// The read scopes open on this thread: at most one, and none around an update scope.
thread_local int readDepth = 0;

} // namespace

void EditService::storeFocusObject(const ObjectHandle& object) {
    assert(readDepth == 0 && "focus object stored inside a read scope");
    if (lock.heldByThisThread()) {
        scene->focusObject = object;
        return;
    }
    std::lock_guard guard(lock);
    scene->focusObject = object;
}

// ---- UpdateSection ----

UpdateSection::UpdateSection(EditService& owner) : service(&owner) {
    assert(readDepth == 0 && "update scope begun inside a read scope");
    // Playback stops before the lock is asked for: the player waits for the render threads.
    if (auto* playback = System::findService<PlaybackControl>())
        playback->stopPlayback();
    // This is a copy of the handle, so a setCurrentScene() during the edit leaves the scope on the
    // earlier scene unless the caller assigns this member too.
    scene = service->scene;
    try {
        service->lock.lock();
    } catch (...) {
        service = nullptr;
        throw;
    }
    // Set only once the lock is held, so holdsLock() is true from here until end() unlocks.
    lock = &service->lock;
}

UpdateSection::~UpdateSection() {
    if (!service)
        return;
    try {
        // An exception that left a destructor would terminate the program, so it is caught and
        // handed on instead.
        end();
    } catch (...) {
        System::Log::error("Edit::UpdateSection::~UpdateSection", "%s", "an edit ended with a failure");
        if (auto* carrier = System::findService<FailureCarrier>())
            carrier->carryFailure(std::current_exception());
    }
}

void UpdateSection::end() {
    if (!service)
        return;
    std::exception_ptr failure;
    // A step that throws inside this wrapper cannot skip the unlock or the later steps.
    const auto attempt = [&failure](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    attempt([&] {
        if (!layoutObjects || !scene)
            return;
        scene->updateLayerObjects();
        // Setting notifyFocus here sends the now empty focus to the listeners below even when the
        // caller did not ask for it.
        if (scene->focusObject && scene->focusObject->layer == -1) {
            scene->focusObject.reset();
            notifyFocus = true;
        }
    });
    if (commitUndo) {
        attempt([] {
            if (Undo::UndoService* undo = Undo::UndoService::instance())
                undo->commit();
        });
    }
    // Everything after this runs without the lock, so render threads can read meanwhile and a
    // listener calling setCurrentFrame() has storeFocusObject() take the lock itself.
    lock->unlock();
    lock = nullptr;

    // The panes that exist refresh as the flags ask.
    if (auto* setting = System::findService<ObjectSettingView>()) {
        if (resetSectionGauge)
            attempt([&] { setting->resetSectionGauge(); });
        // A rebuild takes the place of a refresh when both flags are set.
        if (rebuildSetting)
            attempt([&] { setting->rebuildSetting(); });
        else if (refreshSetting)
            attempt([&] { setting->refreshSetting(); });
    }
    auto* time = System::findService<TimeSettingView>();
    if (time && refreshTimeSetting)
        attempt([&] { time->refreshTimeSetting(object); });
    auto* color = System::findService<ColorSettingView>();
    if (color && refreshColorSetting)
        attempt([&] { color->refreshColorSetting(); });
    auto* text = System::findService<TextSettingView>();
    if (text && refreshTextSetting)
        attempt([&] { text->refreshTextSetting(); });
    Event::EventService* events = Event::EventService::instance();
    if (events) {
        if (notifyObject)
            attempt([&] { events->objectUpdatedListeners.notify(object); });
        if (notifyLayer)
            attempt([&] { events->layerListeners.notify(); });
        if (notifyScene)
            attempt([&] { events->sceneListeners.notify(sceneId); });
        if (notifyFocus && scene)
            attempt([&] { events->focusObjectListeners.notify(scene->focusObject); });
        if (notifyFrame && scene)
            attempt([&] { events->frameListeners.notify(scene->cursorFrame); });
    }
    // The handles are dropped only after the last callback that uses them.
    object.reset();
    scene.reset();
    if (events)
        events->removeListeners(this);
    // Cleared before the rethrow, so the destructor that runs during unwinding finds the scope
    // ended and does not unlock again.
    service = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

// ---- ReadSection ----

ReadSection::ReadSection(EditService& service) : lock(&service.lock) {
    assert(readDepth == 0 && "read scope nested on one thread");
    // The scene handle is copied under the lock, so a scene switch is never seen half done.
    lock->lock_shared();
    // Counted after locking: if lock_shared() threw, no destructor would run to bring the count
    // back down.
    ++readDepth;
    scene = service.scene;
}

ReadSection::~ReadSection() {
    // The count belongs to the thread, so a scope destroyed elsewhere meets that thread's own
    // count, which is 0 when it has no read open.
    assert(readDepth == 1 && "read scope ended on another thread");
    --readDepth;
    lock->unlock_shared();
}

} // namespace Edit
