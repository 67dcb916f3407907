#pragma once

#include "platform/lua/Lua.h"

namespace Plugin {

// Makes the functions that scripts reach the host by: the table obj and the global functions.
void registerLuaApi(const Platform::Lua::Api& api, Platform::Lua::State* state);

} // namespace Plugin
