/*
 * Makes each worker give up its edit frame and, after a long enough wait, its running scripts.
 */
#include "render/EditWaitStop.h"

namespace Render {

void EditWaitStop::editWaits(std::chrono::milliseconds waited) {
    for (RenderWorkerBase* worker : workers_) {
        worker->replaceEditFrame();
        if (waited >= RenderWorkerBase::ScriptPatience)
            worker->stopRunningScripts();
    }
}

} // namespace Render
