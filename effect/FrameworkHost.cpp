#include "effect/FrameworkHost.h"

#include "core/Log.h"
#include "core/Text.h"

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

std::u16string translateEffectName(std::u16string_view name) {
    if (!host().translateEffect) {
        return std::u16string(name);
    }
    return host().translateEffect(name);
}

} // namespace Effect
