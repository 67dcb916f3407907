#include "core/WorkerThread.h"
#include "render/RenderWorkerBase.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A render worker with one lane besides its render thread, whose threads the test drives by hand.
class LaneWorker final : public Render::RenderWorkerBase {
public:
    LaneWorker() : RenderWorkerBase("RenderVideoWorker") {}
    ~LaneWorker() override {
        stopRendering();
        for (Worker::WorkerThread* thread : {&objects_, &laneRender_, &laneObjects_})
            thread->stop();
    }
    Worker::WorkerThread& objectThread() override { return objects_; }
    Worker::WorkerThread& laneRender() { return laneRender_; }

protected:
    std::vector<Lane> extraLanes() override { return {{&laneRender_, &laneObjects_}}; }

private:
    Worker::WorkerThread objects_{"RenderObjectWorkerVideo"};
    Worker::WorkerThread laneRender_{"RenderFrameWorkerVideo"};
    Worker::WorkerThread laneObjects_{"RenderObjectWorkerVideo"};
};

// On a starved core an idle lane may take seconds to pass the mark of a wait, long after the last mark of
// progress. It runs no request, so nothing holds the wait: it ends, true, once the lane gets there.
TEST(RenderWaitTest, ALaneSlowToPassAWaitsMarkIsNotTakenForAHeldFrame) {
    LaneWorker worker;
    const auto slowPass = Render::RenderWorkerBase::Patience + 1s;
    // Stands for the scheduler's delay: the lane passes a mark of another wait slowly.
    worker.laneRender().pushTask(Worker::WorkerThread::WaitAllId,
                                 [slowPass] { std::this_thread::sleep_for(slowPass); });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(worker.waitRequests());
    EXPECT_GE(std::chrono::steady_clock::now() - started, slowPass - 100ms) << "the wait ends on the lane";
    EXPECT_EQ(worker.stuckThreads(), 0u);
}

} // namespace
