#pragma once

namespace Effect {

class EffectService;

// Registers the built-in effects in their menu order; the registry's start-up hands it over.
void registerBuiltinEffects(EffectService& service);
// The built-in effects, then the script effects of the script files of every kind, as the editor starts.
void registerEffectsWithScripts(EffectService& service);

} // namespace Effect
