/*
 * Chooses where movements come from: a provided lookup service if there is one, otherwise a fixed
 * built-in set. That set is searched by name in list order, and an unknown name raises an error
 * instead of giving the default.
 */
#include "effect/MovementLookup.h"

#include "core/Error.h"
#include "core/Provider.h"
#include "effect/Movements.h"

namespace Effect {

const MovementLookup& MovementLookup::current() {
    const MovementLookup* lookup = System::findService<MovementLookup>();
    return lookup ? *lookup : BuiltinMovements::instance();
}

// NoMove has to stay first, because defaultMovement() returns the front entry.
BuiltinMovements::BuiltinMovements()
    : movements_{std::make_shared<NoMove>(),
                 std::make_shared<MovieRange>(),
                 std::make_shared<LinearMove>(),
                 std::make_shared<LinearSpeed>(),
                 std::make_shared<InterpolationMove>(),
                 std::make_shared<InterpolationSpeed>(),
                 std::make_shared<RandomMove>(),
                 std::make_shared<TeleportationMove>(),
                 std::make_shared<SpeedMove>()} {
}

const BuiltinMovements& BuiltinMovements::instance() {
    // Built at the first call and kept until the program ends, so references to its movements stay
    // valid meanwhile.
    static const BuiltinMovements movements;
    return movements;
}

const MovementBase& BuiltinMovements::findMovement(std::u16string_view name) const {
    for (const auto& movement : movements_) {
        if (name == movement->name())
            return *movement;
    }
    throw System::Error::withNote("Effect::BuiltinMovements::findMovement", "not found movement.");
}

const MovementBase& BuiltinMovements::defaultMovement() const {
    return *movements_.front();
}

} // namespace Effect
