#include "core/WorkerThread.h"

#include "core/EventService.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/UiThread.h"

#include <system_error>
#include <vector>

namespace Worker {

namespace {

// Sets its event when destroyed: after the marker task ran, and also when stop drops it or it is
// cancelled, so that a waitAll never waits for a task that will not run.
class WaitAllMarker {
public:
    explicit WaitAllMarker(std::shared_ptr<Sync::Event> done) : m_done(std::move(done)) {}
    ~WaitAllMarker() { m_done->set(); }
    WaitAllMarker(const WaitAllMarker&) = delete;
    WaitAllMarker& operator=(const WaitAllMarker&) = delete;

private:
    std::shared_ptr<Sync::Event> m_done;
};

void throwDeadlock(const char* place) {
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur), place);
}

} // namespace

WorkerThread::WorkerThread(std::string name) : m_name(std::move(name)) {
    // Started last, once every member it uses exists.
    m_thread = std::thread([this] { threadMain(); });
    m_threadId = m_thread.get_id();
}

WorkerThread::~WorkerThread() {
    stop();
}

void WorkerThread::pushTask(std::uint32_t id, Function task) {
    if (!m_running)
        return;
    if (!m_bound.acquire())
        return;
    enqueue(id, std::move(task), false);
}

bool WorkerThread::tryPushTask(std::uint32_t id, Function task) {
    if (!m_running || !m_bound.tryAcquire())
        return false;
    return enqueue(id, std::move(task), false);
}

bool WorkerThread::enqueue(std::uint32_t id, Function task, bool mark) {
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return false;
    if (m_closed && !mark) {
        m_bound.release();
        return false;
    }
    m_queue.push_back({id, std::move(task)});
    m_wake.set();
    return true;
}

WorkerThread::Task WorkerThread::popTask() {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return {};
    Task task = std::move(m_queue.front());
    m_queue.pop_front();
    m_runningId = task.id;
    // A wait's mark holds nothing up, however long the thread takes to pass it.
    m_runningSerial = task.id == WaitAllId ? 0 : ++m_started;
    m_bound.release();
    return task;
}

void WorkerThread::cancelTask(std::uint32_t id) {
    std::vector<Task> removed; // destroyed outside the lock
    std::lock_guard lock(m_mutex);
    std::deque<Task> kept;
    for (Task& task : m_queue)
        (task.id == id ? removed.emplace_back() : kept.emplace_back()) = std::move(task);
    m_queue.swap(kept);
    m_bound.release(static_cast<std::uint32_t>(removed.size()));
}

void WorkerThread::waitAll() {
    markQueued()->wait();
}

std::shared_ptr<Sync::Event> WorkerThread::markQueued() {
    if (std::this_thread::get_id() == m_threadId)
        throwDeadlock("Worker::WorkerThread::waitAll");
    auto done = std::make_shared<Sync::Event>();
    // A mark that is not queued sets its event as it goes.
    Function mark = [marker = std::make_shared<WaitAllMarker>(done)] {};
    if (m_running && m_bound.acquire())
        enqueue(WaitAllId, std::move(mark), true);
    return done;
}

void WorkerThread::interruptTask(std::uint32_t id, const std::function<void(std::thread::id)>& interrupt) {
    std::lock_guard lock(m_mutex);
    if (m_runningId && (id == WaitAllId || *m_runningId == id))
        interrupt(m_threadId);
}

std::uint64_t WorkerThread::runningTask() const {
    std::lock_guard lock(m_mutex);
    return m_runningSerial;
}

void WorkerThread::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

void WorkerThread::stop() {
    bool wasRunning;
    {
        // Under the mutex, like queueing: the thread tests running there before it resets the event.
        std::lock_guard lock(m_mutex);
        wasRunning = m_running.exchange(false);
        m_wake.set();
    }
    if (wasRunning)
        m_bound.close();
    if (!m_thread.joinable())
        return;
    if (std::this_thread::get_id() == m_thread.get_id())
        throwDeadlock("Worker::WorkerThread::stop");
    {
        System::BlockingWait blocking;
        m_thread.join();
    }
    std::deque<Task> dropped;
    std::lock_guard lock(m_mutex);
    dropped.swap(m_queue);
}

namespace {
thread_local bool onWorker = false;
}

bool WorkerThread::isWorkerThread() {
    return onWorker;
}

void WorkerThread::threadMain() {
    onWorker = true;
    System::Process::SetThreadPriority("WorkerThreadPriority");
    while (m_running) {
        {
            // Reset only under the mutex, only when empty and running: queueing and stop set the event under
            // the same mutex, so no wake-up is lost.
            std::unique_lock lock(m_mutex);
            if (m_queue.empty() && m_running) {
                m_wake.reset();
                lock.unlock();
                m_wake.wait();
            }
        }
        while (m_running && processTask()) {
        }
    }
}

bool WorkerThread::processTask() {
    m_busy = true;
    Task task = popTask();
    if (!task.function) {
        m_busy = false;
        return false;
    }
    try {
        task.function();
    } catch (...) {
        std::exception_ptr exception = std::current_exception();
        System::Log::error("Worker::WorkerThread::processTask", "[%s] exception.\n%s", m_name.c_str(),
                           Event::exceptionText(exception).c_str());
        if (Event::EventService* events = Event::EventService::instance())
            events->postEventCommand(Event::EventCommandType::WorkerException, exception);
    }
    {
        std::lock_guard lock(m_mutex);
        m_runningId.reset();
        m_runningSerial = 0;
    }
    m_busy = false;
    return true;
}

} // namespace Worker
