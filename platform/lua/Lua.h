#pragma once

#include <cstddef>
#include <string>

// The Lua 5.1 C API, bound at run time from a shared library named by the caller, so either of two
// builds with the same API can serve and neither is a link-time dependency.
namespace Platform::Lua {

struct State;
struct Debug;
using Number = double;
using Integer = std::ptrdiff_t;
using CFunction = int (*)(State*);
using Hook = void (*)(State*, Debug*);
using Alloc = void* (*)(void* data, void* block, std::size_t oldSize, std::size_t newSize);
struct Reg {
    const char* name;
    CFunction func;
};

// The functions the host calls, in the order they are looked up; every one is required.
struct Api {
    Number (*luaL_checknumber)(State*, int) = nullptr;
    Integer (*luaL_checkinteger)(State*, int) = nullptr;
    const char* (*luaL_checklstring)(State*, int, std::size_t*) = nullptr;
    int (*lua_pcall)(State*, int, int, int) = nullptr;
    const char* (*lua_tolstring)(State*, int, std::size_t*) = nullptr;
    int (*luaL_loadstring)(State*, const char*) = nullptr;
    void (*lua_settop)(State*, int) = nullptr;
    void (*luaL_register)(State*, const char*, const Reg*) = nullptr;
    void (*luaL_openlibs)(State*) = nullptr;
    State* (*luaL_newstate)() = nullptr;
    void (*lua_close)(State*) = nullptr;
    void (*lua_pushnumber)(State*, Number) = nullptr;
    void (*lua_setfield)(State*, int, const char*) = nullptr;
    void (*lua_pushnil)(State*) = nullptr;
    void (*lua_getfield)(State*, int, const char*) = nullptr;
    Number (*lua_tonumber)(State*, int) = nullptr;
    Integer (*lua_tointeger)(State*, int) = nullptr;
    void (*lua_pushinteger)(State*, Integer) = nullptr;
    int (*lua_gettop)(State*) = nullptr;
    void (*lua_createtable)(State*, int, int) = nullptr;
    void (*lua_pushboolean)(State*, int) = nullptr;
    int (*lua_isnumber)(State*, int) = nullptr;
    int (*lua_isstring)(State*, int) = nullptr;
    int (*lua_sethook)(State*, Hook, int, int) = nullptr;
    int (*luaL_error)(State*, const char*, ...) = nullptr;
    void (*lua_settable)(State*, int) = nullptr;
    int (*lua_type)(State*, int) = nullptr;
    void (*lua_gettable)(State*, int) = nullptr;
    void (*lua_pushstring)(State*, const char*) = nullptr;
    void (*lua_pushlightuserdata)(State*, void*) = nullptr;
    void* (*lua_touserdata)(State*, int) = nullptr;
    int (*lua_toboolean)(State*, int) = nullptr;
    int (*lua_isuserdata)(State*, int) = nullptr;
    void* (*lua_newuserdata)(State*, std::size_t) = nullptr;
    int (*lua_next)(State*, int) = nullptr;
    std::size_t (*lua_objlen)(State*, int) = nullptr;
    void (*lua_rawget)(State*, int) = nullptr;
    void (*lua_rawgeti)(State*, int, int) = nullptr;
    void (*lua_rawseti)(State*, int, int) = nullptr;
    int (*luaopen_base)(State*) = nullptr;
    int (*luaopen_math)(State*) = nullptr;
    int (*luaopen_string)(State*) = nullptr;
    int (*luaopen_table)(State*) = nullptr;
    void (*lua_pushcclosure)(State*, CFunction, int) = nullptr;
    void (*lua_call)(State*, int, int) = nullptr;
    // Beyond the list above: states over the host's allocator, the clock and date functions of the
    // operating-system library, texts that may hold zero bytes, and fields set past a script's
    // metamethods (an error raised there would be outside every protected call).
    State* (*lua_newstate)(Alloc, void*) = nullptr;
    int (*luaopen_os)(State*) = nullptr;
    void (*lua_pushlstring)(State*, const char*, std::size_t) = nullptr;
    void (*lua_rawset)(State*, int) = nullptr;
    // Room for many results, or a Lua error naming `message`.
    void (*luaL_checkstack)(State*, int, const char*) = nullptr;
    // Host steps in a protected call of their own, the error handler of last resort, and the copy of a
    // value and the environment of a function that a cached chunk is given back.
    int (*lua_cpcall)(State*, CFunction, void*) = nullptr;
    CFunction (*lua_atpanic)(State*, CFunction) = nullptr;
    void (*lua_pushvalue)(State*, int) = nullptr;
    int (*lua_setfenv)(State*, int) = nullptr;
    int (*lua_rawequal)(State*, int, int) = nullptr;
    // The host's stand-ins for library functions: an iterator's position kept in its closure, texts
    // built in pieces, type names for messages, and the metatable that marks a file.
    void (*lua_replace)(State*, int) = nullptr;
    void (*lua_concat)(State*, int) = nullptr;
    const char* (*lua_typename)(State*, int) = nullptr;
    int (*lua_getmetatable)(State*, int) = nullptr;
    int (*luaL_argerror)(State*, int, const char*) = nullptr;
    // Raises the value on top of the stack as it is, without a position.
    int (*lua_error)(State*) = nullptr;
    // Only the just-in-time build has it; null otherwise.
    int (*luaJIT_setmode)(State*, int, int) = nullptr;
};

// Values of the C API's headers that the host uses.
constexpr int RegistryIndex = -10000;
constexpr int GlobalsIndex = -10002;
constexpr int MaskCount = 1 << 3;
constexpr int MultipleResults = -1;
constexpr int TypeNone = -1;
constexpr int TypeNil = 0;
constexpr int TypeBoolean = 1;
constexpr int TypeNumber = 3;
constexpr int TypeString = 4;
constexpr int TypeTable = 5;
constexpr int TypeFunction = 6;
constexpr int TypeUserdata = 7;
// The just-in-time build's C data.
constexpr int TypeCdata = 10;
constexpr int ErrorSyntax = 3;
constexpr int upvalueIndex(int i) {
    return GlobalsIndex - i;
}
// luaJIT_setmode: the whole engine, turned off (compiled code is flushed, the interpreter runs).
constexpr int JitModeEngineOff = 0;

// One Lua library. The functions keep their addresses after close; they are not called then.
class Library {
public:
    Api api;

    bool loaded() const { return handle != nullptr; }
    // Opens the library by its bare file name, found by the loader's search order, with its symbols
    // kept local. False with `error` set to the loader's text.
    bool open(const char* file, std::string& error);
    // Looks the functions up in the order of Api; false with the loader's text at the first missing one.
    // luaJIT_setmode is looked up last and may be missing.
    bool bindFunctions(std::string& error);
    // Called only while loaded. The handle is cleared even when the loader refuses, with `error` set.
    bool close(std::string& error);

private:
    void* handle = nullptr;
};

} // namespace Platform::Lua
