/*
 * Keeps one process-wide copy of the registered list pointers, which mix-ins constructed later
 * copy into their members.
 */
#include "media/ShaderResource.h"

namespace Resource {

namespace {
SharedShaderLists& lists() {
    static SharedShaderLists shared;
    return shared;
}
} // namespace

void registerShaderLists(const SharedShaderLists& shared) {
    lists() = shared;
}

const SharedShaderLists& sharedShaderLists() {
    return lists();
}

} // namespace Resource
