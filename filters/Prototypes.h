#pragma once

#include "core/Error.h"
#include "effect/EffectService.h"

#include <string_view>
#include <typeinfo>

namespace Effect {

// The registered prototype of another filter class whose programs a filter borrows; fails like the
// registry when there is none.
template <typename T> T& prototypeOf(std::u16string_view name) {
    const EffectService* service = EffectService::instance();
    if (!service)
        throw System::Error::withNote("Effect::EffectService::getDefaultEffect", "default effect not found",
                                      className(typeid(T).name()).c_str());
    return service->getDefaultEffect<T>(name);
}

} // namespace Effect
