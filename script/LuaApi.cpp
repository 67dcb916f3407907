#include "script/LuaApi.h"

namespace Plugin {

void registerLuaApi(const Platform::Lua::Api& api, Platform::Lua::State* state) {
    static constexpr Platform::Lua::Reg End[] = {{nullptr, nullptr}};
    api.luaL_register(state, "obj", End);
}

} // namespace Plugin
