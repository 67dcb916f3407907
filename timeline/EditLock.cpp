#include "timeline/EditLock.h"

namespace Edit {

void EditLock::lock() {
    std::unique_lock guard(mutex);
    ++waitingWriters;
    writerGate.wait(guard, [this] { return !writing && readers == 0; });
    --waitingWriters;
    writing = true;
}

void EditLock::unlock() {
    {
        std::lock_guard guard(mutex);
        writing = false;
    }
    // A waiting writer goes first; readers recheck and keep waiting while one does.
    writerGate.notify_one();
    readerGate.notify_all();
}

void EditLock::lock_shared() {
    std::unique_lock guard(mutex);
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

void EditLock::unlock_shared() {
    bool last = false;
    {
        std::lock_guard guard(mutex);
        last = --readers == 0;
    }
    if (last)
        writerGate.notify_one();
}

} // namespace Edit
