#pragma once

#include "core/Alarm.h"
#include "core/BusyNote.h"
#include "core/Log.h"
#include "core/WorkerThread.h"
#include "render/SceneChain.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Render {

// What a frame request is for; also its task id on the render thread.
enum class RenderTaskType : int {
    Edit = 1,     // the preview while editing: a newer request replaces the waiting ones
    Playback = 2, // skipped once playback has passed its frame
    Export = 3,   // export and frame copies: always rendered
};

// Told at the start of every frame request, before anything is rendered, so that the caches can age
// their entries. The cache service provides it; without one the step is skipped. Called on a render
// thread with the edit lock held shared.
class FrameStartListener {
public:
    virtual ~FrameStartListener() = default;
    virtual void startNewFrame() = 0;
};

// What the video and audio render workers share: the render thread and, for the audio sections, the
// scenes in progress. Each thread that runs audio sections has its own set, since scene audio blocks are
// rendered on their callers' threads; scenesMutex_ guards the table of sets and the threads that run their
// sections' object work themselves. The video sections carry their chain of scenes with the request.
class RenderWorkerBase {
public:
    class RenderSection;

    explicit RenderWorkerBase(std::string threadName) : renderThread_(std::move(threadName)) {}
    virtual ~RenderWorkerBase() = default;
    RenderWorkerBase(const RenderWorkerBase&) = delete;
    RenderWorkerBase& operator=(const RenderWorkerBase&) = delete;

    Worker::WorkerThread& renderThread() { return renderThread_; }

    // While one lives, the object work of the sections that the calling thread renders runs at once on
    // that thread instead of being queued: for a thread of object work that renders a scene in the middle
    // of it, which must never wait for work queued behind itself.
    class InlineObjectWork {
    public:
        explicit InlineObjectWork(RenderWorkerBase& worker);
        ~InlineObjectWork();
        InlineObjectWork(const InlineObjectWork&) = delete;
        InlineObjectWork& operator=(const InlineObjectWork&) = delete;

    private:
        RenderWorkerBase& worker_;
        bool outermost_;
    };
    // The sections' object work: run at once inside InlineObjectWork, else queued on objectThread().
    void queueObjectTask(Worker::WorkerThread::Function task);
    // Whether the calling thread runs its sections' object work itself: a frame still being rendered
    // then belongs to another step, whose work may be queued behind the caller.
    bool objectWorkInline() const;
    // The thread that runs the object work the calling thread queues: where what it renders is finished.
    std::thread::id objectWorkThread();

    // Empties the calling thread's set of scenes in progress; at the start of every request.
    void beginRendering() {
        std::lock_guard lock(scenesMutex_);
        scenes_.erase(std::this_thread::get_id());
    }
    // False when the key is already in progress on this thread (a scene that shows itself) or the thread
    // is MaxSceneDepth scenes deep.
    bool enterScene(int64_t key) {
        std::lock_guard lock(scenesMutex_);
        std::unordered_set<int64_t>& scenes = scenes_[std::this_thread::get_id()];
        return scenes.size() < MaxSceneDepth && scenes.insert(key).second;
    }
    void leaveScene(int64_t key) {
        std::lock_guard lock(scenesMutex_);
        const auto found = scenes_.find(std::this_thread::get_id());
        if (found == scenes_.end())
            return;
        found->second.erase(key);
        if (found->second.empty())
            scenes_.erase(found);
    }
    size_t scenesInProgress() const {
        std::lock_guard lock(scenesMutex_);
        const auto found = scenes_.find(std::this_thread::get_id());
        return found == scenes_.end() ? 0 : found->second.size();
    }

    // How long a thread other than a worker waits on a request before its script runs are stopped, and
    // how often they are stopped again after that: a request may start several runs one after another.
    static constexpr std::chrono::milliseconds ScriptPatience{1000};
    static constexpr std::chrono::milliseconds StopPeriod{100};
    // How long it waits for a request whose work does not move on (System::markProgress): one still
    // running then is stuck where no stop reaches (a plug-in's frame that never returns). Its thread is
    // given up on: the requests queued behind it are dropped, and every wait passes it over until that
    // request ends.
    static constexpr std::chrono::milliseconds Patience = System::HeldLimit;

    // Returns when every request queued before the call has run; at once once the worker has stopped.
    // Unless a worker thread waits, script runs still going after ScriptPatience are stopped, and the
    // wait ends once their work has not moved on for Patience. False when it ended on a thread given up
    // on, whose request still runs.
    // Not from the render thread.
    bool waitRequests() { return waitStopping(NoRequest); }
    // As waitRequests, stopping at once the script runs of the requests of that kind: their results are
    // no longer wanted.
    bool abandonRequests(RenderTaskType kind) { return waitStopping(static_cast<uint32_t>(kind)); }
    // Removes the waiting requests of that kind and abandons the running one.
    bool dropRequests(RenderTaskType kind);
    // Removes the waiting requests of that kind; the running one goes on. Does not wait.
    virtual void cancelRequests(RenderTaskType kind) {
        renderThread_.cancelTask(static_cast<uint32_t>(kind));
    }
    // Stops the script runs of the running request if it is of that kind; does not wait.
    void stopScripts(RenderTaskType kind) { stopScriptsOf(static_cast<uint32_t>(kind)); }

    // Stops the script runs of the running request, whatever its kind; does not wait. Any thread.
    void stopRunningScripts() { stopScriptsOf(Worker::WorkerThread::WaitAllId); }
    // Stops the script runs of the request of that kind for that frame while one renders. When the frame
    // waits for a script language that a run of another request holds, that run is stopped instead, and
    // true comes back. Does not wait. Any thread.
    bool stopFrameScripts(RenderTaskType kind, int32_t frame);

    // How long an edit frame's script runs may take before they are stopped, and how long they may go on
    // after a newer edit request or a waiting edit replaced the frame: the preview never waits for good,
    // and a frame that is soon replaced anyway keeps its picture when its scripts are quick.
    static constexpr std::chrono::milliseconds EditFrameLimit{2000};
    static constexpr std::chrono::milliseconds ReplacedFrameGrace{250};

    // Watches the edit frame that the calling thread renders while it lives: its script runs are stopped
    // once it took EditFrameLimit, or ReplacedFrameGrace after its start once it was replaced; a replaced
    // frame then also skips the objects it has not begun (see editFrameCancelled). One edit frame renders
    // at a time.
    class EditFrameWatch {
    public:
        explicit EditFrameWatch(RenderWorkerBase& worker);
        ~EditFrameWatch();
        EditFrameWatch(const EditFrameWatch&) = delete;
        EditFrameWatch& operator=(const EditFrameWatch&) = delete;

        // Whether the frame was replaced while it rendered.
        bool replaced() const;
        // Whether the frame was cut short: a script run stopped or an object skipped.
        bool cutShort() const;

    private:
        RenderWorkerBase& worker_;
    };
    // The edit frame rendering now gives way (see EditFrameWatch); nothing when none does. Any thread.
    void replaceEditFrame();
    // Whether the edit frame rendering now was replaced and its grace has passed: the objects it has not
    // begun are left out, so that what waits for it goes on at once. Any thread of the frame.
    bool editFrameCancelled();

    // The thread that draws the objects of the request the calling thread renders.
    virtual Worker::WorkerThread& objectThread() = 0;

    // Ends the render threads and their object threads; the queues are dropped and the running
    // requests' script runs stopped. At shutdown, before the services they use go. False, with nothing
    // ended, when a request never ends: the threads and what they use must then stay as they are.
    virtual bool stopThreads() {
        if (!stopRendering())
            return false;
        objectThread().stop();
        return true;
    }

    // The render threads given up on whose request still runs.
    size_t stuckThreads();

protected:
    // A render thread besides renderThread_ that renders whole requests handed on to it, and its
    // object thread.
    struct Lane {
        Worker::WorkerThread* render = nullptr;
        Worker::WorkerThread* objects = nullptr;
    };
    // Those lanes; waits, cancels and script stops cover them after renderThread_.
    virtual std::vector<Lane> extraLanes() { return {}; }

    // Drops every request, stops the running ones' script runs and ends the render thread; the derived
    // worker calls it first when it goes. False, with the thread left running, when it was given up on.
    bool stopRendering();
    // Whether that render thread was given up on and still runs the request it was given up on.
    bool stuckOn(Worker::WorkerThread& thread);
    // The lane of that render thread was given up on: what it renders is owed to nobody any more.
    virtual void laneGivenUp(Worker::WorkerThread&) {}

    // Notes, while it lives, which request's frame the calling render thread renders, for
    // stopFrameScripts.
    class FrameMark {
    public:
        FrameMark(RenderWorkerBase& worker, RenderTaskType kind, int32_t frame);
        ~FrameMark();
        FrameMark(const FrameMark&) = delete;
        FrameMark& operator=(const FrameMark&) = delete;

    private:
        RenderWorkerBase& worker_;
    };

    // Runs the requests one at a time; the derived worker stops it first when it goes.
    Worker::WorkerThread renderThread_;

private:
    static constexpr uint32_t NoRequest = 0;

    // Waits as waitRequests does; the script runs of a running request of kind `dropped` stop at once
    // (NoRequest: none, WaitAllId: any).
    bool waitStopping(uint32_t dropped);
    // One step of that wait: until the thread has run what was queued on it, stopping script runs as
    // waitStopping says.
    bool waitMarked(Worker::WorkerThread& thread, uint32_t dropped,
                    std::chrono::steady_clock::time_point started, bool userWaits);
    // The thread's running request outlasted a user's patience: nothing waits for it any more. False,
    // with nothing given up, when the thread runs no request.
    bool giveUp(Worker::WorkerThread& thread);
    // Stops the script runs of the running request of that kind on the render and object threads. True
    // when a run was stopped.
    bool stopScriptsOf(uint32_t kind);
    // The edit frame's alarm: its script runs are stopped, and once replaced it is cancelled.
    void stopEditFrame();
    // Whether the render thread renders that request's frame now.
    bool renders(std::thread::id render, RenderTaskType kind, int32_t frame) const;

    // The edit frame rendering now, if any.
    struct EditFrame {
        System::Alarm::Clock::time_point started;
        std::unique_ptr<System::Alarm> alarm;
        bool replaced = false;
        bool cancelled = false; // replaced and past its grace: objects not begun are skipped
        bool cutShort = false;  // a script run stopped or an object skipped
    };

    std::mutex givenUpMutex_;
    std::unordered_map<Worker::WorkerThread*, uint64_t> givenUp_; // the request given up on, by thread
    mutable std::mutex editMutex_;
    std::unique_ptr<EditFrame> editFrame_; // guarded by editMutex_
    mutable std::mutex scenesMutex_;
    std::unordered_map<std::thread::id, std::unordered_set<int64_t>> scenes_; // guarded by scenesMutex_
    std::unordered_set<std::thread::id> inlineThreads_;                       // guarded by scenesMutex_
    mutable std::mutex marksMutex_;
    // The frame each render thread renders now; guarded by marksMutex_.
    std::unordered_map<std::thread::id, std::pair<RenderTaskType, int32_t>> marks_;
};

} // namespace Render
