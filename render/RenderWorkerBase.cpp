#include "render/RenderWorkerBase.h"

#include "core/Provider.h"
#include "effect/ScriptHost.h"

namespace Render {

namespace {

// How often a waiting thread stops the script runs of a request it gave up on: a request may start
// several runs one after another.
constexpr std::chrono::milliseconds StopPeriod{100};

} // namespace

void RenderWorkerBase::dropRequests(RenderTaskType kind) {
    renderThread_.cancelTask(static_cast<uint32_t>(kind));
    abandonRequests(kind);
}

void RenderWorkerBase::stopRendering() {
    for (const RenderTaskType kind : {RenderTaskType::Edit, RenderTaskType::Playback, RenderTaskType::Export})
        renderThread_.cancelTask(static_cast<uint32_t>(kind));
    waitStopping(Worker::WorkerThread::WaitAllId);
    renderThread_.stop();
}

void RenderWorkerBase::waitStopping(uint32_t dropped) {
    const auto started = std::chrono::steady_clock::now();
    const std::shared_ptr<Sync::Event> done = renderThread_.markQueued();
    // A worker waits on requests as a step of its own work, however long they take; another thread, the
    // UI thread among them, is a user waiting.
    const bool userWaits = !Worker::WorkerThread::isWorkerThread();
    if (dropped == NoRequest) {
        if (!userWaits) {
            done->wait();
            return;
        }
        // The thread sleeps through its patience, so waits without a script cost nothing.
        if (done->waitFor(ScriptPatience))
            return;
    }
    do {
        const bool overdue = userWaits && std::chrono::steady_clock::now() - started >= ScriptPatience;
        stopScriptsOf(overdue ? Worker::WorkerThread::WaitAllId : dropped);
    } while (!done->waitFor(StopPeriod));
}

void RenderWorkerBase::stopScriptsOf(uint32_t kind) {
    Plugin::ScriptService* scripts = System::findService<Plugin::ScriptService>();
    if (!scripts)
        return;
    // The object thread runs only the running request's objects, which it waits for before it ends.
    const std::thread::id objects = objectThread().threadId();
    renderThread_.interruptTask(kind, [&](std::thread::id render) {
        scripts->stopScripts(render);
        scripts->stopScripts(objects);
    });
}

} // namespace Render
