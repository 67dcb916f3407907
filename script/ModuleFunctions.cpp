#include "core/Text.h"
#include "platform/module/Guard.h"
#include "plugin/Module.h"
#include "plugin/PluginText.h"
#include "plugin/ScriptModuleService.h"
#include "script/LuaApi.h"
#include "script/LuaState.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// obj.module and the functions of script modules: a module function reads the script's arguments and
// pushes its results through the callbacks of one table, on the script's thread, inside its module's
// fault guard. Nothing of Lua raises an error across the module's frames: reads that may raise run in a
// protected call and leave by the guard's jump, and results wait on the host's side until the module
// returned.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

// The upvalues of a module function's closure: its entry, its module and the protected reader.
constexpr int EntryUpvalue = Platform::Lua::GlobalsIndex - 1;
constexpr int ModuleUpvalue = Platform::Lua::GlobalsIndex - 2;
constexpr int ReaderUpvalue = Platform::Lua::GlobalsIndex - 3;

constexpr const char* FunctionLabel = "(void (*)(SCRIPT_MODULE_PARAM *))func";
constexpr const char* CallPlace = "Plugin::ScriptModule::call";

// One value a module function pushed.
struct Value {
    enum class Kind : uint8_t { Nil, Integer, Number, Text, Data, Boolean };
    Kind kind = Kind::Nil;
    double number = 0; // integers and booleans too
    void* data = nullptr;
    std::string text;
};

// One result: a value, or a new table of values under keys, or at 1, 2 … for an array.
struct Result {
    Value value;
    bool table = false;
    bool array = false;
    std::vector<std::string> keys;
    std::vector<Value> values;
};

// The module call running on this thread. A call nested in another (a metamethod that a read set off
// calls a module function) keeps the outer one aside and puts it back once it returns.
struct ModuleCall {
    State* state = nullptr;
    const Api* api = nullptr;
    int arguments = 0;
    std::vector<Result> results;
    std::string error;    // of set_error, or of an exception the module let out
    std::string luaError; // of a read that Lua failed: the call left by the guard's jump
    bool luaFailed = false;
    bool active = false;
};
thread_local ModuleCall call;

// Texts the host made for the module during the outermost call: numbers read as texts, which no argument
// or table holds, so Lua could collect them before the module is done with them.
thread_local std::deque<std::string> madeTexts;

// The results of the call that returned last, and the message of the one that failed: pushed or raised
// by the closure once nothing with a destructor is left.
thread_local std::vector<Result> returned;
thread_local std::string raisedText;

// A read that may raise, run by `reader` in a protected call with the argument as its first value.
struct Read {
    enum class Kind : uint8_t { Field, Element, Text, Length };
    Kind kind = Kind::Field;
    const char* key = nullptr;
    int32_t element = 0;
    bool asText = false;    // the value read is wanted as a text: a number is turned into one
    bool converted = false; // it was
    std::size_t length = 0;
};

int reader(State* state) {
    const Api& lua = *call.api;
    auto& read = *static_cast<Read*>(lua.lua_touserdata(state, 2));
    switch (read.kind) {
    case Read::Kind::Field:
        lua.lua_getfield(state, 1, read.key);
        break;
    case Read::Kind::Element:
        // No table: nothing is read, rather than memory that is none.
        if (lua.lua_type(state, 1) == Platform::Lua::TypeTable) {
            lua.lua_rawgeti(state, 1, read.element);
        } else {
            lua.lua_pushnil(state);
        }
        break;
    case Read::Kind::Text:
        lua.lua_settop(state, 1);
        break;
    case Read::Kind::Length:
        read.length = lua.lua_objlen(state, 1);
        return 0;
    }
    if (read.asText && lua.lua_type(state, -1) == Platform::Lua::TypeNumber) {
        lua.lua_tolstring(state, -1, nullptr);
        read.converted = true;
    }
    return 1;
}

// Runs `read` on argument `index` in a protected call; `results` (0 or 1) values are left on the stack.
// A Lua error ends the module's call: it leaves by the guard's jump, and the closure raises the error.
void protectedRead(int32_t index, Read& read, int results) {
    const Api& lua = *call.api;
    lua.lua_pushvalue(call.state, ReaderUpvalue);
    lua.lua_pushvalue(call.state, index + 1);
    lua.lua_pushlightuserdata(call.state, &read);
    if (lua.lua_pcall(call.state, 2, results, 0) == 0) {
        return;
    }
    call.luaError = luaErrorText(lua, call.state, -1);
    lua.lua_settop(call.state, -2);
    call.luaFailed = true;
    // As a Lua error leaves a C function: a module expects its reads to end its call.
    Platform::Module::leaveToGuard(true);
}

Read makeRead(Read::Kind kind, bool asText = false) {
    Read read;
    read.kind = kind;
    read.asText = asText;
    return read;
}

Read field(const char* key, bool asText = false) {
    Read read = makeRead(Read::Kind::Field, asText);
    read.key = key;
    return read;
}

Read element(int32_t key, bool asText = false) {
    Read read = makeRead(Read::Kind::Element, asText);
    read.element = key + 1;
    return read;
}

bool hasArgument(int32_t index) {
    return call.active && index >= 0 && index < call.arguments;
}

int argumentType(int32_t index) {
    return call.api->lua_type(call.state, index + 1);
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

// The text on top of the stack, popped: one that Lua holds elsewhere is handed out as it is, one made of
// a number is kept by the host for the call.
const char* takeText(bool converted) {
    const char* text = call.api->lua_tolstring(call.state, -1, nullptr);
    if (text && converted) {
        text = madeTexts.emplace_back(text).c_str();
    }
    call.api->lua_settop(call.state, -2);
    return text;
}

const char* getParamString(int32_t index) {
    if (!hasArgument(index)) {
        return nullptr;
    }
    if (argumentType(index) != Platform::Lua::TypeNumber) {
        return call.api->lua_tolstring(call.state, index + 1, nullptr);
    }
    Read read = makeRead(Read::Kind::Text, true);
    protectedRead(index, read, 1);
    return takeText(read.converted);
}

void* getParamData(int32_t index) {
    return hasArgument(index) ? call.api->lua_touserdata(call.state, index + 1) : nullptr;
}

bool getParamBoolean(int32_t index) {
    return hasArgument(index) && call.api->lua_toboolean(call.state, index + 1) != 0;
}

int32_t getParamArrayNum(int32_t index) {
    if (!hasArgument(index)) {
        return 0;
    }
    // Only a number's length makes a text.
    if (argumentType(index) != Platform::Lua::TypeNumber) {
        return static_cast<int32_t>(call.api->lua_objlen(call.state, index + 1));
    }
    Read read = makeRead(Read::Kind::Length);
    protectedRead(index, read, 0);
    return static_cast<int32_t>(read.length);
}

// A field or an element of argument `index`, read protected and converted with `convert`.
template <class Convert> auto readValue(int32_t index, Read read, const Convert& convert) {
    using Out = decltype(convert(read));
    if (!hasArgument(index)) {
        return Out{};
    }
    protectedRead(index, read, 1);
    return convert(read);
}

int32_t topInt(const Read&) {
    const auto value = static_cast<int32_t>(call.api->lua_tointeger(call.state, -1));
    call.api->lua_settop(call.state, -2);
    return value;
}

double topDouble(const Read&) {
    const double value = call.api->lua_tonumber(call.state, -1);
    call.api->lua_settop(call.state, -2);
    return value;
}

const char* topString(const Read& read) {
    return takeText(read.converted);
}

int32_t getParamTableInt(int32_t index, const char* key) {
    return key ? readValue(index, field(key), topInt) : 0;
}
double getParamTableDouble(int32_t index, const char* key) {
    return key ? readValue(index, field(key), topDouble) : 0.0;
}
const char* getParamTableString(int32_t index, const char* key) {
    return key ? readValue(index, field(key, true), topString) : nullptr;
}
int32_t getParamArrayInt(int32_t index, int32_t key) {
    return readValue(index, element(key), topInt);
}
double getParamArrayDouble(int32_t index, int32_t key) {
    return readValue(index, element(key), topDouble);
}
const char* getParamArrayString(int32_t index, int32_t key) {
    return readValue(index, element(key, true), topString);
}

Value makeValue(Value::Kind kind, double number = 0, void* data = nullptr) {
    Value value;
    value.kind = kind;
    value.number = number;
    value.data = data;
    return value;
}
Value valueOf(int32_t value) {
    return makeValue(Value::Kind::Integer, value);
}
Value valueOf(double value) {
    return makeValue(Value::Kind::Number, value);
}
Value valueOf(const char* text) {
    Value value;
    if (text) {
        value.kind = Value::Kind::Text;
        value.text = text;
    }
    return value;
}

// Keeps one result for the closure to push; nothing outside a call.
void keep(Result result) {
    if (call.active) {
        call.results.push_back(std::move(result));
    }
}

void keepValue(Value value) {
    Result result;
    result.value = std::move(value);
    keep(std::move(result));
}

void pushResultInt(int32_t value) {
    keepValue(valueOf(value));
}
void pushResultDouble(double value) {
    keepValue(valueOf(value));
}
void pushResultString(const char* value) {
    keepValue(valueOf(value));
}
void pushResultData(void* value) {
    keepValue(makeValue(Value::Kind::Data, 0, value));
}
void pushResultBoolean(bool value) {
    keepValue(makeValue(Value::Kind::Boolean, value ? 1 : 0));
}

// A new table with values[i] under keys[i] in order; an entry without a key is left out.
template <class Item> void keepTable(const char** keys, Item* values, int32_t num) {
    Result result;
    result.table = true;
    for (int32_t i = 0; i < num; ++i) {
        if (keys[i]) {
            result.keys.emplace_back(keys[i]);
            result.values.push_back(valueOf(values[i]));
        }
    }
    keep(std::move(result));
}

// A new table with values[0 … num − 1] at 1 … num.
template <class Item> void keepArray(Item* values, int32_t num) {
    Result result;
    result.table = true;
    result.array = true;
    for (int32_t i = 0; i < num; ++i) {
        result.values.push_back(valueOf(values[i]));
    }
    keep(std::move(result));
}

void pushResultTableInt(const char** keys, int32_t* values, int32_t num) {
    keepTable(keys, values, num);
}
void pushResultTableDouble(const char** keys, double* values, int32_t num) {
    keepTable(keys, values, num);
}
void pushResultTableString(const char** keys, const char** values, int32_t num) {
    keepTable(keys, values, num);
}
void pushResultArrayInt(int32_t* values, int32_t num) {
    keepArray(values, num);
}
void pushResultArrayDouble(double* values, int32_t num) {
    keepArray(values, num);
}
void pushResultArrayString(const char** values, int32_t num) {
    keepArray(values, num);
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

// Runs the module function in its module's guard: the count of its results, which wait in `returned`,
// or -1 with raisedText set when it failed. A fault disables the module; every later call of it then
// fails with the first fault's report.
int runFunction(State* state, const Api& lua, const ScriptModule& module,
                const SCRIPT_MODULE_FUNCTION& entry) {
    const bool nested = call.active;
    ModuleCall outer;
    if (nested) {
        outer = std::move(call);
    } else {
        madeTexts.clear();
    }
    call = ModuleCall{};
    call.state = state;
    call.api = &lua;
    call.arguments = lua.lua_gettop(state);
    call.active = true;
    try {
        callDisabling(
            module.faults(),
            [&] {
                try {
                    entry.func(&parameterTable);
                } catch (const std::exception& e) {
                    call.error = *e.what() ? e.what() : "module function failed";
                }
            },
            FunctionLabel, CallPlace, module.path());
    } catch (const std::exception& report) {
        if (!call.luaFailed) {
            call.error = report.what();
        }
    }
    const bool failed = call.luaFailed || !call.error.empty();
    if (failed) {
        raisedText = call.luaFailed ? call.luaError : call.error;
    }
    returned = std::move(call.results);
    call = nested ? std::move(outer) : ModuleCall{};
    return failed ? -1 : static_cast<int>(returned.size());
}

void pushValue(const Api& lua, State* state, const Value& value) {
    switch (value.kind) {
    case Value::Kind::Nil:
        lua.lua_pushnil(state);
        break;
    case Value::Kind::Integer:
        lua.lua_pushinteger(state, static_cast<Platform::Lua::Integer>(value.number));
        break;
    case Value::Kind::Number:
        lua.lua_pushnumber(state, value.number);
        break;
    case Value::Kind::Text:
        lua.lua_pushlstring(state, value.text.data(), value.text.size());
        break;
    case Value::Kind::Data:
        lua.lua_pushlightuserdata(state, value.data);
        break;
    case Value::Kind::Boolean:
        lua.lua_pushboolean(state, value.number != 0 ? 1 : 0);
        break;
    }
}

void pushResult(const Api& lua, State* state, const Result& result) {
    if (!result.table) {
        pushValue(lua, state, result.value);
        return;
    }
    lua.lua_createtable(state, 0, 0);
    for (std::size_t i = 0; i < result.values.size(); ++i) {
        pushValue(lua, state, result.values[i]);
        if (result.array) {
            lua.lua_rawseti(state, -2, static_cast<int>(i + 1));
        } else {
            lua.lua_setfield(state, -2, result.keys[i].c_str());
        }
    }
}

int callModuleFunction(State* state) {
    const Api& lua = *ScriptContext::current().api;
    const auto* entry = static_cast<const SCRIPT_MODULE_FUNCTION*>(lua.lua_touserdata(state, EntryUpvalue));
    const auto* module = static_cast<const ScriptModule*>(lua.lua_touserdata(state, ModuleUpvalue));
    if (!entry || !module) {
        return lua.luaL_error(state, "undefine function");
    }
    const int results = runFunction(state, lua, *module, *entry);
    // The text is taken literally: a "%" in it is no format.
    if (results < 0) {
        return lua.luaL_error(state, "%s", raisedText.c_str());
    }
    // Pushes are not checked by Lua itself: past the room it guarantees, they would write past the stack.
    lua.luaL_checkstack(state, results + 2, "too many results");
    for (const Result& result : returned) {
        pushResult(lua, state, result);
    }
    returned.clear();
    return results;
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
        lua.lua_pushlightuserdata(state, const_cast<ScriptModule*>(found));
        lua.lua_pushcclosure(state, reader, 0);
        lua.lua_pushcclosure(state, callModuleFunction, 3);
        functionName = System::toUtf8String(copyPluginText(entry.name, "Plugin::module"));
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
