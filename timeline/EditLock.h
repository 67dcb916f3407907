#pragma once

#include "core/BusyNote.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Edit {

// The edit-model lock: one writer (the UI thread) or any number of readers (the render threads).
// Writers are preferred: once a writer waits, new readers wait behind it, so a steady stream of
// render reads cannot starve the UI thread's edits. Not re-entrant: a second exclusive lock on the
// holding thread fails instead of waiting forever, and so does a shared lock on the thread that holds it
// exclusively. A writer waits as long as the readers' work moves on (System::markProgress), but never for
// good: a reader stuck outside every reach (a plug-in's frame that never returns) keeps the lock, and the
// writer gives up with a refusal naming what holds it and what to do. Any thread; its own mutex guards the
// counters.
class EditLock {
public:
    // How often a waiting writer tells the EditWaitListener that it still waits.
    static constexpr std::chrono::milliseconds WaitStep{50};
    // How long a writer waits for readers whose work does not move on; the listener stops their scripts
    // and cuts short a preview frame well before.
    static constexpr std::chrono::milliseconds Patience = System::HeldLimit;
    // How long while readers that outlasted a writer's patience have not all left since: they are stuck.
    static constexpr std::chrono::milliseconds StuckPatience{200};

    EditLock() = default;
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;

    // While readers hold the lock, asks them through the EditWaitListener to end soon. Throws a
    // System::Error::Refusal, naming the busy notes of the threads that hold it and what to do, when they
    // have not moved on for the patience.
    void lock();
    void unlock();
    void lock_shared();
    // Fails while a writer holds the lock or waits for it.
    bool try_lock_shared();
    void unlock_shared();
    // Whether a writer holds the lock or waits for it, so that a new reader would wait.
    bool writerPending() const;
    // Whether the calling thread holds the lock exclusively.
    bool heldByThisThread() const;

private:
    // Ends a writer's wait that outlasted its patience: the readers go on, the writer gets the refusal.
    [[noreturn]] void giveUp(std::unique_lock<std::mutex>& guard);

    mutable std::mutex mutex;
    std::condition_variable readerGate;
    std::condition_variable writerGate;
    int readers = 0;
    int waitingWriters = 0;
    bool writing = false;
    bool readersStuck = false; // a writer gave up on the readers, which have not all left since
    std::thread::id writer;
};

} // namespace Edit
