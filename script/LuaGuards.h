#pragma once

#include "platform/lua/Lua.h"

namespace Plugin {

// Registry entries of the guards, under negative integer keys, which luaL_ref never hands out; the state
// keeps its own entries above FirstGuardSlot and its chunks below LastGuardSlot.
constexpr int FirstGuardSlot = -20;
constexpr int LastGuardSlot = -60;

// Why a load of a compiled chunk fails.
constexpr const char* RefusedChunkText = "binary chunks are not loaded";

// Puts the host's guards in place of the library functions that would let a script of a new state load a
// compiled chunk, read what is no regular file, make a finalizer of a Lua function (finalizers run with
// every hook off, out of the watchdog's reach), take the watchdog's hook away, turn the compiler on (its
// loops never call the hook), reach the registry or end the program. The guards are C functions without
// upvalues; the originals they call are kept in the registry, which no script reaches. Runs in a
// protected call, after the libraries are open.
void installHostGuards(const Platform::Lua::Api& api, Platform::Lua::State* state);

} // namespace Plugin
