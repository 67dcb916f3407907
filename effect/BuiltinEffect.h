#pragma once

#include "effect/EffectBase.h"

#include <memory>

namespace Effect {

// The common frame of the built-in effect classes: the head comes from the class's own constants and
// clone makes a fresh instance through the class's constructor.
//   T::kName, T::kType, T::kUsage, T::kCategory
template <typename T, typename Base = EffectBase> class BuiltinEffect : public Base {
public:
    BuiltinEffect() : Base(T::kName, T::kType, T::kUsage, T::kCategory) {}

    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<T>(); }
};

} // namespace Effect

// The head constants that BuiltinEffect reads, for classes that declare many of them.
#define ZELTO_EFFECT_HEAD(name, type, usage, category)                                                       \
    static constexpr const char16_t* kName = name;                                                           \
    static constexpr uint16_t kType = type;                                                                  \
    static constexpr uint8_t kUsage = usage;                                                                 \
    static constexpr const char16_t* kCategory = category;
