#pragma once

#include "core/Error.h"
#include "effect/EffectService.h"

#include <typeinfo>

namespace Effect {

// The registry's own instance of a built-in filter, whose operations other filters borrow; fails as a
// missing default effect when there is no registry or the name is not registered as T.
template <typename T> T& defaultEffect(const char16_t* name) {
    const EffectService* service = EffectService::instance();
    if (!service)
        throw System::Error::withNote("Effect::EffectService::getDefaultEffect", "default effect not found",
                                      typeid(T).name());
    return service->getDefaultEffect<T>(name);
}

} // namespace Effect
