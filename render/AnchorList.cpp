#include "render/AnchorList.h"

namespace Anchor {

void AnchorList::clear() {
    items_.clear();
}

} // namespace Anchor
