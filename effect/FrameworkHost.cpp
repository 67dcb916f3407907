/*
 * Thin lookups through which the effect framework reaches services that may be absent. The service
 * is looked up anew at a call and no pointer to it is kept here. Without it the caller gets null,
 * an empty result, the untranslated name or a log line, not an error.
 */
#include "effect/FrameworkHost.h"

#include "core/ErrorDialogs.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/TranslateService.h"

namespace Effect {

const char16_t* mediaFileFilter(MediaKind kind) {
    const MediaInput* input = System::findService<MediaInput>();
    return input ? input->fileFilter(kind) : nullptr;
}

std::vector<std::u16string> resourceNames(std::vector<std::u16string> (ResourceLists::*list)() const) {
    const ResourceLists* resources = System::findService<ResourceLists>();
    return resources ? (resources->*list)() : std::vector<std::u16string>();
}

std::u16string sceneName(int32_t id) {
    const SceneNames* scenes = System::findService<SceneNames>();
    return scenes ? scenes->sceneName(id) : std::u16string();
}

void showErrorBox(const std::u16string& text) {
    if (System::ErrorDialogs* dialogs = System::findService<System::ErrorDialogs>()) {
        dialogs->showError(text);
        return;
    }
    // The text is passed as an argument and not as the format, so a percent sign in it is logged
    // as it stands.
    System::Log::error("Dialog::showError", "show error dialog.\n%s", System::toUtf8String(text).c_str());
}

std::u16string translateEffectName(const char16_t* name) {
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    if (!Translate::isEnabled() || !translator) {
        return name;
    }
    return translator->translate(Translate::Map::Effect, name);
}

const System::IniFile* effectOptions() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    // Borrowed from the settings service; the caller must not delete it.
    return settings ? &settings->effectConf : nullptr;
}

} // namespace Effect
