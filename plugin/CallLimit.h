#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Plugin {

// A plug-in's start-up call (InitializePlugin, RegisterPlugin) or exit call (UninitializePlugin) that has
// not returned after its limit is cut: its thread leaves the plug-in by the guard's jump, as after a fault,
// and the start or the exit goes on without it. A start-up call is cut at once when a quit signal asks the
// start to end. The cut waits until the thread is in the plug-in's own code or in a system call with no
// host callback in progress, so that no host state is left half done. Made around the guard on the
// calling thread.
class CallLimit {
public:
    enum class Kind { Start, Exit };
    // Far above what honest start-up and clean-up work take.
    static constexpr std::chrono::seconds StartLimit{10};
    static constexpr std::chrono::seconds ExitLimit{5};

    CallLimit(Kind kind, std::u16string_view pluginName, const char* call);
    ~CallLimit();
    CallLimit(const CallLimit&) = delete;
    CallLimit& operator=(const CallLimit&) = delete;

    // Calls the plug-in's function, the only place where the call may be cut. Inside the guard. Not
    // inlined, and the plug-in's function called from here directly: its frames start below `top`.
    template <class Result, class... Args>
    __attribute__((noinline)) Result enter(Result (*function)(Args...), Args... args) {
        volatile char top = 0;
        const Entered entered(*this, &top);
        return function(args...);
    }

    bool cut() const noexcept { return wasCut.load(); }
    // What the user is told of a cut call.
    std::runtime_error report(const char* place) const;

    // A quit signal's request that the start ends: start-up calls are cut from now on. Async-signal-safe.
    static void endStart() noexcept;

private:
    struct Entered {
        Entered(CallLimit& limit, const volatile char* top) noexcept;
        ~Entered();
        Entered(const Entered&) = delete;
        Entered& operator=(const Entered&) = delete;
    };

    static void watch();
    static void onCutSignal(int signal, siginfo_t* info, void* context);

    Kind kind;
    std::u16string pluginName;
    std::string call;
    pthread_t thread;
    std::chrono::steady_clock::time_point deadline;
    std::atomic<bool> cutAsked{false};
    std::atomic<bool> wasCut{false};
};

} // namespace Plugin
