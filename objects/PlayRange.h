#pragma once

#include "effect/EffectItemNumber.h"
#include "effect/MovementLookup.h"

namespace Effect {

// A play position whose two values are the play range that the input reads itself.
inline void usePlayRange(EffectItemNumber& position) {
    position.setMovement(MovementLookup::current().findMovement(u"再生範囲"));
}

} // namespace Effect
