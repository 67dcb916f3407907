#include "render/RenderWorkerBase.h"

#include "core/Provider.h"
#include "effect/ScriptHost.h"

#include <optional>

namespace Render {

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

RenderWorkerBase::FrameMark::FrameMark(RenderWorkerBase& worker, RenderTaskType kind, int32_t frame)
    : worker_(worker) {
    std::lock_guard lock(worker_.marksMutex_);
    worker_.marks_[std::this_thread::get_id()] = {kind, frame};
}

RenderWorkerBase::FrameMark::~FrameMark() {
    std::lock_guard lock(worker_.marksMutex_);
    worker_.marks_.erase(std::this_thread::get_id());
}

bool RenderWorkerBase::renders(std::thread::id render, RenderTaskType kind, int32_t frame) const {
    std::lock_guard lock(marksMutex_);
    const auto found = marks_.find(render);
    return found != marks_.end() && found->second == std::pair{kind, frame};
}

// The render thread starts no other request while it is interrupted, so the mark it shows is the running
// request's.
bool RenderWorkerBase::stopFrameScripts(RenderTaskType kind, int32_t frame) {
    Plugin::ScriptService* scripts = System::findService<Plugin::ScriptService>();
    if (!scripts)
        return false;
    bool heldUp = false;
    const auto stop = [&](Worker::WorkerThread& render, std::thread::id objects) {
        render.interruptTask(static_cast<uint32_t>(kind), [&](std::thread::id thread) {
            if (!renders(thread, kind, frame))
                return;
            for (const std::thread::id frameThread : {thread, objects}) {
                const std::optional<std::thread::id> holder = scripts->heldUpBy(frameThread);
                if (!holder) {
                    scripts->stopScripts(frameThread);
                } else if (*holder != thread && *holder != objects && *holder != std::thread::id()) {
                    scripts->stopScripts(*holder);
                    heldUp = true;
                }
            }
        });
    };
    stop(renderThread_, objectThread().threadId());
    for (const Lane& lane : extraLanes())
        stop(*lane.render, lane.objects->threadId());
    return heldUp;
}

} // namespace Render
