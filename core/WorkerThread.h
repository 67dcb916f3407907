#pragma once

#include "core/Sync.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Worker {

// One named thread that runs queued tasks one at a time, first in, first out. Any thread may queue, cancel
// or wait; m_mutex guards m_queue, m_closed, m_runningId and the task numbers and is never held while a task
// runs or a producer waits for a place.
class WorkerThread {
public:
    using Function = std::function<void()>;
    static constexpr std::uint32_t WaitAllId = 0xFFFFFFFF;

    explicit WorkerThread(std::string name);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // The bound of the queue: call right after construction; 0 leaves it unbounded.
    Sync::Semaphore& bound() { return m_bound; }

    // Queues a task; with a bound, first waits for a free place. Dropped once the worker has stopped.
    void pushTask(std::uint32_t id, Function task);
    // Queues a task only when the queue has a free place now; false, with nothing queued, otherwise.
    bool tryPushTask(std::uint32_t id, Function task);
    // Removes every queued task with this id; a running task is not affected.
    void cancelTask(std::uint32_t id);
    // Returns when every task queued before the call has run, or at once when the worker has stopped.
    // Not from the worker's own thread.
    void waitAll();
    // The event waitAll waits for, for callers that wait in steps. Not from the worker's own thread.
    std::shared_ptr<Sync::Event> markQueued();
    // Calls `interrupt` with the worker's thread id while a task with this id runs, any task for WaitAllId;
    // the worker starts no other task meanwhile, so it reaches that task only. Nothing when idle.
    // `interrupt` must be short and must not queue here.
    void interruptTask(std::uint32_t id, const std::function<void(std::thread::id)>& interrupt);
    // Ends the thread after the running task and drops the queue; producers waiting for a place give up.
    // A second call does nothing.
    void stop();
    // Takes no more tasks but the marks of waits; the queued and running ones go on. Before a stop, so that
    // no task starts between the last wait for the running ones and the stop.
    void close();

    // The serial number of the task running now, counted from 1 for each task started; 0 when idle or
    // passing a wait's mark.
    std::uint64_t runningTask() const;
    bool isBusy() const { return m_busy; }
    // Whether the calling thread is a worker: other threads, the UI thread among them, may wait for it.
    static bool isWorkerThread();
    const std::string& name() const { return m_name; }
    std::thread::id threadId() const { return m_threadId; }

private:
    struct Task {
        std::uint32_t id = 0;
        Function function;
    };

    void threadMain();
    bool processTask();
    Task popTask();
    // Appends a task for which a place was taken; once closed only a mark, false and the place given back
    // otherwise.
    bool enqueue(std::uint32_t id, Function task, bool mark);

    mutable std::mutex m_mutex;
    Sync::Event m_wake;
    std::thread m_thread;
    std::thread::id m_threadId;
    std::optional<std::uint32_t> m_runningId;
    std::uint64_t m_started = 0;       // tasks started so far
    std::uint64_t m_runningSerial = 0; // the running task's number, 0 when idle
    std::deque<Task> m_queue;
    bool m_closed = false;
    Sync::Semaphore m_bound;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_busy{false};
    const std::string m_name;
};

} // namespace Worker
