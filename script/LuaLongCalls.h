#pragma once

#include "platform/lua/Lua.h"

namespace Plugin {

// Puts the host's string.rep, table.insert, table.sort and unpack in place of the library's in a new
// state: the library's run in one C call that no hook reaches and may go round billions of times for
// a few bytes of arguments (an empty text repeated, an insert far below a table's start, a sort), or
// write past the stack (an unpack of a range wider than an int). The host's look at the run's stop
// flag as they go and fail such a range with the library's message. Any thread, on a state it runs.
void installStoppableCalls(const Platform::Lua::Api& api, Platform::Lua::State* state);

} // namespace Plugin
