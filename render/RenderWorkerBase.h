#pragma once

#include "core/WorkerThread.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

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

// What the video and audio render workers share: the render thread and the scenes in progress, the
// recursion guard of the render sections. The set belongs to the render thread (the requests and the
// sections they run, nested ones included); it has no lock.
class RenderWorkerBase {
public:
    class RenderSection;

    explicit RenderWorkerBase(std::string threadName) : renderThread_(std::move(threadName)) {}
    virtual ~RenderWorkerBase() = default;
    RenderWorkerBase(const RenderWorkerBase&) = delete;
    RenderWorkerBase& operator=(const RenderWorkerBase&) = delete;

    // Empties the set of scenes in progress; at the start of every request.
    void beginRendering() { scenes_.clear(); }
    // False when the key is already in progress: a scene that shows itself.
    bool enterScene(int32_t key) { return scenes_.insert(key).second; }
    void leaveScene(int32_t key) { scenes_.erase(key); }
    size_t scenesInProgress() const { return scenes_.size(); }

    // Returns when every request queued before the call has run; at once once the worker has stopped.
    // Not from the render thread.
    void waitRequests() { renderThread_.waitAll(); }

protected:
    // Runs the requests one at a time; the derived worker stops it first when it goes.
    Worker::WorkerThread renderThread_;

private:
    std::unordered_set<int32_t> scenes_;
};

} // namespace Render
