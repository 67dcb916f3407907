#include "timeline/EditLock.h"

#include "core/BusyNote.h"
#include "core/Error.h"
#include "core/Provider.h"
#include "core/UiThread.h"
#include "timeline/EditTargets.h"

namespace Edit {

void EditLock::lock() {
    std::unique_lock guard(mutex);
    if (writing && writer == std::this_thread::get_id())
        throw System::Error::withNote("Edit::EditLock::lock", "edit update scope nested.");
    ++waitingWriters;
    if (writing || readers > 0) {
        // A render thread may send a command to the UI thread while it reads; marking the UI thread
        // as blocked turns that send into a post instead of a deadlock.
        System::BlockingWait blocked;
        const auto started = std::chrono::steady_clock::now();
        const auto patience = readersStuck ? StuckPatience : Patience;
        const auto free = [this] { return !writing && readers == 0; };
        std::chrono::milliseconds step{0};
        while (!writerGate.wait_for(guard, step, free)) {
            // Readers that keep moving on are waited for, however long their frames take.
            if (System::heldFor(started, patience))
                giveUp(guard);
            step = WaitStep;
            auto* listener = System::findService<EditWaitListener>();
            if (!listener)
                continue;
            guard.unlock();
            listener->editWaits(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started));
            guard.lock();
        }
    }
    --waitingWriters;
    writing = true;
    writer = std::this_thread::get_id();
}

void EditLock::giveUp(std::unique_lock<std::mutex>& guard) {
    --waitingWriters;
    readersStuck = readers > 0;
    guard.unlock();
    // The readers that queued behind this writer go on.
    readerGate.notify_all();
    throw System::Error::refusal("Edit::EditLock::lock", "edit refused: a frame being rendered does not end.",
                                 System::giveUpOnHeldWork().c_str());
}

void EditLock::unlock() {
    {
        std::lock_guard guard(mutex);
        writing = false;
        writer = {};
    }
    // A waiting writer goes first; readers recheck and keep waiting while one does.
    writerGate.notify_one();
    readerGate.notify_all();
}

void EditLock::lock_shared() {
    std::unique_lock guard(mutex);
    // The reader would wait for its own thread's writer.
    if (writing && writer == std::this_thread::get_id())
        throw System::Error::withNote("Edit::EditLock::lock_shared",
                                      "edit read scope inside an update scope.");
    readerGate.wait(guard, [this] { return !writing && waitingWriters == 0; });
    ++readers;
}

bool EditLock::try_lock_shared() {
    std::lock_guard guard(mutex);
    if (writing || waitingWriters > 0)
        return false;
    ++readers;
    return true;
}

bool EditLock::writerPending() const {
    std::lock_guard guard(mutex);
    return writing || waitingWriters > 0;
}

bool EditLock::heldByThisThread() const {
    std::lock_guard guard(mutex);
    return writing && writer == std::this_thread::get_id();
}

void EditLock::unlock_shared() {
    bool last = false;
    {
        std::lock_guard guard(mutex);
        last = --readers == 0;
        if (last)
            readersStuck = false;
    }
    if (last)
        writerGate.notify_one();
}

} // namespace Edit
