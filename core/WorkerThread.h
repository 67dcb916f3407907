#pragma once

#include "core/Sync.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Worker {

// One named thread that runs queued tasks one at a time, first in, first out. Any thread may queue, cancel
// or wait; m_mutex guards m_queue only and is never held while a task runs or a producer waits for a place.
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
    // Ends the thread after the running task and drops the queue; producers waiting for a place give up.
    // A second call does nothing.
    void stop();

    bool isBusy() const { return m_busy; }
    // Whether the calling thread is a worker: other threads, the UI thread among them, may wait for it.
    static bool isWorkerThread();
    const std::string& name() const { return m_name; }

private:
    struct Task {
        std::uint32_t id = 0;
        Function function;
    };

    void threadMain();
    bool processTask();
    Task popTask();
    // Appends a task for which a place was taken.
    void enqueue(std::uint32_t id, Function task);

    std::mutex m_mutex;
    Sync::Event m_wake;
    std::thread m_thread;
    std::deque<Task> m_queue;
    Sync::Semaphore m_bound;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_busy{false};
    const std::string m_name;
};

} // namespace Worker
