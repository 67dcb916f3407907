#include "timeline/EditService.h"

#include "core/EventService.h"
#include "core/Log.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>

namespace Edit {
namespace {

EditService* currentService = nullptr;

} // namespace

EditService::EditService() : scene(project.findOrCreateScene(0)) {
    currentService = this;
    if (Undo::UndoService* undo = Undo::UndoService::instance())
        undo->history = &scene->undoHistory;
}

EditService::~EditService() {
    if (Undo::UndoService* undo = Undo::UndoService::instance())
        undo->history = nullptr;
    if (currentService == this)
        currentService = nullptr;
}

EditService* EditService::instance() {
    return currentService;
}

UpdateSection EditService::beginUpdate() {
    return UpdateSection(*this);
}

ReadSection EditService::beginRead() {
    return ReadSection(*this);
}

void EditService::setCurrentScene(SceneHandle newScene) {
    scene = std::move(newScene);
    project.currentSceneId = scene ? scene->id : 0;
    if (Undo::UndoService* undo = Undo::UndoService::instance())
        undo->history = scene ? &scene->undoHistory : nullptr;
}

std::u16string EditService::getSceneName(int32_t id) const {
    const SceneHandle found = project.findScene(id);
    return found ? found->name : std::u16string();
}

void EditService::setCurrentFrame(int32_t frame) {
    Scene& current = *scene;
    const int32_t f = std::clamp(frame, 0, current.lastFrame);
    current.cursorFrame = f;
    Event::EventService* events = Event::EventService::instance();
    if (events)
        events->frameListeners.notify(f);
    const ObjectHandle focus = current.focusObject;
    if (!moveFrameFollowFocusObject || !focus || (focus->start <= f && f <= focus->end))
        return;
    const ObjectHandle& found = current.getLayer(focus->layer).findObject(f);
    if (!found || found == focus)
        return;
    current.focusObject = found;
    if (events)
        events->focusObjectListeners.notify(current.focusObject);
}

// ---- UpdateSection ----

namespace {

// The read scopes open on this thread: at most one, and none around an update scope.
thread_local int readDepth = 0;

} // namespace

UpdateSection::UpdateSection(EditService& owner) : service(&owner) {
    assert(readDepth == 0 && "update scope begun inside a read scope");
    // Playback stops before the lock is asked for: the player waits for the render threads.
    if (service->hooks.stopPlayback)
        service->hooks.stopPlayback();
    scene = service->scene;
    try {
        service->lock.lock();
    } catch (...) {
        service = nullptr;
        throw;
    }
    lock = &service->lock;
}

UpdateSection::~UpdateSection() {
    if (!service)
        return;
    EditService* owner = service;
    try {
        end();
    } catch (...) {
        System::Log::error("Edit::UpdateSection::~UpdateSection", "%s", "an edit ended with a failure");
        if (owner->hooks.carryFailure)
            owner->hooks.carryFailure(std::current_exception());
    }
}

void UpdateSection::end() {
    if (!service)
        return;
    EditService& owner = *service;
    const EditHooks& hooks = owner.hooks;
    std::exception_ptr failure;
    const auto attempt = [&failure](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    const auto call = [&attempt](const auto& hook, auto&&... args) {
        if (hook)
            attempt([&] { hook(args...); });
    };

    attempt([&] {
        if (!layoutObjects || !scene)
            return;
        scene->updateLayerObjects();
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
    lock->unlock();
    lock = nullptr;

    if (resetSectionGauge)
        call(hooks.resetSectionGauge);
    if (rebuildSetting)
        call(hooks.rebuildSetting);
    else if (refreshSetting)
        call(hooks.refreshSetting);
    if (refreshTimeSetting)
        call(hooks.refreshTimeSetting, object);
    if (refreshColorSetting)
        call(hooks.refreshColorSetting);
    if (refreshTextSetting)
        call(hooks.refreshTextSetting);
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
    object.reset();
    scene.reset();
    if (events)
        events->removeListeners(this);
    service = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

// ---- ReadSection ----

ReadSection::ReadSection(EditService& service) : lock(&service.lock) {
    assert(readDepth == 0 && "read scope nested on one thread");
    // The scene handle is copied under the lock, so a scene switch is never seen half done.
    lock->lock_shared();
    ++readDepth;
    scene = service.scene;
}

ReadSection::~ReadSection() {
    assert(readDepth == 1 && "read scope ended on another thread");
    --readDepth;
    lock->unlock_shared();
}

} // namespace Edit
