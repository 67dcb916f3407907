#include "core/Alarm.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = System::Alarm::Clock;

// Counts the action's runs; the first run's time is kept.
struct Runs {
    std::atomic<int> count{0};
    std::atomic<Clock::rep> first{0};

    std::function<void()> action() {
        return [this] {
            if (count++ == 0)
                first = Clock::now().time_since_epoch().count();
        };
    }
    Clock::time_point firstRun() const { return Clock::time_point(Clock::duration(first.load())); }
};

bool waitFor(const std::function<bool()>& done, Clock::duration bound = 10s) {
    const auto end = Clock::now() + bound;
    while (!done() && Clock::now() < end)
        std::this_thread::sleep_for(1ms);
    return done();
}

TEST(Alarm, RunsOnceDueThenEveryPeriodAndNeverAfterItGoes) {
    Runs runs;
    const auto made = Clock::now();
    {
        System::Alarm alarm(made + 100ms, 20ms, runs.action());
        ASSERT_TRUE(waitFor([&] { return runs.count >= 3; }));
        EXPECT_GE(runs.firstRun() - made, 100ms);
    }
    const int ended = runs.count;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(runs.count, ended);
}

TEST(Alarm, BroughtForwardItRunsAtTheEarlierTimeAndALaterOneChangesNothing) {
    const struct {
        const char* name;
        std::chrono::milliseconds due;
        std::chrono::milliseconds moved;
        bool early;
    } rows[] = {
        {"earlier", 60s, 50ms, true},
        {"later", 60s, 120s, false},
    };
    for (const auto& row : rows) {
        Runs runs;
        System::Alarm alarm(Clock::now() + row.due, 10ms, runs.action());
        alarm.bringForward(Clock::now() + row.moved);
        // A run that should not come is waited for well past the earlier time only.
        EXPECT_EQ(waitFor([&] { return runs.count > 0; },
                          row.early ? Clock::duration(10s) : Clock::duration(300ms)),
                  row.early)
            << row.name;
    }
}

// An alarm that goes while its action runs waits for that run, so the action's data may go with it.
TEST(Alarm, GoingWhileItsActionRunsWaitsForTheRun) {
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    auto alarm = std::make_unique<System::Alarm>(Clock::now(), 1000ms, [&] {
        inside = true;
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    ASSERT_TRUE(waitFor([&] { return inside.load(); }));
    alarm.reset();
    EXPECT_TRUE(finished);
}

// The alarms the thread waits for go one after the other, each while a next one is made: the thread
// wakes for the new one and runs it on time, never reading the entry that went.
TEST(Alarm, GoingWhileTheThreadWaitsForItLetsTheNextRun) {
    for (int round = 0; round < 5; ++round) {
        auto waited = std::make_unique<System::Alarm>(Clock::now() + 60s, 1000ms, [] {});
        std::this_thread::sleep_for(20ms);
        waited.reset();
        Runs runs;
        System::Alarm next(Clock::now() + 10ms, 1000ms, runs.action());
        EXPECT_TRUE(waitFor([&] { return runs.count >= 1; })) << round;
    }
}

// Alarms of different times run in their own order, whatever the order they were made in.
TEST(Alarm, ManyAlarmsRunInTheOrderOfTheirTimes) {
    std::mutex mutex;
    std::vector<int> order;
    const auto now = Clock::now();
    auto record = [&](int which) {
        return [&, which] {
            std::lock_guard lock(mutex);
            if (std::find(order.begin(), order.end(), which) == order.end())
                order.push_back(which);
        };
    };
    System::Alarm third(now + 150ms, 1000ms, record(3));
    System::Alarm first(now + 50ms, 1000ms, record(1));
    System::Alarm second(now + 100ms, 1000ms, record(2));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

} // namespace
