#pragma once

#include "platform/lua/Lua.h"

#include <atomic>
#include <thread>

namespace Plugin {

class LuaInstance;

// What the API functions of a run find it by, since Lua hands them nothing but the state: the run and
// the binding it calls Lua through. One per thread, so runs of the two languages on two threads never
// see each other's; a nested run makes itself current and puts the outer one back when it ends.
struct ScriptContext {
    LuaInstance* instance = nullptr;
    const Platform::Lua::Api* api = nullptr;
    // Set to stop the runs of the thread; shared by a run and every run nested in it.
    std::atomic<bool>* stop = nullptr;

    static ScriptContext& current();
};

// Stops the script runs of other threads: the UI thread gives up on a run it waited on for too long,
// or on one whose work was dropped. Any thread.
namespace ScriptWatchdog {

// Marks the calling thread's outermost run as stoppable until leave().
void enter(std::atomic<bool>& stop);
void leave();
// Stops the run active on that thread, and every run nested in it; nothing when none is active.
void stop(std::thread::id thread);

} // namespace ScriptWatchdog

} // namespace Plugin
