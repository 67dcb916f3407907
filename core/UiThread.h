#pragma once

#include <functional>

namespace System {

// The UI thread's loop as the core sees it: running functions there and the mark of a blocking wait.
// The application's UI adapter provides it for the life of the loop; any thread may call it.
class UiThread {
public:
    virtual ~UiThread() = default;

    virtual bool isUiThread() const = 0;
    // The function runs later on the UI thread, in posting order.
    virtual void post(std::function<void()> function) = 0;
    // Runs the function on the UI thread and waits for it; on the UI thread it runs at once. While the UI
    // thread is marked as blocked it is posted instead and the call returns false at once, since waiting
    // could never end: the function must own everything it uses. True when it ran before the return.
    virtual bool send(std::function<void()> function) = 0;
    // On the UI thread: marks it as blocked and returns true. On any other thread: false, nothing marked.
    virtual bool beginBlockingWait() = 0;
    // Ends a mark that beginBlockingWait took.
    virtual void endBlockingWait() = 0;
};

// Marks the UI thread as waiting for other threads while it lives, so that their sends fall back to posts
// instead of waiting for a thread that waits for them. Made on any other thread, or without a UI thread,
// it does nothing.
class BlockingWait {
public:
    BlockingWait();
    ~BlockingWait();
    BlockingWait(const BlockingWait&) = delete;
    BlockingWait& operator=(const BlockingWait&) = delete;

private:
    UiThread* m_marked = nullptr;
};

} // namespace System
