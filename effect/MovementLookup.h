#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace Effect {

class MovementBase;

// Where number items find movements by name. The effect registry provides it once its movements are
// registered; until then the built-in movements answer. Provided on the UI thread at start-up.
class MovementLookup {
public:
    virtual ~MovementLookup() = default;
    // Fails with "not found movement." for a name that is not registered.
    virtual const MovementBase& findMovement(std::u16string_view name) const = 0;
    // "移動無し": the movement of a new item and the one written as a plain number.
    virtual const MovementBase& defaultMovement() const = 0;

    // The newest provider, else the built-in movements.
    static const MovementLookup& current();
};

// The nine built-in movements in registration order, created once per process. The registry registers
// these same instances, so that items made before it exists keep valid movement pointers.
class BuiltinMovements : public MovementLookup {
public:
    static const BuiltinMovements& instance();

    const MovementBase& findMovement(std::u16string_view name) const override;
    const MovementBase& defaultMovement() const override;
    const std::vector<std::shared_ptr<MovementBase>>& all() const { return movements_; }

private:
    BuiltinMovements();
    std::vector<std::shared_ptr<MovementBase>> movements_;
};

} // namespace Effect
