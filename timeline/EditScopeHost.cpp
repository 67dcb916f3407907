/*
 * Runs a change inside one update scope; calling end() explicitly lets a closing failure reach the
 * caller.
 */
#include "timeline/EditScopeHost.h"

#include "timeline/EditService.h"

namespace Edit {

void EditScopeHost::runInUpdateScope(const std::function<void()>& change) {
    UpdateSection scope = service.beginUpdate();
    scope.refreshTimeSetting = true;
    scope.notifyObject = true;
    change();
    scope.end();
}

} // namespace Edit
