/*
 * Waiting on, cutting short and giving up on render requests that run on the render thread and the
 * extra lanes. A wait queues a mark behind each thread's work and, while the mark is not reached,
 * stops the scripts of the running request again and again; a user's wait finally records the
 * request as given up on and lets later waits fail at once. An edit frame has its own watch, whose
 * alarm stops its scripts and, once a newer request replaced it, lets the object work skip the
 * rest. Separate mutexes guard the edit frame, the inline threads, the requests given up on and
 * the frame marks.
 */
#include "render/RenderWorkerBase.h"

#include "core/BusyNote.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "effect/ScriptHost.h"

#include <optional>

namespace Render {

RenderWorkerBase::EditFrameWatch::EditFrameWatch(RenderWorkerBase& worker) : worker_(worker) {
    auto frame = std::make_unique<EditFrame>();
    frame->started = System::Alarm::Clock::now();
    // The alarm may fire before the frame is stored in editFrame_; stopEditFrame then still stops
    // scripts but has no frame to flag.
    frame->alarm = std::make_unique<System::Alarm>(frame->started + EditFrameLimit, StopPeriod,
                                                   [&worker] { worker.stopEditFrame(); });
    std::lock_guard lock(worker_.editMutex_);
    worker_.editFrame_ = std::move(frame);
}

RenderWorkerBase::EditFrameWatch::~EditFrameWatch() {
    // Declared outside the locked scope so that the alarm is destroyed after editMutex_ is
    // released. Its callback takes that mutex, so a destructor that waited for a running callback
    // under the lock would deadlock.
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

bool RenderWorkerBase::EditFrameWatch::cutShort() const {
    std::lock_guard lock(worker_.editMutex_);
    return worker_.editFrame_ && worker_.editFrame_->cutShort;
}

// Runs from the alarm. The scripts are stopped before editMutex_ is taken, so the two locks never
// nest here.
void RenderWorkerBase::stopEditFrame() {
    const bool stopped = stopScriptsOf(static_cast<uint32_t>(RenderTaskType::Edit));
    std::lock_guard lock(editMutex_);
    if (!editFrame_)
        return;
    // cutShort is sticky: a later firing that finds no script to stop must not clear it.
    editFrame_->cutShort = editFrame_->cutShort || stopped;
    // Only a replaced frame is cancelled. One that merely ran past EditFrameLimit loses its
    // scripts but still draws its remaining objects.
    editFrame_->cancelled = editFrame_->replaced;
}

// Asking has an effect: a true answer marks the frame as cut short, because the caller is expected
// to skip work on it.
bool RenderWorkerBase::editFrameCancelled() {
    std::lock_guard lock(editMutex_);
    if (!editFrame_ || !editFrame_->cancelled)
        return false;
    editFrame_->cutShort = true;
    return true;
}

void RenderWorkerBase::replaceEditFrame() {
    std::lock_guard lock(editMutex_);
    if (!editFrame_)
        return;
    // The frame is not cancelled here. It may still finish within ReplacedFrameGrace of its start;
    // only when the alarm fires after that does stopEditFrame turn replaced into cancelled.
    editFrame_->replaced = true;
    editFrame_->alarm->bringForward(editFrame_->started + ReplacedFrameGrace);
}

RenderWorkerBase::InlineObjectWork::InlineObjectWork(RenderWorkerBase& worker) : worker_(worker) {
    std::lock_guard lock(worker_.scenesMutex_);
    // insert reports whether the id was new, so with nested scopes on one thread only the
    // outermost removes it, and the inner ones leave the thread inline when they end.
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

// On an inline thread the task has finished when this returns; otherwise it has only been queued
// on the per-object thread.
void RenderWorkerBase::queueObjectTask(Worker::WorkerThread::Function task) {
    if (objectWorkInline()) {
        task();
        return;
    }
    objectThread().pushTask(0, std::move(task));
}

bool RenderWorkerBase::dropRequests(RenderTaskType kind) {
    cancelRequests(kind);
    return abandonRequests(kind);
}

bool RenderWorkerBase::stopRendering() {
    // Closed first: a request queued after the wait would start before the stop, and its scripts would
    // never be stopped. The lanes take only what the render thread hands on.
    renderThread_.close();
    for (const RenderTaskType kind :
         {RenderTaskType::Edit, RenderTaskType::Playback, RenderTaskType::Export}) {
        renderThread_.cancelTask(static_cast<uint32_t>(kind));
        for (const Lane& lane : extraLanes())
            lane.render->cancelTask(static_cast<uint32_t>(kind));
    }
    // If a thread was given up on, the render thread is closed but not stopped, and false tells
    // the caller that a request may still be running.
    if (!waitStopping(Worker::WorkerThread::WaitAllId))
        return false;
    renderThread_.stop();
    return true;
}

bool RenderWorkerBase::waitStopping(uint32_t dropped) {
    const auto started = std::chrono::steady_clock::now();
    // A worker waits on requests as a step of its own work, however long they take; another thread, the
    // UI thread among them, is a user waiting.
    const bool userWaits = !Worker::WorkerThread::isWorkerThread();
    // All threads share one start time, so the patience covers the whole wait and not each lane.
    // The lanes are waited for even after an earlier one failed, since waitMarked stands on the
    // left of the &&.
    bool done = waitMarked(renderThread_, dropped, started, userWaits);
    // The render thread hands requests on before it takes the next: once it passed the mark, every
    // earlier request is on a lane.
    for (const Lane& lane : extraLanes())
        done = waitMarked(*lane.render, dropped, started, userWaits) && done;
    return done;
}

// Returns true once the thread has passed a mark queued now, false if its running request is given
// up on. `dropped` is the kind whose scripts may be stopped at once; NoRequest first grants the
// scripts time.
bool RenderWorkerBase::waitMarked(Worker::WorkerThread& thread, uint32_t dropped,
                                  std::chrono::steady_clock::time_point started, bool userWaits) {
    // Nothing queued behind a request given up on runs before it ends.
    if (stuckOn(thread))
        return false;
    const std::shared_ptr<Sync::Event> done = thread.markQueued();
    if (dropped == NoRequest) {
        if (!userWaits) {
            // A worker has no time limit here, but wakes every StopPeriod to notice that another
            // thread has given up on the request.
            while (!done->waitFor(StopPeriod)) {
                if (stuckOn(thread))
                    return false;
            }
            return true;
        }
        // The thread sleeps through what is left of its patience, so waits without a script cost nothing.
        const auto waited = std::chrono::steady_clock::now() - started;
        // If earlier threads used three quarters of ScriptPatience, this one waits the last
        // quarter; if they used it all, the wait is zero, never negative.
        const auto left = waited < ScriptPatience
                              ? std::chrono::duration_cast<std::chrono::milliseconds>(ScriptPatience - waited)
                              : std::chrono::milliseconds{0};
        if (done->waitFor(left))
            return true;
    }
    // Stopping is repeated each StopPeriod because the request, or one queued behind it, can start
    // another script after the last stop.
    do {
        const auto waited = std::chrono::steady_clock::now() - started;
        // A thread found idle is only slow to reach the mark (a starved core): the wait goes on.
        if (userWaits && System::heldFor(started, Patience) && giveUp(thread))
            return false;
        if (!userWaits && stuckOn(thread))
            return false;
        stopScriptsOf(userWaits && waited >= ScriptPatience ? Worker::WorkerThread::WaitAllId : dropped);
    } while (!done->waitFor(StopPeriod));
    return true;
}

bool RenderWorkerBase::giveUp(Worker::WorkerThread& thread) {
    const uint64_t request = thread.runningTask();
    if (request == 0)
        return false;
    {
        std::lock_guard lock(givenUpMutex_);
        // Stored by request, not just by thread, so that stuckOn can tell when the thread moves
        // on. The lock is released before the calls below, as stuckOn takes the same mutex.
        givenUp_[&thread] = request;
    }
    System::Log::warn("Render::RenderWorkerBase::waitRequests", "[%s] gave up waiting for a request.\n%s",
                      thread.name().c_str(), System::giveUpOnHeldWork().c_str());
    for (const RenderTaskType kind : {RenderTaskType::Edit, RenderTaskType::Playback, RenderTaskType::Export})
        thread.cancelTask(static_cast<uint32_t>(kind));
    laneGivenUp(thread);
    return true;
}

bool RenderWorkerBase::stuckOn(Worker::WorkerThread& thread) {
    std::lock_guard lock(givenUpMutex_);
    const auto found = givenUp_.find(&thread);
    if (found == givenUp_.end())
        return false;
    // With request 7 given up on, the thread counts as stuck while it runs 7. Once it runs 8, or
    // nothing (0), the entry is erased and waits on it work again.
    if (thread.runningTask() == found->second)
        return true;
    givenUp_.erase(found);
    return false;
}

size_t RenderWorkerBase::stuckThreads() {
    size_t stuck = stuckOn(renderThread_) ? 1 : 0;
    for (const Lane& lane : extraLanes())
        stuck += stuckOn(*lane.render) ? 1 : 0;
    return stuck;
}

bool RenderWorkerBase::stopScriptsOf(uint32_t kind) {
    Plugin::ScriptService* scripts = System::findService<Plugin::ScriptService>();
    if (!scripts)
        return false;
    bool stopped = false;
    // The object thread runs only the running request's objects, which it waits for before it ends.
    const std::thread::id objects = objectThread().threadId();
    renderThread_.interruptTask(kind, [&](std::thread::id render) {
        // stopScripts stands before the || so that it is called even when an earlier call already
        // stopped something.
        stopped = scripts->stopScripts(render) || stopped;
        stopped = scripts->stopScripts(objects) || stopped;
    });
    for (const Lane& lane : extraLanes()) {
        const std::thread::id laneObjects = lane.objects->threadId();
        lane.render->interruptTask(kind, [&](std::thread::id render) {
            stopped = scripts->stopScripts(render) || stopped;
            stopped = scripts->stopScripts(laneObjects) || stopped;
        });
    }
    return stopped;
}

RenderWorkerBase::FrameMark::FrameMark(RenderWorkerBase& worker, RenderTaskType kind, int32_t frame)
    : worker_(worker) {
    std::lock_guard lock(worker_.marksMutex_);
    // A thread holds one mark at a time: a nested FrameMark would overwrite the outer one and
    // erase it on leaving.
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
            // Lanes can render the same kind at once: with export frames 10 and 11 running, a stop
            // for 10 must leave the lane marked 11 alone.
            if (!renders(thread, kind, frame))
                return;
            for (const std::thread::id frameThread : {thread, objects}) {
                // A thread that nothing holds up has its own scripts stopped. If a thread outside
                // the frame holds it up, that thread's scripts are stopped instead, and only this
                // makes the result true. A holder that is the frame's other thread is left to that
                // thread's own turn in the loop, and an empty id is skipped.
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
