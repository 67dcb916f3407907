#include "LuaRunFixture.h"
#include "core/WorkerThread.h"
#include "render/EditWaitStop.h"
#include "render/RenderWorkerBase.h"
#include "timeline/EditLock.h"

#include <chrono>
#include <functional>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {

using namespace LuaTestSupport;
using Render::RenderTaskType;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What the runs gave, in the order they ended. Any thread.
class Results {
public:
    void keep(std::string result) {
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(result));
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return results_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> results_; // guarded by mutex_
};

// A render worker whose requests run a script on the render thread, as movements do, or on the object
// thread, as effects do.
class ScriptWorker final : public Render::RenderWorkerBase {
public:
    enum class Thread { Render, Objects };

    explicit ScriptWorker(Results& results) : RenderWorkerBase("RenderVideoWorker"), results_(results) {}
    ~ScriptWorker() override {
        stopRendering();
        objects_.stop();
    }
    Worker::WorkerThread& objectThread() override { return objects_; }

    // The future is ready once the request begins on the render thread. With `lock` the request reads the
    // model under it, and an edit frame is watched, as the workers' frames are.
    std::future<void> request(RenderTaskType kind, Thread thread, std::function<std::string()> run,
                              Edit::EditLock* lock = nullptr) {
        auto started = std::make_shared<std::promise<void>>();
        std::future<void> begun = started->get_future();
        renderThread().pushTask(static_cast<uint32_t>(kind), [this, kind, thread, run, started, lock] {
            std::shared_lock<Edit::EditLock> reading;
            if (lock)
                reading = std::shared_lock(*lock);
            std::optional<EditFrameWatch> watch;
            if (kind == RenderTaskType::Edit)
                watch.emplace(*this);
            started->set_value();
            if (thread == Thread::Render) {
                results_.keep(run());
                return;
            }
            objects_.pushTask(0, [this, run] { results_.keep(run()); });
            objects_.waitAll();
        });
        return begun;
    }

private:
    Results& results_;
    Worker::WorkerThread objects_{"RenderObjectWorkerVideo"};
};

// Whether `wait` ends within a bound far above the watchdog's patience. When it does not, the worker's
// runs are stopped by hand so that the test fails instead of hanging.
bool endsWithin30s(ScriptWorker& worker, Plugin::ScriptService& scripts, const std::function<void()>& wait) {
    const std::thread::id render = worker.renderThread().threadId();
    const std::thread::id objects = worker.objectThread().threadId();
    auto waiting = std::async(std::launch::async, wait);
    if (waiting.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
        return true;
    while (waiting.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        scripts.stopScripts(render);
        scripts.stopScripts(objects);
    }
    return false;
}

// Runs `wait` on a worker, which waits as long as its work takes: only a drop stops the runs it waits on.
std::function<void()> fromWorker(std::function<void()> wait) {
    return [wait] {
        Worker::WorkerThread waiter("Waiter");
        waiter.pushTask(0, wait);
        waiter.waitAll();
    };
}

class RenderWatchdogTest : public LuaRunTest {
protected:
    std::function<std::string()> movementScript(std::string source) {
        return [this, source] { return movementValue(source); };
    }
    std::function<std::string()> effectScript(std::string source) {
        return [this, source] {
            const std::string error = effectError(scriptControl, source);
            return error.empty() ? std::string("done") : error;
        };
    }

    struct Row {
        const char* name;
        ScriptWorker::Thread thread;
        std::function<std::string()> run;
    };
    std::vector<Row> endlessRuns() {
        return {
            {"movement loop", ScriptWorker::Thread::Render, movementScript("while true do end")},
            {"movement pcall loop", ScriptWorker::Thread::Render,
             movementScript("while true do pcall(function() while true do end end) end")},
            {"effect loop", ScriptWorker::Thread::Objects, effectScript("while true do end")},
            {"effect pcall loop", ScriptWorker::Thread::Objects,
             effectScript("while true do pcall(function() while true do end end) end")},
        };
    }
};

INSTANTIATE_TEST_SUITE_P(Libraries, RenderWatchdogTest, testing::Values("lua", "luaJIT"));

// The user waits a second on each: two rows, one per thread and kind of loop.
TEST_P(RenderWatchdogTest, WaitingOnARequestStopsItsEndlessRunAndTheNextRequestRenders) {
    const std::vector<Row> rows = endlessRuns();
    for (const Row& row : {rows[1], rows[2]}) {
        Results results;
        ScriptWorker worker(results);
        worker.request(RenderTaskType::Edit, row.thread, row.run);
        ASSERT_TRUE(endsWithin30s(worker, service, [&] { worker.waitRequests(); })) << row.name;
        worker.request(RenderTaskType::Edit, row.thread, movementScript("return 5"));
        worker.waitRequests();
        EXPECT_THAT(results.all(), ElementsAre(HasSubstr("script stopped."), "5.000000")) << row.name;
    }
}

TEST_P(RenderWatchdogTest, DroppingPlaybackStopsItsEndlessRunAndTheNextRequestRenders) {
    for (const Row& row : endlessRuns()) {
        Results results;
        ScriptWorker worker(results);
        std::future<void> running = worker.request(RenderTaskType::Playback, row.thread, row.run);
        // A request still queued is removed and never runs.
        worker.request(RenderTaskType::Playback, row.thread, row.run);
        running.wait();
        ASSERT_TRUE(endsWithin30s(worker, service,
                                  fromWorker([&] { worker.dropRequests(RenderTaskType::Playback); })))
            << row.name;
        worker.request(RenderTaskType::Edit, row.thread, movementScript("return 5"));
        worker.waitRequests();
        EXPECT_THAT(results.all(), ElementsAre(HasSubstr("script stopped."), "5.000000")) << row.name;
    }
}

// An aborted export still takes its frames: every request runs, its script runs stopped.
TEST_P(RenderWatchdogTest, AbandonedExportRequestsRunWithTheirScriptRunsStopped) {
    for (const Row& row : endlessRuns()) {
        Results results;
        ScriptWorker worker(results);
        worker.request(RenderTaskType::Export, row.thread, row.run);
        worker.request(RenderTaskType::Export, row.thread, row.run);
        ASSERT_TRUE(endsWithin30s(worker, service,
                                  fromWorker([&] { worker.abandonRequests(RenderTaskType::Export); })))
            << row.name;
        EXPECT_THAT(results.all(), ElementsAre(HasSubstr("script stopped."), HasSubstr("script stopped.")))
            << row.name;
    }
}

// A worker waits as a step of its own work, an export's frame for one: a long run is not stopped.
TEST_P(RenderWatchdogTest, AWorkerWaitsOutARunLongerThanTheUsersPatience) {
    Results results;
    ScriptWorker worker(results);
    worker.request(RenderTaskType::Export, ScriptWorker::Thread::Render,
                   movementScript("local t = os.clock() while os.clock() - t < 1.5 do end return 1"));
    fromWorker([&] { worker.waitRequests(); })();
    EXPECT_THAT(results.all(), ElementsAre("1.000000"));
}

TEST_P(RenderWatchdogTest, AWorkerGoingAtExitStopsTheRunningRequestsEndlessRun) {
    for (const Row& row : endlessRuns()) {
        Results results;
        auto worker = std::make_unique<ScriptWorker>(results);
        std::future<void> running = worker->request(RenderTaskType::Export, row.thread, row.run);
        // Dropped at exit without running.
        worker->request(RenderTaskType::Edit, row.thread, movementScript("return 5"));
        running.wait();
        ASSERT_TRUE(endsWithin30s(*worker, service, fromWorker([&] { worker.reset(); }))) << row.name;
        EXPECT_THAT(results.all(), ElementsAre(HasSubstr("script stopped."))) << row.name;
    }
}

// A request queued while the worker goes, here by the running one as its run is stopped, never starts:
// the stop would wait for good on its endless run.
TEST_P(RenderWatchdogTest, AWorkerGoingAtExitStartsNoRequestQueuedWhileItWaits) {
    const Row row = endlessRuns()[0];
    Results results;
    auto worker = std::make_unique<ScriptWorker>(results);
    ScriptWorker* going = worker.get();
    const auto queuesAnother = [&row, going] {
        std::string result = row.run();
        going->request(RenderTaskType::Export, row.thread, row.run);
        return result;
    };
    std::future<void> running = worker->request(RenderTaskType::Export, row.thread, queuesAnother);
    running.wait();
    ASSERT_TRUE(endsWithin30s(*worker, service, fromWorker([&] { worker.reset(); })));
    EXPECT_THAT(results.all(), ElementsAre(HasSubstr("script stopped.")));
}

// An edit frame nobody waits for: only its own limit, a newer edit request or an edit that wants the lock
// ends its endless run. Each row says what ends it and how soon at the latest.
TEST_P(RenderWatchdogTest, AnEditFramesEndlessRunIsStoppedByItsLimitANewerRequestOrAWaitingEdit) {
    enum class Ending { Limit, NewerRequest, WaitingEdit };
    const struct {
        const char* name;
        Ending ending;
        std::chrono::milliseconds within;
    } rows[] = {
        {"its limit", Ending::Limit, Render::RenderWorkerBase::EditFrameLimit},
        {"a newer request", Ending::NewerRequest, Render::RenderWorkerBase::ReplacedFrameGrace},
        {"a waiting edit", Ending::WaitingEdit, Render::RenderWorkerBase::ReplacedFrameGrace},
    };
    const std::vector<Row> runs = endlessRuns();
    for (const auto& row : rows) {
        for (const Row& run : {runs[0], runs[3]}) {
            Results results;
            Edit::EditLock lock;
            ScriptWorker worker(results);
            Render::EditWaitStop stop({&worker});
            std::future<void> running = worker.request(RenderTaskType::Edit, run.thread, run.run, &lock);
            running.wait();
            const auto begun = std::chrono::steady_clock::now();
            if (row.ending == Ending::NewerRequest)
                worker.replaceEditFrame();
            if (row.ending == Ending::WaitingEdit) {
                lock.lock();
                lock.unlock();
            }
            ASSERT_TRUE(endsWithin30s(worker, service, fromWorker([&] { worker.waitRequests(); })))
                << row.name << ", " << run.name;
            // Generous: the stop comes a step after the time, and the sanitizers slow the run's end.
            EXPECT_LT(std::chrono::steady_clock::now() - begun, row.within + std::chrono::seconds(2))
                << row.name << ", " << run.name;
            EXPECT_THAT(results.all(), ElementsAre(HasSubstr("script stopped.")))
                << row.name << ", " << run.name;
        }
    }
}

// A replaced edit frame whose scripts are quick keeps its picture; so does a frame of another kind when an
// edit waits less than the user's patience.
TEST_P(RenderWatchdogTest, QuickRunsOfAReplacedFrameOrOfAnotherKindEndAsTheyWould) {
    const char* quick = "local t = os.clock() while os.clock() - t < 0.02 do end return 1";
    for (const RenderTaskType kind : {RenderTaskType::Edit, RenderTaskType::Export}) {
        Results results;
        Edit::EditLock lock;
        ScriptWorker worker(results);
        Render::EditWaitStop stop({&worker});
        std::future<void> running =
            worker.request(kind, ScriptWorker::Thread::Render, movementScript(quick), &lock);
        running.wait();
        worker.replaceEditFrame();
        lock.lock();
        lock.unlock();
        fromWorker([&] { worker.waitRequests(); })();
        EXPECT_THAT(results.all(), ElementsAre("1.000000")) << static_cast<int>(kind);
    }
}

// An export frame is stopped for a waiting edit only once the edit has waited the user's patience.
TEST_P(RenderWatchdogTest, AnEditWaitingOnAnExportFramesEndlessRunStopsItAfterThePatience) {
    const Row run = endlessRuns()[2];
    Results results;
    Edit::EditLock lock;
    ScriptWorker worker(results);
    Render::EditWaitStop stop({&worker});
    std::future<void> running = worker.request(RenderTaskType::Export, run.thread, run.run, &lock);
    running.wait();
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(endsWithin30s(worker, service, [&] {
        lock.lock();
        lock.unlock();
    }));
    const auto waited = std::chrono::steady_clock::now() - begun;
    EXPECT_GE(waited, Render::RenderWorkerBase::ScriptPatience);
    EXPECT_LT(waited, Render::RenderWorkerBase::ScriptPatience + std::chrono::seconds(3));
    worker.waitRequests();
    EXPECT_THAT(results.all(), ElementsAre(HasSubstr("script stopped.")));
}

} // namespace
