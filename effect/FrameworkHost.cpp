#include "effect/FrameworkHost.h"

#include "core/Log.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/TranslateService.h"

namespace Effect {

FrameworkHost& host() {
    static FrameworkHost instance;
    return instance;
}

void showErrorBox(const std::u16string& text) {
    if (host().showError) {
        host().showError(text);
        return;
    }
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
    return settings ? &settings->effectConf : nullptr;
}

} // namespace Effect
