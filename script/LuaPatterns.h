#pragma once

#include "platform/lua/Lua.h"

namespace Plugin {

// Puts the host's string.find, string.match, string.gmatch and string.gsub in place of the library's in
// a new state. They keep Lua's pattern rules but look at the run's stop flag as they go: a pattern that
// backtracks without end is stopped like a loop of the script, with "script stopped.". Any thread, on a
// state it runs.
void installStringMatching(const Platform::Lua::Api& api, Platform::Lua::State* state);

} // namespace Plugin
