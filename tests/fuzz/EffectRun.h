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
#include "support/YuvTables.h"

#include <memory>
#include <string>

namespace FuzzSupport {

// The GPU device and the shared shader lists: the effects that draw with shaders make them when they are
// registered, and without a device they would not register at all.
struct Device {
    Device() {
        // A small shadow map: the drivers draw nothing.
        options.loadMemory(std::string("[Config]\nShadowBufferSize=16\n") + TestSupport::yuvSections);
        service = std::make_unique<Media::Direct3DService>(settings, options);
        samplers = std::make_unique<Shader::SamplerStateList>();
        blends = std::make_unique<Shader::BlendStateList>();
        rasterizers = std::make_unique<Shader::RasterizerStateList>();
        Resource::registerShaderLists({nullptr, samplers.get(), blends.get(), rasterizers.get()});
        shaders = std::make_unique<Shader::ShaderList>();
        Resource::registerShaderLists({shaders.get(), samplers.get(), blends.get(), rasterizers.get()});
    }

    System::IniFile settings;
    System::IniFile options;
    std::unique_ptr<Media::Direct3DService> service;
    std::unique_ptr<Shader::SamplerStateList> samplers;
    std::unique_ptr<Shader::BlendStateList> blends;
    std::unique_ptr<Shader::RasterizerStateList> rasterizers;
    std::unique_ptr<Shader::ShaderList> shaders;
};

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

    Device device;
    std::unique_ptr<Effect::EffectService> effects;
};

} // namespace FuzzSupport
