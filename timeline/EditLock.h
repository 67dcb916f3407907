#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Edit {

// The edit-model lock: one writer (the UI thread) or any number of readers (the render threads).
// Writers are preferred: once a writer waits, new readers wait behind it, so a steady stream of
// render reads cannot starve the UI thread's edits. Not re-entrant: a second exclusive lock on the
// holding thread fails instead of waiting forever, and so does a shared lock on the thread that holds it
// exclusively. Any thread; its own mutex guards the counters.
class EditLock {
public:
    // How often a waiting writer tells the EditWaitListener that it still waits.
    static constexpr std::chrono::milliseconds WaitStep{50};

    EditLock() = default;
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;

    // While readers hold the lock, asks them through the EditWaitListener to end soon.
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
    mutable std::mutex mutex;
    std::condition_variable readerGate;
    std::condition_variable writerGate;
    int readers = 0;
    int waitingWriters = 0;
    bool writing = false;
    std::thread::id writer;
};

} // namespace Edit
