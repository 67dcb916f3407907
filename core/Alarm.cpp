/*
 * Runs timed actions on one shared thread. Alarm objects hold only an id; the table behind them
 * keeps due time, period and action under a mutex. The thread repeatedly picks the earliest entry,
 * sleeps until it is due or the table changes, and runs its action with the mutex released.
 */
#include "core/Alarm.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace System {

namespace {

// The alarm thread and its table. The thread ends when the process does; mutex guards everything below it.
class Alarms {
public:
    static Alarms& instance() {
        // Built inside the first Alarm's constructor, so even an alarm with static lifetime is
        // destroyed before this table.
        static Alarms alarms;
        return alarms;
    }

    ~Alarms() {
        {
            // The lock ends before the join, because the thread needs the mutex to see the flag
            // and leave.
            std::lock_guard lock(mutex);
            ending = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

    uint64_t add(Alarm::Clock::time_point due, std::chrono::milliseconds period,
                 std::function<void()> action) {
        std::lock_guard lock(mutex);
        // A thread started here waits for the mutex in run(), so its first look already finds the
        // new entry.
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
        const uint64_t id = nextId++;
        entries.emplace(id, Entry{due, period, std::move(action)});
        changed.notify_all();
        return id;
    }

    void remove(uint64_t id) {
        std::unique_lock lock(mutex);
        // Erased first, so the thread cannot pick it again; the wait then releases the mutex and
        // lets a run in progress finish.
        entries.erase(id);
        finished.wait(lock, [&] { return running != id; });
    }

    void bringForward(uint64_t id, Alarm::Clock::time_point due) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(id);
        if (found == entries.end() || found->second.due <= due)
            return;
        found->second.due = due;
        // The thread may be sleeping until the old time and has to choose again.
        changed.notify_all();
    }

private:
    struct Entry {
        Alarm::Clock::time_point due;
        std::chrono::milliseconds period;
        std::function<void()> action;
    };

    Alarms() = default;

    void run() {
        std::unique_lock lock(mutex);
        while (!ending) {
            auto next = entries.end();
            // The strict comparison lets the lower id go first when two are due together.
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (next == entries.end() || it->second.due < next->second.due)
                    next = it;
            if (next == entries.end()) {
                changed.wait(lock);
                continue;
            }
            // A copy: the entry may go while the wait has the mutex released.
            const Alarm::Clock::time_point due = next->second.due;
            if (Alarm::Clock::now() < due) {
                changed.wait_until(lock, due);
                continue;
            }
            // Counted from now, so missed periods are not made up: due at 100 with a period of 50
            // but started at 230, it is next due at 280. Setting it before the action lets
            // bringForward() still shorten it meanwhile.
            next->second.due = Alarm::Clock::now() + next->second.period;
            // Set before the mutex is released, so that remove() knows to wait.
            running = next->first;
            // A copy: the entry may go while the action runs.
            const std::function<void()> action = next->second.action;
            lock.unlock();
            // Must not throw: nothing here catches, and an exception leaving the thread ends the
            // process.
            action();
            lock.lock();
            running = 0;
            finished.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::condition_variable finished;
    std::map<uint64_t, Entry> entries;
    // Starts at 1 because 0 in running means none.
    uint64_t nextId = 1;
    uint64_t running = 0; // the id whose action runs now, 0 for none
    bool ending = false;
    std::thread thread;
};

} // namespace

Alarm::Alarm(Clock::time_point due, std::chrono::milliseconds period, std::function<void()> action)
    : id_(Alarms::instance().add(due, period, std::move(action))) {
}

Alarm::~Alarm() {
    Alarms::instance().remove(id_);
}

void Alarm::bringForward(Clock::time_point due) {
    Alarms::instance().bringForward(id_, due);
}

} // namespace System
