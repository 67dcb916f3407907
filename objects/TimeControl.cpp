#include "objects/TimeControl.h"

#include "effect/MovementLookup.h"

namespace Effect {

void TimeControl::initializeItems() {
    position.movement = &MovementLookup::current().findMovement(u"直線移動(時間制御)");
    position.values = {0, 100 * position.scale};
}

} // namespace Effect
