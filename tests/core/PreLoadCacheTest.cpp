/*
 * Exercises a cache that threads share, where the first request for a key leaves a placeholder and
 * later requests wait on it instead of loading again. A loader returns nothing: it delivers by
 * calling store on the cache, which wakes the waiters. A key can also be reserved without a loader
 * and later be stored or abandoned. Stored entries are kept by recency within a size limit in
 * megabytes, and stop releases whoever still waits. The tests hold loaders at a gate to fix the
 * order in which threads meet.
 */
#include "core/PreLoadCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Key = System::MediaCacheKey;
using Cache = System::PreLoadCache<Key, std::string, System::MediaCacheKeyHash>;
using namespace std::chrono_literals;

// Keys with the same path but another index are separate entries.
Key key(std::u16string path, int32_t index = 0) {
    return {std::move(path), index};
}

// A cache with a loader per test that counts its runs and stores the key's path as text.
struct CacheTest : testing::Test {
    CacheTest() {
        cache.setQueueBound(16);
        cache.setCacheSize(1);
    }

    // Captures the key by value because the loader may run later on another thread. The path is
    // narrowed character by character, which suits the ASCII names used here.
    Cache::Loader loaderFor(const Key& k, uint64_t size = 10) {
        return [this, k, size] {
            ++loads;
            cache.store(k, std::make_shared<std::string>(k.path.begin(), k.path.end()), size);
        };
    }
    // The loader waits for the gate before it stores.
    Cache::Loader gatedLoaderFor(const Key& k) {
        // While the gate is shut the key stays a placeholder and loads does not move.
        return [this, k] {
            gate.wait();
            ++loads;
            cache.store(k, std::make_shared<std::string>("gated"), 10);
        };
    }
    // Polls for at least two seconds before failing. The condition runs once more after the loop,
    // so it has to hold when asked twice. The ASSERT leaves only this helper, not the calling
    // test.
    void waitUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 2000 && !condition(); ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(condition());
    }

    // Can be set once per test; after that each gated loader passes straight through.
    std::promise<void> opener;
    std::shared_future<void> gate = opener.get_future().share();
    std::atomic<int> loads{0};
    // Declared last and so destroyed first, while the gate and the counter that its loaders use
    // still exist.
    Cache cache;
};

TEST(PreLoadCacheHash, FnvOverLittleEndianUnits) {
    // No bytes leave the hash at its start value.
    EXPECT_EQ(System::fnv1a("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(System::fnv1a("a", 1), 0xaf63dc4c8601ec8cull);
    // Each UTF-16 unit is hashed low byte first: 'a' gives 61 00 and 3042 gives 42 30.
    const unsigned char pathBytes[] = {'a', 0, 0x42, 0x30};
    EXPECT_EQ(System::hashPath(u"a\u3042"), System::fnv1a(pathBytes, 4));
    // An index is widened to eight bytes with its sign, so -1 becomes eight FF bytes, whereas
    // hashInteger takes four.
    const unsigned char minusOne[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(System::hashIndex(-1), System::fnv1a(minusOne, 8));
    const unsigned char five[4] = {5, 0, 0, 0};
    EXPECT_EQ(System::hashInteger(5), System::fnv1a(five, 4));
    EXPECT_EQ(System::MediaCacheKeyHash{}(key(u"x", 3)), System::hashPath(u"x") ^ System::hashIndex(3));
}

TEST_F(CacheTest, TwoGettersShareOneLoad) {
    const Key k = key(u"a.png");
    auto first = std::async(std::launch::async, [&] { return cache.get(k, gatedLoaderFor(k)); });
    // The placeholder is visible before the load ends, which shows that the first getter has
    // claimed the key.
    waitUntil([&] { return cache.contains(k); });
    auto second = std::async(std::launch::async, [&] { return cache.get(k, gatedLoaderFor(k)); });
    // Gives the second getter time to start waiting. If it comes late it finds the stored entry,
    // and the checks hold as well.
    std::this_thread::sleep_for(20ms);
    opener.set_value();
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a);
    // Compares pointers: both getters receive the same buffer, not equal copies.
    EXPECT_EQ(a, b);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(cache.get(k, gatedLoaderFor(k)), a);
    EXPECT_EQ(loads, 1);
}

TEST_F(CacheTest, LoadsThatDeliverNothingLeaveNothingAndLoadAgain) {
    const std::vector<std::pair<const char*, std::function<void()>>> failures = {
        {"throws", [] { throw std::runtime_error("unreadable"); }},
        {"returns without a store", [] {}},
        {"stores nothing", [this] { cache.store(key(u"f"), nullptr, 10); }},
    };
    for (const auto& [name, failure] : failures) {
        SCOPED_TRACE(name);
        Cache fresh;
        fresh.setCacheSize(1);
        int runs = 0;
        const Cache::Loader loader = [&] {
            ++runs;
            failure();
        };
        // A loader's exception does not reach the caller of get, who sees an empty pointer as for
        // any load without a result.
        EXPECT_FALSE(fresh.get(key(u"f"), loader));
        EXPECT_FALSE(fresh.contains(key(u"f")));
        EXPECT_EQ(fresh.used(), 0u);
        // The failure is not remembered, so the second request runs the loader again.
        EXPECT_FALSE(fresh.get(key(u"f"), loader));
        EXPECT_EQ(runs, 2);
    }
}

TEST_F(CacheTest, StopReleasesEveryWaiter) {
    const Key running = key(u"running"), queued = key(u"queued"), reserved = key(u"reserved");
    // Three kinds of wait are set up: a load held at the gate, a request queued behind it, and a
    // reservation that no one will ever store.
    ASSERT_TRUE(cache.reserve(reserved));
    cache.preload(running, gatedLoaderFor(running));
    std::vector<std::future<Cache::BufferPtr>> waiters;
    waiters.push_back(std::async(std::launch::async, [&] { return cache.get(queued, [] {}); }));
    waiters.push_back(std::async(std::launch::async, [&] { return cache.get(reserved, {}); }));
    waiters.push_back(std::async(std::launch::async, [&] { return cache.get(reserved, {}); }));
    waitUntil([&] { return cache.contains(queued); });
    // Waiting on a reservation cannot be observed from outside, so the test only allows time for
    // it.
    std::this_thread::sleep_for(20ms);
    // Runs on its own thread because stop may have to wait for the running loader, which ends only
    // after the gate opens below.
    auto stopping = std::async(std::launch::async, [&] { cache.stop(); });
    std::this_thread::sleep_for(20ms);
    opener.set_value();
    stopping.get();
    for (auto& waiter : waiters)
        EXPECT_FALSE(waiter.get());
    EXPECT_FALSE(cache.contains(queued));
    EXPECT_FALSE(cache.contains(reserved));
}

// Threads in a ring, each making one key and waiting for the next one's: whatever order they come in,
// exactly one gives up the wait, the deepest, stores its key and so lets the others go. One thread alone
// waits for its own key.
TEST_F(CacheTest, InARingOfWaitsTheDeepestGivesUp) {
    // Entry i is the depth that thread i passes when it waits for the key of thread i + 1,
    // wrapping at the end. In {2, 5, 1} the thread with 5 gives up and stores, which frees thread
    // 0, whose store in turn frees thread 2.
    const std::vector<std::vector<size_t>> rings = {{0}, {1, 2}, {2, 1}, {2, 5, 1}};
    for (size_t r = 0; r < rings.size(); ++r) {
        const std::vector<size_t>& depths = rings[r];
        const size_t size = depths.size();
        SCOPED_TRACE(testing::PrintToString(depths));
        std::latch reserved{std::ptrdiff_t(size)};
        std::vector<std::future<std::optional<Cache::BufferPtr>>> makers;
        for (size_t i = 0; i < size; ++i) {
            makers.push_back(std::async(std::launch::async, [&, i] {
                // r * 10 + i keeps the keys of different rings apart, so entries made by an
                // earlier ring cannot satisfy a wait.
                const Key own = key(u"ring", int32_t(r * 10 + i)),
                          next = key(u"ring", int32_t(r * 10 + (i + 1) % size));
                // The reservation records its owner's thread, which lets the cache recognize a
                // circle of waits. EXPECT is used because ASSERT cannot return from a lambda that
                // has a result.
                EXPECT_TRUE(cache.reserve(own, std::this_thread::get_id()));
                // Without this barrier a thread could ask for its neighbour's key before it is
                // reserved, and no ring would form.
                reserved.arrive_and_wait();
                // No value means this thread gave up the wait; a value is the buffer the neighbour
                // stored.
                std::optional<Cache::BufferPtr> got = cache.awaitReserved(next, depths[i]);
                cache.store(own, std::make_shared<std::string>("made"), 1);
                return got;
            }));
        }
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (auto& maker : makers)
            if (maker.wait_until(deadline) != std::future_status::ready) {
                ADD_FAILURE() << "the ring still waits";
                // Frees the stuck threads. Futures from std::async block in their destructors, so
                // returning without this would hang.
                cache.stop();
                return;
            }
        const size_t deepest = size_t(std::max_element(depths.begin(), depths.end()) - depths.begin());
        for (size_t i = 0; i < size; ++i) {
            const std::optional<Cache::BufferPtr> got = makers[i].get();
            EXPECT_EQ(!got, i == deepest) << i;
            if (got) {
                EXPECT_EQ(*got ? **got : "", "made");
            }
        }
    }
}

TEST_F(CacheTest, AfterStopEveryRequestReturnsAtOnce) {
    cache.stop();
    EXPECT_FALSE(cache.get(key(u"a"), loaderFor(key(u"a"))));
    cache.preload(key(u"b"), loaderFor(key(u"b")));
    // A refused reservation leaves the caller without ownership of the key.
    EXPECT_FALSE(cache.reserve(key(u"c")));
    EXPECT_FALSE(cache.contains(key(u"b")));
    EXPECT_EQ(loads, 0);
}

TEST_F(CacheTest, EntriesOverTheLimitStillReachTheirWaiters) {
    struct Case {
        const char* name;
        int32_t megabytes;
        uint64_t size;
    };
    // The second size is 1048577 bytes, one more than a limit of one megabyte.
    const Case cases[] = {{"limit 0", 0, 1}, {"entry over the limit", 1, (1u << 20) + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cache fresh;
        fresh.setCacheSize(c.megabytes);
        int runs = 0;
        fresh.store(key(u"older"), std::make_shared<std::string>("older"), 1);
        const Cache::Loader loader = [&] {
            ++runs;
            fresh.store(key(u"big"), std::make_shared<std::string>("big"), c.size);
        };
        // The waiter gets its buffer although the entry is evicted at once. Trimming also takes
        // "older", since removing that one byte does not bring the total under the limit.
        const auto got = fresh.get(key(u"big"), loader);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, "big");
        EXPECT_TRUE(fresh.keys().empty());
        EXPECT_EQ(fresh.used(), 0u);
        EXPECT_TRUE(fresh.get(key(u"big"), loader));
        // The entry was not kept, so the second get had to load it again.
        EXPECT_EQ(runs, 2);
    }
}

TEST_F(CacheTest, GetRefreshesRecencyAndPreloadKeepsIt) {
    for (const char16_t* name : {u"a", u"b", u"c"})
        cache.get(key(name), loaderFor(key(name)));
    // keys() lists the most recent entry first.
    EXPECT_EQ(cache.keys(), (std::vector<Key>{key(u"c"), key(u"b"), key(u"a")}));
    // The entry is present, so nothing is loaded and its place stays the same; the get below moves
    // it to the front.
    cache.preload(key(u"a"), loaderFor(key(u"a")));
    EXPECT_EQ(cache.keys(), (std::vector<Key>{key(u"c"), key(u"b"), key(u"a")}));
    cache.get(key(u"a"), loaderFor(key(u"a")));
    EXPECT_EQ(cache.keys(), (std::vector<Key>{key(u"a"), key(u"c"), key(u"b")}));
    EXPECT_EQ(loads, 3);
    // Preloads run in the order they were asked for.
    for (const char16_t* name : {u"x", u"y", u"z"})
        cache.preload(key(name), loaderFor(key(name)));
    cache.waitLoads();
    EXPECT_EQ(cache.keys()[0], key(u"z"));
    EXPECT_EQ(cache.keys()[2], key(u"x"));
}

TEST_F(CacheTest, StoringAgainReplacesAndLoweringTheLimitEvicts) {
    cache.store(key(u"a"), std::make_shared<std::string>("1"), 300000);
    cache.store(key(u"a"), std::make_shared<std::string>("2"), 400000);
    cache.store(key(u"b"), std::make_shared<std::string>("b"), 500000);
    // The second store of "a" replaces the size as well: 400000 + 500000, without the first
    // 300000.
    EXPECT_EQ(cache.used(), 900000u);
    EXPECT_EQ(*cache.peek(key(u"a")), "2");
    // peek made "a" the most recent, so "b" goes first.
    cache.setCacheSize(0);
    EXPECT_EQ(cache.used(), 0u);
    cache.setCacheSize(1);
    cache.store(key(u"a"), std::make_shared<std::string>("a"), 600000);
    cache.store(key(u"b"), std::make_shared<std::string>("b"), 448576);
    EXPECT_EQ(cache.used(), 1048576u); // equal to the limit: nothing evicted
    cache.store(key(u"c"), std::make_shared<std::string>("c"), 1);
    // One more byte makes 1048577, so the oldest entry "a" goes and 448577 bytes remain.
    EXPECT_EQ(cache.keys(), (std::vector<Key>{key(u"c"), key(u"b")}));
}

// A cache that keeps buffers in use passes over entries held outside it when it trims; the store itself
// holds the new entry, so one over the limit stays until a later store finds it unused.
TEST_F(CacheTest, BuffersInUseStayPastTheLimitWhenTheCacheKeepsThem) {
    Cache kept;
    // Chosen before anything is stored, so it governs each trim below.
    kept.keepBuffersInUse();
    kept.setCacheSize(1);
    const uint64_t big = (1u << 20) + 1;
    kept.store(key(u"alone"), std::make_shared<std::string>("alone"), big);
    EXPECT_EQ(kept.keys(), std::vector<Key>{key(u"alone")});
    kept.store(key(u"next"), std::make_shared<std::string>("next"), 10);
    EXPECT_EQ(kept.keys(), std::vector<Key>{key(u"next")}) << "no one held the older one";

    auto drawn = std::make_shared<std::string>("drawn");
    kept.store(key(u"drawn"), drawn, big);
    kept.store(key(u"later"), std::make_shared<std::string>("later"), 10);
    // "next" was evicted first, but the total still exceeded the limit; "drawn" is held by the
    // test and stays.
    EXPECT_EQ(kept.keys(), (std::vector<Key>{key(u"later"), key(u"drawn")}));
    EXPECT_EQ(kept.used(), big + 10);
    drawn.reset();
    kept.store(key(u"last"), std::make_shared<std::string>("last"), 10);
    // Once released, "drawn" is the oldest unused entry. Removing it leaves 20 bytes, so "later"
    // can stay.
    EXPECT_EQ(kept.keys(), (std::vector<Key>{key(u"last"), key(u"later")}));
    EXPECT_EQ(kept.used(), 20u);
    // Lowering the limit passes over what is held too.
    const auto held = kept.peek(key(u"later"));
    kept.setCacheSize(0);
    EXPECT_EQ(kept.keys(), std::vector<Key>{key(u"later")});
}

TEST_F(CacheTest, EmptyLoaderMissLeavesNoPlaceholder) {
    const Key scene = key(u"*1", 5);
    // Nobody would ever fill a placeholder here, so a miss without a loader returns at once.
    EXPECT_FALSE(cache.get(scene, {}));
    EXPECT_FALSE(cache.contains(scene));
    // A reservation is waited for until its store, or released by abandon.
    ASSERT_TRUE(cache.reserve(scene));
    // A key has one reservation at a time; the second caller is told that the work is already
    // taken.
    EXPECT_FALSE(cache.reserve(scene));
    auto waiter = std::async(std::launch::async, [&] { return cache.get(scene, {}); });
    std::this_thread::sleep_for(20ms);
    cache.store(scene, std::make_shared<std::string>("frame"), 1);
    ASSERT_TRUE(waiter.get());
    const Key failed = key(u"*1", 6);
    ASSERT_TRUE(cache.reserve(failed));
    auto failedWaiter = std::async(std::launch::async, [&] { return cache.get(failed, {}); });
    std::this_thread::sleep_for(20ms);
    cache.abandon(failed);
    EXPECT_FALSE(failedWaiter.get());
    EXPECT_FALSE(cache.contains(failed));
    // After abandon the key is free and can be reserved anew.
    EXPECT_TRUE(cache.reserve(failed));
}

TEST_F(CacheTest, RemoveIfKeepsLoadingKeys) {
    cache.store(key(u"*2"), std::make_shared<std::string>("scene"), 10);
    cache.store(key(u"file.png"), std::make_shared<std::string>("file"), 10);
    ASSERT_TRUE(cache.reserve(key(u"*3")));
    {
        // The caller takes the mutex around removeIf, and the scope releases it before the checks
        // below.
        std::lock_guard lock(cache.mutex());
        cache.removeIf([](const Key& k) { return k.path.starts_with(u"*"); });
    }
    EXPECT_EQ(cache.keys(), std::vector<Key>{key(u"file.png")});
    EXPECT_EQ(cache.used(), 10u);
    // "*3" matches the predicate too, but it is only reserved: a waiter may depend on it.
    // contains() sees such a key, while keys() lists stored entries only.
    EXPECT_TRUE(cache.contains(key(u"*3")));
    cache.abandon(key(u"*3"));
}

TEST_F(CacheTest, TryPreloadGivesUpOnAFullQueue) {
    Cache bounded;
    bounded.setQueueBound(1);
    bounded.setCacheSize(1);
    bounded.preload(key(u"running"), [&] { gate.wait(); });
    // Fails while "running" still occupies the single queue place and succeeds once its loader has
    // started. waitUntil then asks again, so tryPreload must also accept a key that is already
    // queued.
    waitUntil([&] { return bounded.tryPreload(key(u"queued"), [] {}); });
    EXPECT_FALSE(bounded.tryPreload(key(u"refused"), [] {}));
    // A refusal leaves no placeholder, which nobody would fill.
    EXPECT_FALSE(bounded.contains(key(u"refused")));
    opener.set_value();
    // The loaders refer to objects of this test, so they have to finish before it ends.
    bounded.waitLoads();
}

} // namespace
