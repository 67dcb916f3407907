#pragma once

#include "core/Sync.h"
#include "core/WorkerThread.h"

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace System {

// 64-bit FNV-1a over bytes, continuing from `hash`.
uint64_t fnv1a(const void* data, size_t size, uint64_t hash = 0xcbf29ce484222325ull);
// The path's UTF-16 code units as little-endian bytes.
uint64_t hashPath(std::u16string_view path);
// The index sign-extended to 64 bits, as eight little-endian bytes.
uint64_t hashIndex(int32_t index);
// Four little-endian bytes.
uint64_t hashInteger(int32_t value);

// The key of the media caches: a path and a frame, block or 0.
struct MediaCacheKey {
    std::u16string path;
    int32_t index = 0;

    bool operator==(const MediaCacheKey&) const = default;
};

struct MediaCacheKeyHash {
    size_t operator()(const MediaCacheKey& key) const {
        return static_cast<size_t>(hashPath(key.path) ^ hashIndex(key.index));
    }
};

struct IntegerKeyHash {
    size_t operator()(int32_t key) const { return static_cast<size_t>(hashInteger(key)); }
};

// Buffers of one kind under a key, least recently used evicted past a size limit, missing ones loaded
// on a loader thread of its own; two requests for one key share one load.
// Any thread; mutex_ guards loading_, waiting_, recent_, index_, used_, limit_, stopped_, released_ and
// keepInUse_, and
// is never held while a loader runs, a caller waits for a load, or a load is queued.
template <typename Key, typename Buffer, typename Hash = std::hash<Key>> class PreLoadCache {
public:
    using BufferPtr = std::shared_ptr<Buffer>;
    // Runs on the loader thread; delivers its buffer through store, or nothing.
    using Loader = std::function<void()>;

    PreLoadCache() = default;
    ~PreLoadCache() { stop(); }
    PreLoadCache(const PreLoadCache&) = delete;
    PreLoadCache& operator=(const PreLoadCache&) = delete;

    // The loader's queue bound; right after construction.
    void setQueueBound(uint32_t bound) { loader_.bound().setMax(bound); }

    // The cached buffer, or waits for the key's load. With an empty loader a key that is neither cached
    // nor loading gives empty at once and leaves nothing behind. Empty after stop.
    BufferPtr get(const Key& key, Loader loader) {
        std::unique_lock lock(mutex_);
        if (stopped_ || released_)
            return {};
        if (auto found = index_.find(key); found != index_.end()) {
            recent_.splice(recent_.begin(), recent_, found->second);
            return found->second->buffer;
        }
        auto [task, isNew] = findOrAddTask(key, !loader);
        lock.unlock();
        if (!task)
            return {};
        if (isNew)
            queue(key, task, std::move(loader), false);
        task->done.wait();
        return task->buffer;
    }

    // The cached buffer, or empty; never waits for a load in progress.
    BufferPtr find(const Key& key) {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return {};
        const auto found = index_.find(key);
        if (found == index_.end())
            return {};
        recent_.splice(recent_.begin(), recent_, found->second);
        return found->second->buffer;
    }

    // Makes sure the key is cached or loading; never waits for the load. A cached key keeps its place.
    void preload(const Key& key, Loader loader) { startLoad(key, std::move(loader), false); }

    // As preload, but gives up (false) instead of waiting when the loader's queue is full.
    bool tryPreload(const Key& key, Loader loader) { return startLoad(key, std::move(loader), true); }

    // Marks the key loading for a buffer that another thread makes: true when the caller now owes a
    // store or an abandon of it; false when it is cached or loading already, or after stop. `maker`, the
    // thread that will store it, lets awaitReserved see waits that would never end.
    bool reserve(const Key& key, std::thread::id maker = {}) {
        std::lock_guard lock(mutex_);
        if (stopped_ || released_ || index_.count(key) != 0 || loading_.count(key) != 0)
            return false;
        auto task = std::make_shared<LoadTask>();
        task->maker = maker;
        loading_.emplace(key, std::move(task));
        return true;
    }

    // As get with an empty loader, but nothing (nullopt) instead of a wait that would never end: when the
    // key's maker is the calling thread, or waits here, maker after maker, for a key the caller makes. Of
    // the waits in such a ring the one of the greatest depth gives up, the caller's on a tie, so that the
    // ring is cut where the caller's measure says it closes.
    std::optional<BufferPtr> awaitReserved(const Key& key, size_t depth) {
        std::unique_lock lock(mutex_);
        if (stopped_ || released_)
            return BufferPtr{};
        if (auto found = index_.find(key); found != index_.end()) {
            recent_.splice(recent_.begin(), recent_, found->second);
            return found->second->buffer;
        }
        const auto loading = loading_.find(key);
        if (loading == loading_.end())
            return BufferPtr{};
        const TaskPtr task = loading->second;
        const std::thread::id self = std::this_thread::get_id();
        if (const std::optional<std::thread::id> yielding = ringBreaker(task, self, depth)) {
            if (*yielding == self)
                return std::nullopt;
            waiting_.at(*yielding).refused = true;
            woken_.notify_all();
        }
        waiting_[self] = {task, depth};
        woken_.wait(lock, [&] { return task->ended || waiting_.at(self).refused; });
        waiting_.erase(self);
        if (!task->ended)
            return std::nullopt;
        return task->buffer;
    }

    // Ends the key's load without a buffer: its waiters get empty, and the next request loads again.
    void abandon(const Key& key) {
        std::lock_guard lock(mutex_);
        auto found = loading_.find(key);
        if (found == loading_.end())
            return;
        end(*found->second);
        loading_.erase(found);
    }

    // Caches a buffer and wakes the key's waiters. An empty buffer does nothing, and so does any while
    // released.
    void store(const Key& key, BufferPtr buffer, uint64_t size) {
        if (!buffer)
            return;
        std::lock_guard lock(mutex_);
        if (released_)
            return;
        put(key, buffer, size);
        auto found = loading_.find(key);
        if (found == loading_.end())
            return;
        found->second->buffer = std::move(buffer);
        end(*found->second);
        loading_.erase(found);
    }

    // The cached buffer, made the most recently used; never loads or waits.
    BufferPtr peek(const Key& key) {
        std::lock_guard lock(mutex_);
        auto found = index_.find(key);
        if (found == index_.end())
            return {};
        recent_.splice(recent_.begin(), recent_, found->second);
        return found->second->buffer;
    }

    // Cached or loading.
    bool contains(const Key& key) {
        std::lock_guard lock(mutex_);
        return index_.count(key) != 0 || loading_.count(key) != 0;
    }

    // Removes the cached entries the predicate selects; loading keys stay. The caller holds mutex().
    void removeIf(const std::function<bool(const Key&)>& selected) {
        for (auto it = index_.begin(); it != index_.end();) {
            if (!selected(it->first)) {
                ++it;
                continue;
            }
            used_ -= it->second->size;
            recent_.erase(it->second);
            it = index_.erase(it);
        }
    }

    // Megabytes; evicts at once down to the new limit.
    void setCacheSize(int32_t megabytes) {
        std::lock_guard lock(mutex_);
        limit_ = static_cast<uint64_t>(static_cast<int64_t>(megabytes)) << 20;
        trim();
    }

    // In the unit of the stored sizes (a count, when each entry counts 1); evicts at once.
    void setLimit(uint64_t limit) {
        std::lock_guard lock(mutex_);
        limit_ = limit;
        trim();
    }

    // From now on an entry whose buffer is held outside the cache is passed over when the cache trims:
    // evicting it would free nothing, and one larger than the limit stays until a later trim finds it
    // unused. Right after construction.
    void keepBuffersInUse() {
        std::lock_guard lock(mutex_);
        keepInUse_ = true;
    }

    // Evicts the least recently used entries while used exceeds the limit. The caller holds mutex().
    void trim() {
        for (auto it = recent_.end(); used_ > limit_ && it != recent_.begin();) {
            --it;
            if (keepInUse_ && it->buffer.use_count() > 1)
                continue;
            used_ -= it->size;
            index_.erase(it->key);
            it = recent_.erase(it);
        }
    }

    // Runs every queued load, then drops every cached entry and ends a release. No other thread may use
    // the cache meanwhile.
    void clear() {
        loader_.waitAll();
        std::lock_guard lock(mutex_);
        index_.clear();
        recent_.clear();
        used_ = 0;
        released_ = false;
    }

    // Ends every load in progress without a buffer, so that its waiters go on, and takes no load or buffer
    // until clear; the loader thread is not waited for. For loads given up on that may never end.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        for (auto& [key, task] : loading_)
            end(*task);
        loading_.clear();
    }

    // Ends the loader thread after its running load, drops the queued ones and releases every waiter.
    void stop() {
        loader_.stop();
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (auto& [key, task] : loading_)
            end(*task);
        loading_.clear();
    }

    // Runs every load queued before the call (a scene switch drains the waveform loader so).
    void waitLoads() { loader_.waitAll(); }

    std::mutex& mutex() { return mutex_; }
    bool stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    uint64_t used() {
        std::lock_guard lock(mutex_);
        return used_;
    }
    uint64_t limit() {
        std::lock_guard lock(mutex_);
        return limit_;
    }
    // The cached keys, most recently used first.
    std::vector<Key> keys() {
        std::lock_guard lock(mutex_);
        std::vector<Key> result;
        for (const Entry& entry : recent_)
            result.push_back(entry.key);
        return result;
    }

private:
    struct LoadTask {
        Sync::Event done;      // set once, when the load ends with or without a buffer
        BufferPtr buffer;      // written under mutex_ before done is set
        std::thread::id maker; // the thread that stores a reserved key; none for the loader's
        bool ended = false;    // under mutex_: done is set
    };
    // A thread in awaitReserved.
    struct Waiter {
        std::shared_ptr<LoadTask> task;
        size_t depth = 0;
        bool refused = false; // it gives up to cut a ring of waits
    };
    struct Entry {
        uint64_t size = 0;
        BufferPtr buffer;
        Key key;
    };
    using TaskPtr = std::shared_ptr<LoadTask>;

    // Under mutex_: the key's loading task and whether it was added now; none when the key is not
    // loading and `onlyExisting`.
    std::pair<TaskPtr, bool> findOrAddTask(const Key& key, bool onlyExisting) {
        if (auto found = loading_.find(key); found != loading_.end())
            return {found->second, false};
        if (onlyExisting)
            return {nullptr, false};
        TaskPtr task = std::make_shared<LoadTask>();
        loading_.emplace(key, task);
        return {task, true};
    }

    bool startLoad(const Key& key, Loader loader, bool giveUpWhenFull) {
        TaskPtr task = std::make_shared<LoadTask>();
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || released_ || index_.count(key) != 0 || loading_.count(key) != 0)
                return true;
            loading_.emplace(key, task);
        }
        return queue(key, task, std::move(loader), giveUpWhenFull);
    }

    // Queues the load of the key's task, without mutex_. When it gives up, the task ends empty.
    bool queue(const Key& key, const TaskPtr& task, Loader loader, bool giveUpWhenFull) {
        auto run = [this, key, task, loader = std::move(loader)] { runLoad(key, task, loader); };
        if (!giveUpWhenFull) {
            loader_.pushTask(0, std::move(run));
            return true;
        }
        if (loader_.tryPushTask(0, std::move(run)))
            return true;
        finish(key, task);
        return false;
    }

    // Ends the task without a buffer unless a store ended it already; a newer task of the key stays.
    void finish(const Key& key, const TaskPtr& task) {
        std::lock_guard lock(mutex_);
        auto found = loading_.find(key);
        if (found == loading_.end() || found->second != task)
            return;
        end(*task);
        loading_.erase(found);
    }

    // Under mutex_.
    void end(LoadTask& task) {
        task.ended = true;
        task.done.set();
        woken_.notify_all();
    }

    // Under mutex_: when `thread` waiting for the task at that depth would close a ring of waits, the
    // thread that gives up to cut it. The walk follows the task's maker, the task that maker waits for and
    // so on; each thread waits for one task at most, so it is a path.
    std::optional<std::thread::id> ringBreaker(TaskPtr task, std::thread::id thread, size_t depth) const {
        std::thread::id deepest = thread;
        for (size_t steps = 0; task && !task->ended && steps <= waiting_.size(); ++steps) {
            if (task->maker == thread)
                return deepest;
            const auto next = waiting_.find(task->maker);
            if (next == waiting_.end() || next->second.refused)
                return std::nullopt;
            if (next->second.depth > depth) {
                depth = next->second.depth;
                deepest = next->first;
            }
            task = next->second.task;
        }
        return std::nullopt;
    }

    // On the loader thread. A load that delivered nothing, threw, or was empty releases its waiters.
    void runLoad(const Key& key, const TaskPtr& task, const Loader& loader) {
        struct Release {
            PreLoadCache& cache;
            const Key& key;
            const TaskPtr& task;
            ~Release() { cache.finish(key, task); }
        } release{*this, key, task};
        if (!loader)
            return;
        try {
            loader();
        } catch (const std::exception&) {
            // Missing media: the waiters get nothing and the next request loads again.
        }
    }

    // Under mutex_.
    void put(const Key& key, const BufferPtr& buffer, uint64_t size) {
        if (auto found = index_.find(key); found != index_.end()) {
            used_ -= found->second->size;
            recent_.erase(found->second);
            index_.erase(found);
        }
        recent_.push_front({size, buffer, key});
        index_.emplace(key, recent_.begin());
        used_ += size;
        trim();
    }

    Worker::WorkerThread loader_{"PreLoadCache"};
    std::mutex mutex_;
    std::unordered_map<Key, TaskPtr, Hash> loading_;
    std::unordered_map<std::thread::id, Waiter> waiting_;
    std::condition_variable woken_; // with mutex_: a task ended or a waiter was refused
    std::list<Entry> recent_;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
    uint64_t limit_ = 0;
    uint64_t used_ = 0;
    bool stopped_ = false;
    bool released_ = false;
    bool keepInUse_ = false;
};

} // namespace System
