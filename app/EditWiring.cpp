/*
 * Builds the editing services as one chain of owned objects and passes start-up, normal exit and
 * failure on to them. The two hosts and the video worker are constructed from a reference to the
 * edit service, so it must be made before them and outlive them. Start and end go through the
 * event service's listener lists, failure straight to the edit service.
 */
#include "app/EditWiring.h"

#include "core/EventService.h"
#include "effect/EffectService.h"
#include "objects/BuiltinEffects.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditScopeHost.h"
#include "timeline/EditService.h"
#include "timeline/EffectCommandHost.h"
#include "timeline/UndoService.h"

namespace App {

EditWiring::EditWiring(System::IniFile& settings, Media::Direct3DService& gpu,
                       const System::IniFile& systemConf, const System::IniFile& styleConf)
    : registry_(std::make_unique<Effect::EffectService>(Effect::registerBuiltinEffects)),
      undo_(std::make_unique<Undo::UndoService>(&settings)),
      edit_(std::make_unique<Edit::EditService>(&settings)),
      scopes_(std::make_unique<Edit::EditScopeHost>(*edit_)),
      commands_(std::make_unique<Edit::EffectCommandHost>(*edit_)),
      video_(std::make_unique<Render::RenderVideoWorker>(*edit_, gpu, settings, systemConf, styleConf)) {
}

EditWiring::~EditWiring() = default;

void EditWiring::begin() {
    Event::EventService::instance()->startupListeners.notify();
}

void EditWiring::end() {
    Event::EventService::instance()->exitListeners.notify();
}

void EditWiring::markFailed() {
    // The display-loss callback in Editor.cpp reads this flag and skips its own recovery backup
    // once it is set.
    Edit::EditService::crashed = true;
    edit_->backupHistory.stopAutoBackup();
}

void EditWiring::recover() {
    edit_->applicationRecovery();
}

} // namespace App
