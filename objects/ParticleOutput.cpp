#include "objects/ParticleOutput.h"

#include "effect/EffectService.h"

namespace Effect {

const EffectDefine* ParticleOutput::getDefaultInputEffect() const {
    const EffectService* service = EffectService::instance();
    return service ? &service->findEffect(u"図形") : nullptr;
}

} // namespace Effect
