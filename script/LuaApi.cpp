#include "script/LuaApi.h"

namespace Plugin {

namespace {

// In the order of the obj table; a new family adds its line.
const LuaApiFamily* const Families[] = {&coreFunctions,        &pixelFunctions,  &loadFunctions,
                                        &valueFunctions,       &optionFunctions, &drawFunctions,
                                        &filterAudioFunctions, &moduleFunctions, &shaderFunctions};

} // namespace

void registerLuaApi(const Platform::Lua::Api& api, Platform::Lua::State* state) {
    for (const LuaApiFamily* family : Families) {
        api.luaL_register(state, "obj", family->object);
        api.lua_settop(state, -2);
        api.luaL_register(state, "_G", family->globals);
        api.lua_settop(state, -2);
    }
}

namespace Detail {

std::string& hostErrorText() {
    thread_local std::string text;
    return text;
}

int raiseHostError(Platform::Lua::State* state) {
    // Lua puts the script's line in front, as for its own errors.
    return ScriptContext::current().api->luaL_error(state, "%s", hostErrorText().c_str());
}

} // namespace Detail

} // namespace Plugin
