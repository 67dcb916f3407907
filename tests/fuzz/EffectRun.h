#pragma once

#include "Setup.h"
#include "effect/EffectService.h"
#include "objects/BuiltinEffects.h"

#include <memory>

namespace FuzzSupport {

// The built-in effects, registered once for the run, with the folders and hooks they read.
class EffectRun {
public:
    EffectRun() {
        folders();
        setUpEffectHost();
        effects = std::make_unique<Effect::EffectService>(Effect::registerBuiltinEffects);
    }

    std::unique_ptr<Effect::EffectService> effects;
};

} // namespace FuzzSupport
