/*
 * Keeps three menu fillers as function-local statics, empty until assigned through the returned
 * reference, which later calls share.
 */
#include "panes/RegistryMenus.h"

namespace Component {

MovementMenuFiller& movementMenuFiller() {
    static MovementMenuFiller filler;
    return filler;
}

PresetColorMenuFiller& presetColorMenuFiller() {
    static PresetColorMenuFiller filler;
    return filler;
}

FontMenuFiller& fontMenuFiller() {
    static FontMenuFiller filler;
    return filler;
}

} // namespace Component
