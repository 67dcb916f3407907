#include "core/WorkerThread.h"

#include "DataFolders.h"
#include "core/Log.h"
#include "core/SettingService.h"
#include "core/Sync.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Worker::WorkerThread;

namespace {

// The ids of the tasks in the order they ran; any thread.
class RunLog {
public:
    void add(std::uint32_t id) {
        std::lock_guard lock(m_mutex);
        m_ids.push_back(id);
    }
    std::vector<std::uint32_t> ids() const {
        std::lock_guard lock(m_mutex);
        return m_ids;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::uint32_t> m_ids;
};

// Occupies the worker until the gate opens, so that the queue behind it can be inspected.
void pushBlocker(WorkerThread& worker, Sync::Event& started, Sync::Event& gate) {
    worker.pushTask(100, [&] {
        started.set();
        gate.wait();
    });
    started.wait();
}

TEST(WorkerThread, RunsTasksInQueueOrderOnItsOwnThread) {
    WorkerThread worker("TestWorker");
    RunLog log;
    std::atomic<bool> onCallerThread{false};
    const std::thread::id caller = std::this_thread::get_id();
    for (std::uint32_t id = 1; id <= 50; ++id)
        worker.pushTask(id % 3, [&, id] {
            onCallerThread = onCallerThread || std::this_thread::get_id() == caller;
            log.add(id);
        });
    worker.waitAll();

    std::vector<std::uint32_t> expected;
    for (std::uint32_t id = 1; id <= 50; ++id)
        expected.push_back(id);
    EXPECT_EQ(log.ids(), expected);
    EXPECT_FALSE(onCallerThread);
}

TEST(WorkerThread, WaitAllReturnsAfterEveryEarlierTaskRanWhileOthersQueueOn) {
    WorkerThread worker("TestWorker");
    std::atomic<int> done{0};
    std::atomic<bool> stopProducing{false};
    for (int i = 0; i < 200; ++i)
        worker.pushTask(1, [&] { ++done; });
    // Another producer keeps queueing meanwhile; its tasks need not have run.
    std::thread producer([&] {
        while (!stopProducing)
            worker.pushTask(2, [] {});
    });
    worker.waitAll();
    EXPECT_GE(done.load(), 200);
    stopProducing = true;
    producer.join();
}

TEST(WorkerThread, BoundedQueueHoldsBoundTasksBehindTheRunningOne) {
    WorkerThread worker("TestWorker");
    worker.bound().setMax(2);
    Sync::Event started, gate;
    std::atomic<bool> blockerDone{false};
    RunLog log;
    worker.pushTask(100, [&] {
        started.set();
        gate.wait();
        blockerDone = true;
    });
    started.wait();
    worker.pushTask(1, [&] { log.add(1); });
    worker.pushTask(2, [&] { log.add(2); });

    // The queue is full: this producer gets a place only when the worker takes task 1, which it does
    // after the running task ended.
    bool blockerDoneWhenQueued = false;
    std::thread producer([&] {
        worker.pushTask(3, [&] { log.add(3); });
        blockerDoneWhenQueued = blockerDone;
    });
    gate.set();
    producer.join();
    worker.waitAll();

    EXPECT_TRUE(blockerDoneWhenQueued);
    EXPECT_EQ(log.ids(), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(WorkerThread, CancelRemovesEveryQueuedTaskWithTheIdAndFreesTheirPlaces) {
    WorkerThread worker("TestWorker");
    worker.bound().setMax(3);
    Sync::Event started, gate;
    RunLog log;
    pushBlocker(worker, started, gate);
    worker.pushTask(1, [&] { log.add(1); });
    worker.pushTask(2, [&] { log.add(2); });
    worker.pushTask(1, [&] { log.add(1); });

    // Two producers wait for places; only cancelling (the worker is still blocked) can let them in.
    std::thread first([&] { worker.pushTask(3, [&] { log.add(3); }); });
    std::thread second([&] { worker.pushTask(4, [&] { log.add(4); }); });
    worker.cancelTask(1);
    first.join();
    second.join();
    gate.set();
    worker.waitAll();

    // Task 2 kept its place at the front; the two producers' tasks follow in either order.
    std::vector<std::uint32_t> ids = log.ids();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], 2u);
    std::sort(ids.begin() + 1, ids.end());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 3, 4}));
}

// An interruption reaches only the task running now, and only when it has the id asked for.
TEST(WorkerThread, InterruptReachesTheRunningTaskOfThatIdWithTheWorkersThread) {
    const struct {
        std::optional<std::uint32_t> running; // none: the worker is idle
        std::uint32_t asked;
        bool reached;
    } rows[] = {
        {100, 100, true},
        {100, 2, false},
        {100, WorkerThread::WaitAllId, true},
        {std::nullopt, 100, false},
        {std::nullopt, WorkerThread::WaitAllId, false},
    };
    for (const auto& row : rows) {
        WorkerThread worker("TestWorker");
        Sync::Event started, gate;
        std::thread::id workerThread;
        worker.pushTask(1, [&] { workerThread = std::this_thread::get_id(); });
        worker.waitAll();
        if (row.running) {
            pushBlocker(worker, started, gate);
            // Queued behind the running task: not reached, whatever its id.
            worker.pushTask(row.asked, [] {});
        }
        std::optional<std::thread::id> reached;
        worker.interruptTask(row.asked, [&](std::thread::id thread) { reached = thread; });
        gate.set();
        worker.waitAll();
        EXPECT_EQ(reached, row.reached ? std::optional(workerThread) : std::nullopt) << row.asked;
        EXPECT_EQ(worker.threadId(), workerThread);
    }
}

TEST(WorkerThread, AThrowingTaskIsLoggedWithTheWorkerNameAndTheNextTaskRuns) {
    TestSupport::LogCapture log;
    WorkerThread worker("RenderVideoWorker");
    std::atomic<bool> nextRan{false};
    worker.pushTask(1, [] { throw std::runtime_error("decoder failed"); });
    worker.pushTask(2, [] { throw 42; });
    worker.pushTask(3, [&] { nextRan = true; });
    worker.waitAll();

    EXPECT_TRUE(nextRan);
    EXPECT_EQ(log.of(System::Log::Type::Error),
              (std::vector<std::string>{
                  "Worker::WorkerThread::processTask: [RenderVideoWorker] exception.\ndecoder failed",
                  "Worker::WorkerThread::processTask: [RenderVideoWorker] exception.\nunknown exception"}));
}

// Stop may come while the fresh thread is between its running test and its wait.
TEST(WorkerThread, StopRightAfterStartEndsTheThread) {
    for (int i = 0; i < 300; ++i) {
        WorkerThread worker("TestWorker");
        worker.stop();
    }
}

TEST(WorkerThread, TasksAfterStopAreDroppedAndWaitAllReturns) {
    WorkerThread worker("TestWorker");
    std::atomic<bool> ran{false};
    worker.stop();
    worker.pushTask(1, [&] { ran = true; });
    worker.waitAll();
    worker.stop();
    EXPECT_FALSE(ran);
}

// Closed, a worker runs what it holds and drops what comes, giving the places back, while a wait still
// covers the tasks queued before it.
TEST(WorkerThread, AClosedWorkerDropsNewTasksAndItsWaitsStillWait) {
    WorkerThread worker("TestWorker");
    worker.bound().setMax(2);
    Sync::Event started, gate;
    RunLog log;
    pushBlocker(worker, started, gate);
    worker.pushTask(1, [&] { log.add(1); });
    worker.close();
    EXPECT_FALSE(worker.tryPushTask(2, [&] { log.add(2); }));
    for (const std::uint32_t id : {3u, 4u, 5u})
        worker.pushTask(id, [&log, id] { log.add(id); });
    const std::shared_ptr<Sync::Event> mark = worker.markQueued();
    EXPECT_FALSE(mark->waitFor(std::chrono::milliseconds(0)));
    gate.set();
    mark->wait();
    EXPECT_EQ(log.ids(), std::vector<std::uint32_t>{1});
    worker.stop();
    EXPECT_EQ(log.ids(), std::vector<std::uint32_t>{1});
}

// Producers and waiters blocked on a full queue must not outlive the worker's stop.
TEST(WorkerThread, StopReleasesProducersAndWaitersBlockedOnAFullQueue) {
    WorkerThread worker("TestWorker");
    worker.bound().setMax(1);
    Sync::Event started, gate;
    std::atomic<bool> ran{false};
    pushBlocker(worker, started, gate);
    worker.pushTask(1, [&] { ran = true; });

    std::thread producer([&] { worker.pushTask(2, [&] { ran = true; }); });
    std::thread waiter([&] { worker.waitAll(); });
    std::thread stopper([&] { worker.stop(); });
    // Released by stop while the running task still holds the worker.
    producer.join();
    waiter.join();
    gate.set();
    stopper.join();
    EXPECT_FALSE(ran);
}

TEST(WorkerThread, WaitAllFromTheWorkersOwnThreadFails) {
    WorkerThread worker("TestWorker");
    std::atomic<bool> refused{false};
    worker.pushTask(1, [&] {
        try {
            worker.waitAll();
        } catch (const std::system_error&) {
            refused = true;
        }
    });
    worker.waitAll();
    EXPECT_TRUE(refused);
}

int niceOfCallingThread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(WorkerThread, PriorityComesFromTheWorkerThreadPriorityKey) {
    const int inherited = niceOfCallingThread();
    struct Case {
        const char* systemConf;
        int expectedNice;
        bool logged;
    } cases[] = {
        {"", inherited, false},
        {"[Config]\nWorkerThreadPriority=0\n", inherited, false},
        {"[Config]\nWorkerThreadPriority=slow\n", inherited, false},
        {"[Config]\nWorkerThreadPriority=-1\nMainThreadPriority=-2\n", 5, false},
        {"[Config]\nWorkerThreadPriority=-2\n", 10, false},
        {"[Config]\nWorkerThreadPriority=7\n", inherited, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemConf);
        TestSupport::DataFolders folders;
        folders.writeInstalled("system.conf", c.systemConf);
        Setting::SettingService settings;
        TestSupport::LogCapture log;
        int nice = -100;
        {
            WorkerThread worker("TestWorker");
            worker.pushTask(1, [&] { nice = niceOfCallingThread(); });
            worker.waitAll();
        }
        EXPECT_EQ(nice, c.expectedNice);
        std::vector<std::string> errors = log.of(System::Log::Type::Error);
        ASSERT_EQ(errors.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(
                errors[0].rfind(
                    "Exception: ::SetThreadPriority() failed in System::Process::SetThreadPriority()", 0),
                0u)
                << errors[0];
        }
    }
}

TEST(WorkerThread, WithoutSettingsTheThreadKeepsItsPriority) {
    ASSERT_EQ(Setting::SettingService::instance(), nullptr);
    const int inherited = niceOfCallingThread();
    int nice = -100;
    WorkerThread worker("TestWorker");
    worker.pushTask(1, [&] { nice = niceOfCallingThread(); });
    worker.waitAll();
    EXPECT_EQ(nice, inherited);
}

} // namespace
