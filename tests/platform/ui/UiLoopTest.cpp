/*
 * Drives a UI loop from the test's own thread, which acts as the UI thread, while helper threads
 * post and send functions to it. A test usually queues its work or arms a timer first and then
 * calls run, which hands control back only after a quit or an exception; results are checked after
 * that. In the timer tests the callbacks themselves bring about the quit, so a signal that never
 * comes leaves the test hanging.
 */
#include "platform/ui/UiLoop.h"

#include "platform/ui/WaitableTimer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using Platform::Ui::UiLoop;
using Platform::Ui::WaitableTimer;

namespace {

class UiLoopTest : public testing::Test {
protected:
    // Everything posted before it runs first: the queue is first in, first out.
    void postQuit() {
        loop.post([this] { loop.quit(); });
    }

    UiLoop loop;
};

struct Record {
    int thread;
    int step;
    // Taken while the function runs, since only then does it tell which thread the loop used.
    bool onUiThread;
};

TEST_F(UiLoopTest, PostedFunctionsRunOnTheUiThreadInPostingOrder) {
    constexpr int kThreads = 4;
    constexpr int kSteps = 200;
    std::vector<Record> records; // UI thread only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int step = 0; step < kSteps; ++step)
                loop.post([&, t, step] { records.push_back({t, step, loop.isUiThread()}); });
        });
    // All 800 functions are queued before the loop runs, which works because post does not wait;
    // the quit posted next is therefore the last in the queue.
    for (auto& thread : threads)
        thread.join();
    postQuit();
    loop.run();

    ASSERT_EQ(records.size(), size_t{kThreads * kSteps});
    std::vector<int> next(kThreads, 0);
    for (const Record& record : records) {
        EXPECT_TRUE(record.onUiThread);
        // Order is checked per sender only: next[2] holds the step expected from thread 2 next,
        // however the four threads interleave.
        EXPECT_EQ(record.step, next[record.thread]++);
    }
}

TEST_F(UiLoopTest, SendWaitsUntilTheUiThreadRanTheFunction) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<Record> records;                            // UI thread only
    std::vector<std::vector<int>> sentSeen(kThreads);       // each sender's own
    std::vector<std::vector<int>> valueAfterSend(kThreads); // written on the UI thread, read after send
    for (auto& values : valueAfterSend)
        values.assign(kRounds, 0);
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Each round takes three steps, a post, a send and a post: round 2 gives 6, 7 and
                // 8, so a send that overtook an earlier post would break the count.
                loop.post([&, t, round] { records.push_back({t, 3 * round, loop.isUiThread()}); });
                bool ran = loop.send([&, t, round] {
                    records.push_back({t, 3 * round + 1, loop.isUiThread()});
                    valueAfterSend[t][round] = round + 1;
                });
                EXPECT_TRUE(ran);
                // Read without a lock: the value is round + 1 only if send came back after the
                // function ran; too early a return could find 0.
                sentSeen[t].push_back(valueAfterSend[t][round]);
                loop.post([&, t, round] { records.push_back({t, 3 * round + 2, loop.isUiThread()}); });
            }
            // The increment returns the new count, so just one thread sees 4, and by then every
            // sender has queued its last post ahead of the quit.
            if (++finished == kThreads)
                postQuit();
        });
    // The loop has to run before the joins here, as each sender blocks in send until its function
    // ran.
    loop.run();
    for (auto& thread : threads)
        thread.join();

    ASSERT_EQ(records.size(), size_t{kThreads * kRounds * 3});
    std::vector<int> next(kThreads, 0);
    for (const Record& record : records) {
        EXPECT_TRUE(record.onUiThread);
        EXPECT_EQ(record.step, next[record.thread]++);
    }
    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(sentSeen[t][round], round + 1);
}

TEST_F(UiLoopTest, SendOnTheUiThreadRunsAtOnce) {
    int value = 0;
    // No run follows, so the value can only come from send calling the function itself.
    EXPECT_TRUE(loop.send([&] { value = 7; }));
    EXPECT_EQ(value, 7);
}

// A thread that the UI thread waits for sends a command: waiting for each other would never end.
TEST_F(UiLoopTest, SendFromAThreadTheUiThreadWaitsForBecomesAPost) {
    auto ran = std::make_shared<bool>(false);
    bool sendResult = true;
    std::thread sender([&] { sendResult = loop.send([ran] { *ran = true; }); });
    {
        // While this object lives on the UI thread, a send from another thread is queued and
        // returns false; without it the sender would wait for a thread that sits in join.
        UiLoop::BlockingWait wait;
        sender.join();
    }
    EXPECT_FALSE(sendResult);
    EXPECT_FALSE(*ran);

    postQuit();
    loop.run();
    EXPECT_TRUE(*ran);
}

TEST_F(UiLoopTest, BlockingWaitOnAnotherThreadChangesNothing) {
    std::thread other([&] {
        UiLoop::BlockingWait wait;
        // The wait object belongs to a thread that is not the UI thread, so send still waits and
        // returns true; the quit it posts then ends the run below.
        EXPECT_TRUE(loop.send([&] { postQuit(); }));
    });
    loop.run();
    other.join();
}

// A quit signal may arrive while start-up still runs; the toolkit alone would forget it.
TEST_F(UiLoopTest, AQuitBeforeRunEndsTheNextRunAtOnce) {
    loop.quit(3);
    bool ranPosted = false;
    loop.post([&] { ranPosted = true; });
    EXPECT_EQ(loop.run(), 3);
    EXPECT_FALSE(ranPosted);
    // Only once: the next run goes on until its own quit.
    postQuit();
    EXPECT_EQ(loop.run(), 0);
    EXPECT_TRUE(ranPosted);
}

TEST_F(UiLoopTest, AnExceptionOfAPostedFunctionLeavesRun) {
    loop.post([] { throw std::runtime_error("broken command"); });
    // Ends the loop if the exception were swallowed, so the test fails at FAIL instead of hanging.
    postQuit();
    try {
        loop.run();
        FAIL() << "run returned normally";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "broken command");
    }
}

TEST_F(UiLoopTest, ASenderIsReleasedWhenItsFunctionThrows) {
    bool sendResult = false;
    std::thread sender([&] { sendResult = loop.send([] { throw std::runtime_error("sent and broken"); }); });
    // The exception comes out of run on the UI thread, while send returns true in the sender; a
    // sender left waiting would block the join.
    EXPECT_THROW(loop.run(), std::runtime_error);
    sender.join();
    EXPECT_TRUE(sendResult);
}

TEST_F(UiLoopTest, WaitableTimerSignalsEveryIntervalFromTheLoop) {
    using Clock = std::chrono::steady_clock;
    constexpr int kIntervalMs = 20;
    int error = -1;
    std::unique_ptr<WaitableTimer> timer = WaitableTimer::create(error);
    ASSERT_TRUE(timer);
    EXPECT_EQ(error, 0);

    std::vector<Clock::time_point> ticks;
    loop.registerWaitHandle(*timer, [&] {
        ticks.push_back(Clock::now());
        if (ticks.size() == 3)
            loop.quit();
    });
    // Taken before the timer is armed, so the lower bounds of 20 ms and 60 ms hold on a loaded
    // machine too; no upper bound is checked.
    Clock::time_point start = Clock::now();
    ASSERT_EQ(timer->setInterval(kIntervalMs), 0);
    loop.run();
    ASSERT_EQ(timer->clear(), 0);

    ASSERT_EQ(ticks.size(), 3u);
    auto sinceStart = [&](int i) { return ticks[i] - start; };
    EXPECT_GE(sinceStart(0), std::chrono::milliseconds(kIntervalMs));
    EXPECT_GE(sinceStart(2), std::chrono::milliseconds(3 * kIntervalMs));
}

TEST_F(UiLoopTest, WaitableTimerDestroyedInItsOwnCallbackIsNoLongerWatched) {
    int error = 0;
    std::unique_ptr<WaitableTimer> timer = WaitableTimer::create(error);
    ASSERT_TRUE(timer);
    int calls = 0;
    loop.registerWaitHandle(*timer, [&] {
        ++calls;
        // The callback destroys the timer that called it and still goes on to post the quit.
        timer.reset();
        postQuit();
    });
    ASSERT_EQ(timer->setInterval(1), 0);
    loop.run();
    EXPECT_EQ(calls, 1);
}

TEST_F(UiLoopTest, WaitableTimerRegisteredTwiceKeepsItsFirstCallback) {
    int error = 0;
    std::unique_ptr<WaitableTimer> timer = WaitableTimer::create(error);
    ASSERT_TRUE(timer);
    std::vector<int> calls;
    loop.registerWaitHandle(*timer, [&] {
        calls.push_back(1);
        loop.quit();
    });
    loop.registerWaitHandle(*timer, [&] {
        calls.push_back(2);
        loop.quit();
    });
    ASSERT_EQ(timer->setInterval(1), 0);
    loop.run();
    ASSERT_EQ(timer->clear(), 0);
    loop.unregisterWaitHandle(*timer);
    EXPECT_EQ(calls, std::vector<int>{1});
}

TEST(WaitableTimer, InvalidIntervalIsRefused) {
    int error = 0;
    std::unique_ptr<WaitableTimer> timer = WaitableTimer::create(error);
    ASSERT_TRUE(timer);
    EXPECT_NE(timer->setInterval(0), 0);
    EXPECT_EQ(timer->consume(), 0u);
}

// recordTick is a plain function without captures, so the loop and the ticks it needs sit in
// globals.
UiLoop* g_timerLoop = nullptr;
std::vector<unsigned> g_timerTicks;

void recordTick(unsigned id) {
    g_timerTicks.push_back(id);
    if (g_timerTicks.size() == 2)
        g_timerLoop->quit();
}

TEST_F(UiLoopTest, UiTimerKeepsItsIdWhenReArmed) {
    g_timerLoop = &loop;
    g_timerTicks.clear();
    unsigned id = loop.setTimer(0, 60000, recordTick);
    ASSERT_NE(id, 0u);
    // Re-armed with a short interval: if the old interval stayed, the loop would not end.
    EXPECT_EQ(loop.setTimer(id, 5, recordTick), id);
    loop.run();
    EXPECT_EQ(g_timerTicks, (std::vector<unsigned>{id, id}));
    EXPECT_TRUE(loop.killTimer(id));
    EXPECT_FALSE(loop.killTimer(id));
    unsigned other = loop.setTimer(0, 5, recordTick);
    EXPECT_NE(other, id);
    EXPECT_TRUE(loop.killTimer(other));
}

} // namespace
