#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItems.h"
#include "timeline/Object.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

// What the video and audio sections read the same way from a layer's object.
namespace Render::SectionRules {

// A range of 0 layers reaches every layer below.
constexpr int32_t UnboundedLayerRange = 1000000;

inline bool isKey(const Effect::EffectBase& effect, std::u16string_view key) {
    return effect.name() && effect.name() == key;
}

// The last layer a control object's range reaches.
inline int32_t rangeEnd(const Edit::Object& object) {
    const int32_t range = object.effects.front()->getLayerRange().value;
    return object.layer + (range == 0 ? UnboundedLayerRange : range);
}

// A filter object with any enabled effect, any other object with its first effect enabled.
inline bool isEnabled(const Edit::Object& object) {
    if (object.effects.empty())
        return false;
    if (object.effects.front()->kind() != Effect::kKindFilter)
        return !object.effects.front()->disabled;
    return std::any_of(object.effects.begin(), object.effects.end(),
                       [](const auto& effect) { return !effect->disabled; });
}

} // namespace Render::SectionRules
