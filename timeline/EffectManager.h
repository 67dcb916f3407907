#pragma once

#include "effect/EffectItemNumber.h"
#include "timeline/Object.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Effect {
class EffectDefine;
}

namespace Edit {

// Keeps an object's effect list well formed: input (or control) first, then its output, then the filters.
// Stateless; called on the UI thread inside an edit update scope.
namespace EffectManager {

using EffectHandle = std::shared_ptr<Effect::EffectBase>;
using EffectPredicate = std::function<bool(const EffectHandle&)>;

// Whether an effect of media `effect` may be added to an object side of value `object` (adding rule),
// and whether it may stay there (keeping rule).
bool fitsForAdding(uint8_t object, uint8_t effect);
bool fitsForKeeping(uint8_t object, uint8_t effect);
// True for the four control effects that act on the layers below.
bool isControlEffectName(const char16_t* name);

ObjectType getObjectType(const Object& object);

// A new instance of a definition, sharing the prototype's common resources and holding its values, the
// stored defaults included.
EffectHandle newInstance(const Effect::EffectDefine& define);

EffectHandle* setEffectByDefine(Object& object, const Effect::EffectDefine& define);
EffectHandle* setInputEffect(Object& object, const Effect::EffectDefine& define);
EffectHandle* setOutputEffect(Object& object, const Effect::EffectDefine& define);
EffectHandle* setFilterEffect(Object& object, const Effect::EffectDefine& define);
EffectHandle* setControlEffect(Object& object, const Effect::EffectDefine& define);
void validateEffectList(Object& object);

void removeEffectIf(Object& object, const EffectPredicate& predicate);
int32_t findEffect(const EffectList& effects, const EffectPredicate& predicate);
void moveEffectUp(Object& object, const Effect::EffectBase& effect);
void moveEffectDown(Object& object, const Effect::EffectBase& effect);
void moveEffectTo(Object& object, const Effect::EffectBase& effect, const Effect::EffectBase* target);

void resizeItemValues(Effect::EffectBase& effect, int32_t sectionCount);
void resizeItemValues(Object& object);

// The value of every number item of the object at a frame, in item units; an entry of `overrides`
// (when given) replaces the computed value of its item.
Effect::ValueOverrides getItemValues(const Object& object, int32_t frame, bool interpolate,
                                     const Effect::ValueOverrides* overrides = nullptr);
// The values stored at one section boundary, keyed by the items of `keyObject` when given.
Effect::ValueOverrides getSectionItemValues(const Object& object, const Object& timing, int32_t boundary,
                                            const Object* keyObject = nullptr);

// Makes the target's effect list a copy of the source's, each effect found by its untranslated name.
void copyEffectList(const Object& source, Object& target);

} // namespace EffectManager
} // namespace Edit
