#pragma once

#include "core/Provider.h"
#include "render/RenderWorkerBase.h"
#include "timeline/EditTargets.h"

#include <chrono>
#include <vector>

namespace Render {

// Ends the renders an edit waits for: a running edit frame gives way at once (keeping
// RenderWorkerBase::ReplacedFrameGrace), any other request's script runs are stopped once the edit has
// waited RenderWorkerBase::ScriptPatience. The render service makes it after its workers. Any thread.
class EditWaitStop final : public Edit::EditWaitListener {
public:
    explicit EditWaitStop(std::vector<RenderWorkerBase*> workers) : workers_(std::move(workers)) {}
    void editWaits(std::chrono::milliseconds waited) override;

private:
    std::vector<RenderWorkerBase*> workers_;
    System::Provider<Edit::EditWaitListener> provider_{*this};
};

} // namespace Render
