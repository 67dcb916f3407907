#pragma once

namespace Effect {

class EffectService;

// Registers the built-in effects in their menu order; the registry's start-up hands it over.
void registerBuiltinEffects(EffectService& service);

} // namespace Effect
