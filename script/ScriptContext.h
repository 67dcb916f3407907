#pragma once

#include "platform/lua/Lua.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace Plugin {

class LuaInstance;

// What a run stopped by the watchdog fails with.
constexpr const char* StoppedText = "script stopped.";

// A script language's lock and the thread that holds it: a stop aimed at a thread that waits for the lock
// reaches the run that holds it up. The holder is written by the thread that takes or lets go of the lock.
struct LanguageLock {
    std::recursive_mutex mutex;
    std::atomic<std::thread::id> holder{};
};

// What the API functions of a run find it by, since Lua hands them nothing but the state: the run and
// the binding it calls Lua through. One per thread, so runs of the two languages on two threads never
// see each other's; a nested run makes itself current and puts the outer one back when it ends.
struct ScriptContext {
    LuaInstance* instance = nullptr;
    const Platform::Lua::Api* api = nullptr;
    // The thread's run word of the watchdog (below) while a run is active; shared by a run and every run
    // nested in it.
    const std::atomic<uint64_t>* stop = nullptr;

    static ScriptContext& current();
    // Whether the watchdog stopped the runs of this context.
    bool stopped() const { return stop && (stop->load(std::memory_order_relaxed) & 1) != 0; }
};

namespace Detail {
// Constant-initialised, so that the API functions, which look it up on every call, reach it directly.
inline constinit thread_local ScriptContext currentContext{};
} // namespace Detail

inline ScriptContext& ScriptContext::current() {
    return Detail::currentContext;
}

// Stops the script runs of other threads: the UI thread gives up on a run it waited on for too long,
// or on one whose work was dropped. Any thread.
namespace ScriptWatchdog {

// How long an outermost run on the UI thread may take before it is stopped: nothing waits on the UI
// thread, so nothing else would stop it (a text part run when the object's length follows its text).
constexpr std::chrono::milliseconds UiRunLimit{1000};

// Marks the calling thread's outermost run as stoppable until leave(); gives the thread's run word, whose
// bit 0 a stop sets. The word also counts the runs, so a stop meant for one run never reaches the next.
// On the UI thread the run is stopped after UiRunLimit.
const std::atomic<uint64_t>& enter();
void leave();
// Stops the run active on that thread, and every run nested in it; nothing when none is active. True when
// this call stopped a run.
bool stop(std::thread::id thread);
// Marks the calling thread as waiting for the lock, or, with null, as no longer waiting.
void waitFor(const LanguageLock* lock);
// When that thread waits for a language's lock: the thread that holds it, none while no thread does;
// nothing when it waits for none.
std::optional<std::thread::id> heldUpBy(std::thread::id thread);

} // namespace ScriptWatchdog

} // namespace Plugin
