#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace Platform::Ui {

class WaitableTimer;

// The UI thread's event loop: commands posted or sent from any thread, waitable timers and UI timers.
// Owned by the UI thread, which creates it after the application object. The send/post state is guarded
// by mutexes inside the shared state; everything else is touched only on the UI thread.
class UiLoop {
public:
    using TimerProc = void (*)(unsigned id);

    UiLoop();
    ~UiLoop();
    UiLoop(const UiLoop&) = delete;
    UiLoop& operator=(const UiLoop&) = delete;

    // The loop of this process, or null before it is made and after it is gone.
    static UiLoop* instance();
    bool isUiThread() const;

    // Runs the event loop until quit. An exception thrown by a command, a timer callback or a wait-handle
    // callback ends the loop and leaves this call; it is not carried through the toolkit's code.
    int run();
    // UI thread; other threads post it. A quit before `run` (a signal during start-up) ends the next
    // `run` at once, and a box that shows before it as if closed unanswered.
    void quit(int code = 0);

    // Any thread. The function runs later on the UI thread, in posting order.
    void post(std::function<void()> function);

    // Any thread. Runs the function on the UI thread and waits until it has run; on the UI thread itself it
    // runs at once. While the UI thread is blocked in a wait for other threads (see BlockingWait) the
    // function is posted instead and the call returns false without waiting, since waiting could never end.
    // The function must therefore own everything it uses. Returns true when it ran before the return.
    bool send(std::function<void()> function);

    // Any thread. On the UI thread: marks it as waiting for other threads, so that senders fail over to a
    // post, and returns true; elsewhere false. Each true is ended by one endBlockingWait.
    bool beginBlockingWait();
    void endBlockingWait();

    // Marks the UI thread as waiting for other threads for the life of the object; senders then fail over
    // to a post. Made on any other thread it does nothing.
    class BlockingWait {
    public:
        BlockingWait();
        ~BlockingWait();
        BlockingWait(const BlockingWait&) = delete;
        BlockingWait& operator=(const BlockingWait&) = delete;

    private:
        bool m_counted = false;
    };

    // UI thread. The callback runs on the UI thread each time the timer is signalled, until unregistered.
    // A timer registered again keeps its first callback.
    void registerWaitHandle(WaitableTimer& timer, std::function<void()> callback);
    void unregisterWaitHandle(WaitableTimer& timer);
    // UI thread. The callback runs on the UI thread each time the descriptor is readable, for the life of
    // the loop; it reads what woke it.
    void watchReadable(int fd, std::function<void()> callback);

    // UI thread. Sees every exception of a command, timer callback or handler first: one it answers true
    // for has been dealt with (shown to the user), and the loop goes on instead of ending.
    void setFailureFilter(std::function<bool(const std::exception_ptr&)> filter);

    // UI thread. Runs a window's event handler. While the loop runs, an exception from it ends the loop and
    // leaves run() as a command's would, instead of unwinding through the toolkit's event dispatch; outside
    // run it passes on to the caller.
    void runHandler(const std::function<void()>& handler);

    // UI thread. Arms a periodic timer: id 0 gets a new id, a known id is re-armed with the new interval
    // under the same id. The procedure is called with the id on every tick. Returns 0 on failure.
    unsigned setTimer(unsigned id, int intervalMs, TimerProc proc);
    // UI thread. False when the id is not a running timer.
    bool killTimer(unsigned id);

private:
    struct State;
    class Receiver;
    friend class Receiver;

    void runGuarded(const std::function<void()>& function);
    // Whether the failure filter has dealt with the failure.
    bool filtered(const std::exception_ptr& failure) const;

    std::shared_ptr<State> m_state;
    std::unique_ptr<Receiver> m_receiver;
    std::function<bool(const std::exception_ptr&)> m_failureFilter; // UI thread
    bool m_running = false;                                         // UI thread
    std::optional<int> m_quitEarly;                                 // UI thread
};

} // namespace Platform::Ui
