#pragma once

#include "Setup.h"
#include "core/ErrorDialogs.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/EffectService.h"
#include "media/Direct3DService.h"
#include "media/ShaderList.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "objects/BuiltinEffects.h"
#include "support/GpuDevice.h"

#include <memory>
#include <string>

namespace FuzzSupport {

// The GPU device and the shared shader lists: the effects that draw with shaders make them when they are
// registered, and without a device they would not register at all. A small shadow map: the drivers draw
// nothing.
using Device = TestSupport::GpuDevice;

// The boxes of the registration: an effect that does not register is never fuzzed.
class RegistrationBoxes : public System::ErrorDialogs {
public:
    void showError(const std::u16string& text) override {
        fail("a built-in effect did not register", System::toUtf8String(text));
    }
    void showException(const std::string& text) override { fail("a built-in effect did not register", text); }

private:
    System::Provider<System::ErrorDialogs> provider_{*this};
};

// Every built-in effect, registered once for the run on the device, with the folders and hooks they read.
class EffectRun {
public:
    EffectRun() {
        folders();
        setUpEffectHost();
        const RegistrationBoxes boxes;
        effects = std::make_unique<Effect::EffectService>(Effect::registerBuiltinEffects);
    }

    Device device{16};
    std::unique_ptr<Effect::EffectService> effects;
};

} // namespace FuzzSupport
