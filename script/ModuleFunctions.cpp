#include "core/Text.h"
#include "plugin/PluginText.h"
#include "plugin/ScriptModuleService.h"
#include "script/LuaApi.h"

#include <cstdint>
#include <deque>
#include <string>

// obj.module and the functions of script modules: a module function reads the script's arguments and
// pushes its results through the callbacks of one table, on the script's thread.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

// The first upvalue of a C closure.
constexpr int FirstUpvalue = Platform::Lua::GlobalsIndex - 1;

// The module call running on this thread. A call nested in another (a metamethod that a callback set
// off calls a module function) saves the outer one and puts it back once it returns.
struct ModuleCall {
    State* state = nullptr;
    const Api* api = nullptr;
    int arguments = 0;
    int pushed = 0;
    std::string error;
    // An address in the call's own frame: a call whose frame is deeper is nested in it. A call that a
    // Lua error left is never put back, so one deeper than its frame is the only sign of nesting.
    const void* frame = nullptr;
    bool active = false;
};
thread_local ModuleCall call;

// Texts the host made for the module during the outermost call: numbers read as texts out of a table,
// which the table does not hold, so Lua could collect them before the module is done with them.
thread_local std::deque<std::string> madeTexts;

// The message of the call that failed, raised once nothing with a destructor is left.
thread_local std::string raisedText;

bool hasArgument(int32_t index) {
    return call.active && index >= 0 && index < call.arguments;
}

// Pushes are not checked by Lua itself: past the room it guarantees, they would write past the stack.
void makeRoom(int slots) {
    call.api->luaL_checkstack(call.state, slots, "too many results");
}

int32_t getParamNum() {
    return call.active ? call.arguments : 0;
}

int32_t getParamInt(int32_t index) {
    return hasArgument(index) ? static_cast<int32_t>(call.api->lua_tointeger(call.state, index + 1)) : 0;
}

double getParamDouble(int32_t index) {
    return hasArgument(index) ? call.api->lua_tonumber(call.state, index + 1) : 0.0;
}

const char* getParamString(int32_t index) {
    // A number argument is converted where it stands, so its text lives as long as the argument.
    return hasArgument(index) ? call.api->lua_tolstring(call.state, index + 1, nullptr) : nullptr;
}

void* getParamData(int32_t index) {
    return hasArgument(index) ? call.api->lua_touserdata(call.state, index + 1) : nullptr;
}

bool getParamBoolean(int32_t index) {
    return hasArgument(index) && call.api->lua_toboolean(call.state, index + 1) != 0;
}

int32_t getParamArrayNum(int32_t index) {
    return hasArgument(index) ? static_cast<int32_t>(call.api->lua_objlen(call.state, index + 1)) : 0;
}

// Pushes the element, reads it with `read` and pops it again.
template <class Read> auto readElement(int32_t index, const char* key, const Read& read) {
    using Result = decltype(read());
    if (!hasArgument(index) || !key) {
        return Result{};
    }
    makeRoom(1);
    call.api->lua_getfield(call.state, index + 1, key);
    const Result result = read();
    call.api->lua_settop(call.state, -2);
    return result;
}

template <class Read> auto readElement(int32_t index, int32_t key, const Read& read) {
    using Result = decltype(read());
    if (!hasArgument(index)) {
        return Result{};
    }
    makeRoom(1);
    call.api->lua_rawgeti(call.state, index + 1, key + 1);
    const Result result = read();
    call.api->lua_settop(call.state, -2);
    return result;
}

int32_t topInt() {
    return static_cast<int32_t>(call.api->lua_tointeger(call.state, -1));
}

double topDouble() {
    return call.api->lua_tonumber(call.state, -1);
}

// A text the table holds is handed out as it is; a number's text is kept by the host for the call.
const char* topString() {
    const bool held = call.api->lua_type(call.state, -1) == Platform::Lua::TypeString;
    const char* text = call.api->lua_tolstring(call.state, -1, nullptr);
    if (held || !text) {
        return text;
    }
    return madeTexts.emplace_back(text).c_str();
}

int32_t getParamTableInt(int32_t index, const char* key) {
    return readElement(index, key, topInt);
}
double getParamTableDouble(int32_t index, const char* key) {
    return readElement(index, key, topDouble);
}
const char* getParamTableString(int32_t index, const char* key) {
    return readElement(index, key, topString);
}
int32_t getParamArrayInt(int32_t index, int32_t key) {
    return readElement(index, key, topInt);
}
double getParamArrayDouble(int32_t index, int32_t key) {
    return readElement(index, key, topDouble);
}
const char* getParamArrayString(int32_t index, int32_t key) {
    return readElement(index, key, topString);
}

// Pushes one result with `push`; nothing outside a call.
template <class Push> void pushResult(int slots, const Push& push) {
    if (!call.active) {
        return;
    }
    makeRoom(slots);
    push(*call.api, call.state);
    ++call.pushed;
}

void pushResultInt(int32_t value) {
    pushResult(1, [&](const Api& lua, State* state) { lua.lua_pushinteger(state, value); });
}
void pushResultDouble(double value) {
    pushResult(1, [&](const Api& lua, State* state) { lua.lua_pushnumber(state, value); });
}
void pushResultString(const char* value) {
    pushResult(1, [&](const Api& lua, State* state) { lua.lua_pushstring(state, value); });
}
void pushResultData(void* value) {
    pushResult(1, [&](const Api& lua, State* state) { lua.lua_pushlightuserdata(state, value); });
}
void pushResultBoolean(bool value) {
    pushResult(1, [&](const Api& lua, State* state) { lua.lua_pushboolean(state, value ? 1 : 0); });
}

void pushNumber(const Api& lua, State* state, int32_t value) {
    lua.lua_pushinteger(state, value);
}
void pushNumber(const Api& lua, State* state, double value) {
    lua.lua_pushnumber(state, value);
}
void pushNumber(const Api& lua, State* state, const char* value) {
    lua.lua_pushstring(state, value);
}

// A new table with values[i] under keys[i] in order; an entry without a key is left out.
template <class Value> void pushTable(const char** keys, Value* values, int32_t num) {
    pushResult(2, [&](const Api& lua, State* state) {
        lua.lua_createtable(state, 0, 0);
        for (int32_t i = 0; i < num; ++i) {
            if (!keys[i]) {
                continue;
            }
            pushNumber(lua, state, values[i]);
            lua.lua_setfield(state, -2, keys[i]);
        }
    });
}

// A new table with values[0 … num − 1] at 1 … num.
template <class Value> void pushArray(Value* values, int32_t num) {
    pushResult(2, [&](const Api& lua, State* state) {
        lua.lua_createtable(state, 0, 0);
        for (int32_t i = 0; i < num; ++i) {
            pushNumber(lua, state, values[i]);
            lua.lua_rawseti(state, -2, i + 1);
        }
    });
}

void pushResultTableInt(const char** keys, int32_t* values, int32_t num) {
    pushTable(keys, values, num);
}
void pushResultTableDouble(const char** keys, double* values, int32_t num) {
    pushTable(keys, values, num);
}
void pushResultTableString(const char** keys, const char** values, int32_t num) {
    pushTable(keys, values, num);
}
void pushResultArrayInt(int32_t* values, int32_t num) {
    pushArray(values, num);
}
void pushResultArrayDouble(double* values, int32_t num) {
    pushArray(values, num);
}
void pushResultArrayString(const char** values, int32_t num) {
    pushArray(values, num);
}

void setError(const char* message) {
    if (call.active) {
        call.error = message ? message : "";
    }
}

SCRIPT_MODULE_PARAM parameterTable{
    getParamNum,
    getParamInt,
    getParamDouble,
    getParamString,
    getParamData,
    getParamTableInt,
    getParamTableDouble,
    getParamTableString,
    getParamArrayNum,
    getParamArrayInt,
    getParamArrayDouble,
    getParamArrayString,
    pushResultInt,
    pushResultDouble,
    pushResultString,
    pushResultData,
    pushResultTableInt,
    pushResultTableDouble,
    pushResultTableString,
    pushResultArrayInt,
    pushResultArrayDouble,
    pushResultArrayString,
    setError,
    getParamBoolean,
    pushResultBoolean,
};

// Runs the module function: the count of its results, or -1 with raisedText set when it failed. An
// exception the module lets out ends the call as its error, before it reaches Lua's frames.
int runFunction(State* state, const Api& lua, const SCRIPT_MODULE_FUNCTION& entry) {
    const int here = 0;
    // The stack grows downwards.
    const bool nested =
        call.active && reinterpret_cast<uintptr_t>(&here) < reinterpret_cast<uintptr_t>(call.frame);
    ModuleCall outer;
    if (nested) {
        outer = std::move(call);
    } else {
        madeTexts.clear();
    }
    call.state = state;
    call.api = &lua;
    call.arguments = lua.lua_gettop(state);
    call.pushed = 0;
    call.error.clear();
    call.frame = &here;
    call.active = true;
    try {
        entry.func(&parameterTable);
    } catch (const std::exception& e) {
        call.error = *e.what() ? e.what() : "module function failed";
    }
    const int pushed = call.pushed;
    const bool failed = !call.error.empty();
    if (failed) {
        raisedText = call.error;
    }
    if (nested) {
        call = std::move(outer);
    } else {
        call.active = false;
        call.error.clear();
    }
    return failed ? -1 : pushed;
}

int callModuleFunction(State* state) {
    const Api& lua = *ScriptContext::current().api;
    const auto* entry = static_cast<const SCRIPT_MODULE_FUNCTION*>(lua.lua_touserdata(state, FirstUpvalue));
    if (!entry) {
        return lua.luaL_error(state, "undefine function");
    }
    const int results = runFunction(state, lua, *entry);
    // The text is taken literally: a "%" in it is no format.
    return results < 0 ? lua.luaL_error(state, "%s", raisedText.c_str()) : results;
}

// The UTF-8 name of the function being set; per thread, so that nothing with a destructor is alive
// when Lua raises an error.
thread_local std::string functionName;

int module(State* state) {
    const Api& lua = *ScriptContext::current().api;
    const char* name = lua.luaL_checklstring(state, 1, nullptr);
    const auto* modules = ScriptModuleService::instance();
    const ScriptModule* found = modules ? modules->find(System::toWideString(name)) : nullptr;
    if (!found) {
        return lua.luaL_error(state, "module not found");
    }
    lua.lua_createtable(state, 0, 0);
    for (const SCRIPT_MODULE_FUNCTION& entry : found->functions()) {
        lua.lua_pushlightuserdata(state, const_cast<SCRIPT_MODULE_FUNCTION*>(&entry));
        lua.lua_pushcclosure(state, callModuleFunction, 1);
        functionName = System::toUtf8String(copyPluginText(entry.name));
        // A later entry of the same name replaces the earlier one.
        lua.lua_setfield(state, -2, functionName.c_str());
    }
    return 1;
}

constexpr Platform::Lua::Reg ObjectEntries[] = {
    {"module", module},
    {nullptr, nullptr},
};

constexpr Platform::Lua::Reg GlobalEntries[] = {
    {nullptr, nullptr},
};

} // namespace

const LuaApiFamily moduleFunctions{ObjectEntries, GlobalEntries};

} // namespace Plugin
