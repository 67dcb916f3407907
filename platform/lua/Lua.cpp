/*
 * Fills a table of Lua C API function pointers from a shared library opened at run time. A caller
 * opens the library first, then binds, since the lookups go through the handle that opening
 * stores. Calls into Lua then go through the table, and closing gives the handle back to the
 * module loader. Failures come back as false with a text from the module functions.
 */
#include "platform/lua/Lua.h"

#include "platform/module/Library.h"

namespace Platform::Lua {

namespace {

// Function is deduced from the slot, so the cast takes whatever type Api declares; that
// declaration must match the library's function. On a failed lookup the slot keeps its former
// value.
template <typename Function> bool bind(void* library, const char* name, Function& slot, std::string& error) {
    void* address = Module::findSymbol(library, name, error);
    if (!address) {
        return false;
    }
    slot = reinterpret_cast<Function>(address);
    return true;
}

// A failed lookup stores null in the slot, which callers test before use. The result is true
// either way, so it can stand in the && chain of bindFunctions, and the loader's text is dropped.
template <typename Function> bool bindOptional(void* library, const char* name, Function& slot) {
    std::string ignored;
    slot = reinterpret_cast<Function>(Module::findSymbol(library, name, ignored));
    return true;
}

} // namespace

bool Library::open(const char* file, std::string& error) {
    handle = Module::loadLibrary(file, error);
    return handle != nullptr;
}

bool Library::bindFunctions(std::string& error) {
// One token gives both the symbol's text and the slot, so an Api field must be spelled like its
// symbol: lua_pcall becomes bind(handle, "lua_pcall", api.lua_pcall, error).
#define ZELTO_LUA_BIND(name) bind(handle, #name, api.name, error)
    // && stops at the first failure, so `error` keeps that symbol's text; slots bound before it
    // stay filled.
    return ZELTO_LUA_BIND(luaL_checknumber) && ZELTO_LUA_BIND(luaL_checkinteger) &&
           ZELTO_LUA_BIND(luaL_checklstring) && ZELTO_LUA_BIND(lua_pcall) && ZELTO_LUA_BIND(lua_tolstring) &&
           ZELTO_LUA_BIND(luaL_loadstring) && ZELTO_LUA_BIND(lua_settop) && ZELTO_LUA_BIND(luaL_register) &&
           ZELTO_LUA_BIND(luaL_openlibs) && ZELTO_LUA_BIND(luaL_newstate) && ZELTO_LUA_BIND(lua_close) &&
           ZELTO_LUA_BIND(lua_pushnumber) && ZELTO_LUA_BIND(lua_setfield) && ZELTO_LUA_BIND(lua_pushnil) &&
           ZELTO_LUA_BIND(lua_getfield) && ZELTO_LUA_BIND(lua_tonumber) && ZELTO_LUA_BIND(lua_tointeger) &&
           ZELTO_LUA_BIND(lua_pushinteger) && ZELTO_LUA_BIND(lua_gettop) && ZELTO_LUA_BIND(lua_createtable) &&
           ZELTO_LUA_BIND(lua_pushboolean) && ZELTO_LUA_BIND(lua_isnumber) && ZELTO_LUA_BIND(lua_isstring) &&
           ZELTO_LUA_BIND(lua_sethook) && ZELTO_LUA_BIND(luaL_error) && ZELTO_LUA_BIND(lua_settable) &&
           ZELTO_LUA_BIND(lua_type) && ZELTO_LUA_BIND(lua_gettable) && ZELTO_LUA_BIND(lua_pushstring) &&
           ZELTO_LUA_BIND(lua_pushlightuserdata) && ZELTO_LUA_BIND(lua_touserdata) &&
           ZELTO_LUA_BIND(lua_toboolean) && ZELTO_LUA_BIND(lua_isuserdata) &&
           ZELTO_LUA_BIND(lua_newuserdata) && ZELTO_LUA_BIND(lua_next) && ZELTO_LUA_BIND(lua_objlen) &&
           ZELTO_LUA_BIND(lua_rawget) && ZELTO_LUA_BIND(lua_rawgeti) && ZELTO_LUA_BIND(lua_rawseti) &&
           ZELTO_LUA_BIND(luaopen_base) && ZELTO_LUA_BIND(luaopen_math) && ZELTO_LUA_BIND(luaopen_string) &&
           ZELTO_LUA_BIND(luaopen_table) && ZELTO_LUA_BIND(lua_pushcclosure) && ZELTO_LUA_BIND(lua_call) &&
           ZELTO_LUA_BIND(lua_newstate) && ZELTO_LUA_BIND(luaopen_os) && ZELTO_LUA_BIND(lua_pushlstring) &&
           ZELTO_LUA_BIND(lua_rawset) && ZELTO_LUA_BIND(luaL_checkstack) && ZELTO_LUA_BIND(lua_cpcall) &&
           ZELTO_LUA_BIND(lua_atpanic) && ZELTO_LUA_BIND(lua_pushvalue) && ZELTO_LUA_BIND(lua_setfenv) &&
           ZELTO_LUA_BIND(lua_rawequal) && ZELTO_LUA_BIND(lua_replace) && ZELTO_LUA_BIND(lua_concat) &&
           ZELTO_LUA_BIND(lua_typename) && ZELTO_LUA_BIND(lua_getmetatable) &&
           ZELTO_LUA_BIND(luaL_argerror) && ZELTO_LUA_BIND(lua_error) &&
           bindOptional(handle, "luaJIT_setmode", api.luaJIT_setmode);
#undef ZELTO_LUA_BIND
}

// The handle is cleared before the release, so loaded() is false afterwards whatever the result,
// and a failed close can't be retried through this object.
bool Library::close(std::string& error) {
    void* library = handle;
    handle = nullptr;
    return Module::freeLibrary(library, error);
}

} // namespace Platform::Lua
