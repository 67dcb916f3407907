#include "render/RenderWorkerBase.h"

#include "core/Provider.h"
#include "effect/ScriptHost.h"

namespace Render {

namespace {

// How often a waiting thread stops the script runs of a request it gave up on: a request may start
// several runs one after another.
constexpr std::chrono::milliseconds StopPeriod{100};

} // namespace

RenderWorkerBase::EditFrameWatch::EditFrameWatch(RenderWorkerBase& worker) : worker_(worker) {
    auto frame = std::make_unique<EditFrame>();
    frame->started = System::Alarm::Clock::now();
    frame->alarm = std::make_unique<System::Alarm>(frame->started + EditFrameLimit, StopPeriod, [&worker] {
        worker.stopScriptsOf(static_cast<uint32_t>(RenderTaskType::Edit));
    });
    std::lock_guard lock(worker_.editMutex_);
    worker_.editFrame_ = std::move(frame);
}

RenderWorkerBase::EditFrameWatch::~EditFrameWatch() {
    std::unique_ptr<EditFrame> frame;
    {
        std::lock_guard lock(worker_.editMutex_);
        frame = std::move(worker_.editFrame_);
    }
}

bool RenderWorkerBase::EditFrameWatch::replaced() const {
    std::lock_guard lock(worker_.editMutex_);
    return worker_.editFrame_ && worker_.editFrame_->replaced;
}

void RenderWorkerBase::replaceEditFrame() {
    std::lock_guard lock(editMutex_);
    if (!editFrame_)
        return;
    editFrame_->replaced = true;
    editFrame_->alarm->bringForward(editFrame_->started + ReplacedFrameGrace);
}

RenderWorkerBase::InlineObjectWork::InlineObjectWork(RenderWorkerBase& worker) : worker_(worker) {
    std::lock_guard lock(worker_.scenesMutex_);
    outermost_ = worker_.inlineThreads_.insert(std::this_thread::get_id()).second;
}

RenderWorkerBase::InlineObjectWork::~InlineObjectWork() {
    if (!outermost_)
        return;
    std::lock_guard lock(worker_.scenesMutex_);
    worker_.inlineThreads_.erase(std::this_thread::get_id());
}

bool RenderWorkerBase::objectWorkInline() const {
    std::lock_guard lock(scenesMutex_);
    return inlineThreads_.contains(std::this_thread::get_id());
}

std::thread::id RenderWorkerBase::objectWorkThread() {
    return objectWorkInline() ? std::this_thread::get_id() : objectThread().threadId();
}

void RenderWorkerBase::queueObjectTask(Worker::WorkerThread::Function task) {
    if (objectWorkInline()) {
        task();
        return;
    }
    objectThread().pushTask(0, std::move(task));
}

void RenderWorkerBase::dropRequests(RenderTaskType kind) {
    cancelRequests(kind);
    abandonRequests(kind);
}

void RenderWorkerBase::stopRendering() {
    for (const RenderTaskType kind :
         {RenderTaskType::Edit, RenderTaskType::Playback, RenderTaskType::Export}) {
        renderThread_.cancelTask(static_cast<uint32_t>(kind));
        for (const Lane& lane : extraLanes())
            lane.render->cancelTask(static_cast<uint32_t>(kind));
    }
    waitStopping(Worker::WorkerThread::WaitAllId);
    renderThread_.stop();
}

void RenderWorkerBase::waitStopping(uint32_t dropped) {
    const auto started = std::chrono::steady_clock::now();
    // A worker waits on requests as a step of its own work, however long they take; another thread, the
    // UI thread among them, is a user waiting.
    const bool userWaits = !Worker::WorkerThread::isWorkerThread();
    waitMarked(renderThread_.markQueued(), dropped, started, userWaits);
    // The render thread hands requests on before it takes the next: once it passed the mark, every
    // earlier request is on a lane.
    for (const Lane& lane : extraLanes())
        waitMarked(lane.render->markQueued(), dropped, started, userWaits);
}

void RenderWorkerBase::waitMarked(const std::shared_ptr<Sync::Event>& done, uint32_t dropped,
                                  std::chrono::steady_clock::time_point started, bool userWaits) {
    if (dropped == NoRequest) {
        if (!userWaits) {
            done->wait();
            return;
        }
        // The thread sleeps through what is left of its patience, so waits without a script cost nothing.
        const auto waited = std::chrono::steady_clock::now() - started;
        const auto left = waited < ScriptPatience
                              ? std::chrono::duration_cast<std::chrono::milliseconds>(ScriptPatience - waited)
                              : std::chrono::milliseconds{0};
        if (done->waitFor(left))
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
    for (const Lane& lane : extraLanes()) {
        const std::thread::id laneObjects = lane.objects->threadId();
        lane.render->interruptTask(kind, [&](std::thread::id render) {
            scripts->stopScripts(render);
            scripts->stopScripts(laneObjects);
        });
    }
}

} // namespace Render
