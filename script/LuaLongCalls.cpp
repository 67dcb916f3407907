#include "script/LuaLongCalls.h"

#include "script/LuaState.h"
#include "script/ScriptContext.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Lua raises its errors by a long jump: nothing here has a destructor.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::Integer;
using Platform::Lua::State;
using Platform::Lua::TypeFunction;
using Platform::Lua::TypeNil;
using Platform::Lua::TypeTable;

// Steps between two looks at the stop flag, less one.
constexpr uint32_t StopLookMask = 0xFFF;

const Api& lua() {
    return *ScriptContext::current().api;
}

// A stop reads as one the watchdog's hook raises: the same text, without a position.
void lookAtStop(const Api& api, State* state) {
    if (ScriptContext::current().stopped()) {
        api.lua_pushstring(state, StoppedText);
        api.lua_error(state);
    }
}

void step(const Api& api, State* state, uint32_t& steps) {
    if ((++steps & StopLookMask) == 0) {
        lookAtStop(api, state);
    }
}

// Argument `index` must be of the type `type`, as the library's own functions say it.
void checkType(const Api& api, State* state, int index, int type) {
    if (api.lua_type(state, index) == type) {
        return;
    }
    char message[64];
    std::snprintf(message, sizeof message, "%s expected, got %s", api.lua_typename(state, type),
                  api.lua_typename(state, api.lua_type(state, index)));
    api.luaL_argerror(state, index, message);
}

// As the library reads a position: an int.
int intArgument(const Api& api, State* state, int index) {
    return static_cast<int>(api.luaL_checkinteger(state, index));
}

// The text on top of the stack, `count` times over in its place: the copies are joined by doubling,
// with a look at the stop flag between two joins.
void repeatTop(const Api& api, State* state, uint64_t count) {
    api.lua_pushlstring(state, "", 0);
    for (;;) {
        if (count & 1) {
            api.lua_pushvalue(state, -2);
            api.lua_concat(state, 2);
        }
        count >>= 1;
        if (count == 0) {
            break;
        }
        lookAtStop(api, state);
        api.lua_pushvalue(state, -2);
        api.lua_pushvalue(state, -1);
        api.lua_concat(state, 2);
        api.lua_replace(state, -3);
    }
    api.lua_replace(state, -2);
}

[[noreturn]] void raiseNoMemory(const Api& api, State* state) {
    api.lua_pushstring(state, "not enough memory");
    api.lua_error(state);
    std::abort(); // lua_error does not return
}

// How many times its own size of the scripts' memory a text made by joins takes at its peak: the last
// join holds the two parts, the library's buffer they are copied into and the new text.
constexpr uint64_t JoinPeakTexts = 3;

// string.rep(s, n): only the just-in-time library joins the copies with a third argument. A text whose
// making could not fit what is left of the scripts' memory fails at once, as a copy too large for it
// would: the joins would take it all and fail only at the last of them, each one a copy that no stop
// reaches.
int rep(State* state) {
    const Api& api = lua();
    std::size_t size = 0;
    std::size_t separatorSize = 0;
    api.luaL_checklstring(state, 1, &size);
    const Integer count = api.luaL_checkinteger(state, 2);
    const bool joined = api.luaJIT_setmode && api.lua_type(state, 3) > TypeNil;
    if (joined) {
        api.luaL_checklstring(state, 3, &separatorSize);
    }
    if (count <= 0 || size + separatorSize == 0) {
        api.lua_pushlstring(state, "", 0);
        return 1;
    }
    const auto copies = static_cast<uint64_t>(count);
    const uint64_t unit = uint64_t(size) + separatorSize;
    const LuaMemory& memory = LuaMemory::process();
    const uint64_t room = memory.limit() - std::min(memory.used(), memory.limit());
    if (copies > room / JoinPeakTexts / unit) {
        raiseNoMemory(api, state);
    }
    api.lua_settop(state, joined ? 3 : 1);
    api.lua_pushvalue(state, 1);
    if (!joined) {
        repeatTop(api, state, copies);
        return 1;
    }
    api.lua_pushvalue(state, 3);
    api.lua_concat(state, 2);
    repeatTop(api, state, copies - 1);
    api.lua_pushvalue(state, 1);
    api.lua_concat(state, 2);
    return 1;
}

// table.insert(t, [pos,] value): the elements from pos on move up by one; a position far below the
// table's start moves as many places as it is far.
int insert(State* state) {
    const Api& api = lua();
    checkType(api, state, 1, TypeTable);
    const Integer firstEmpty = Integer(api.lua_objlen(state, 1)) + 1;
    Integer at = firstEmpty;
    switch (api.lua_gettop(state)) {
    case 2:
        break;
    case 3: {
        at = intArgument(api, state, 2);
        uint32_t steps = 0;
        for (Integer i = std::max(firstEmpty, at); i > at; --i) {
            api.lua_rawgeti(state, 1, int(i - 1));
            api.lua_rawseti(state, 1, int(i));
            step(api, state, steps);
        }
        break;
    }
    default:
        return api.luaL_error(state, "wrong number of arguments to 'insert'");
    }
    api.lua_rawseti(state, 1, int(at));
    return 0;
}

// unpack(t, [i, [j]]): the count of results is taken in a width no range of ints overflows.
int unpack(State* state) {
    const Api& api = lua();
    checkType(api, state, 1, TypeTable);
    const Integer first = api.lua_type(state, 2) <= TypeNil ? 1 : intArgument(api, state, 2);
    const Integer last =
        api.lua_type(state, 3) <= TypeNil ? Integer(api.lua_objlen(state, 1)) : intArgument(api, state, 3);
    if (first > last) {
        return 0;
    }
    const Integer count = last - first + 1;
    if (count >= INT_MAX || !api.lua_checkstack(state, int(count))) {
        return api.luaL_error(state, "too many results to unpack");
    }
    for (Integer i = first; i <= last; ++i) {
        api.lua_rawgeti(state, 1, int(i));
    }
    return int(count);
}

// The library's quicksort of t[1..n] in place, comparison for comparison, so that elements that compare
// equal end where the library puts them: the median of three as pivot, the smaller part sorted by
// recursion and the larger by the loop. An order function that lets a scan run past its part fails as
// the library's does; where the scan stops differs between the two libraries.
class Sorter {
public:
    Sorter(const Api& api, State* state)
        : api(api), state(state), stopsAtBound(api.luaJIT_setmode != nullptr) {}

    void sort(Integer low, Integer up) {
        while (low < up) {
            if (lessAt(up, low)) {
                swap(low, up);
            }
            if (up - low == 1) {
                return;
            }
            const Integer middle = (low + up) / 2;
            if (lessAt(middle, low)) {
                swap(middle, low);
            } else if (lessAt(up, middle)) {
                swap(middle, up);
            }
            if (up - low == 2) {
                return;
            }
            const Integer split = partition(low, up, middle);
            if (split - low < up - split) {
                sort(low, split - 1);
                low = split + 1;
            } else {
                sort(split + 1, up);
                up = split - 1;
            }
        }
    }

private:
    // Whether the value at stack index `a` comes before the one at `b` (absolute indices).
    bool less(int a, int b) {
        step(api, state, steps);
        if (api.lua_type(state, 2) != TypeFunction) {
            return api.lua_lessthan(state, a, b) != 0;
        }
        api.lua_pushvalue(state, 2);
        api.lua_pushvalue(state, a);
        api.lua_pushvalue(state, b);
        api.lua_call(state, 2, 1);
        const bool before = api.lua_toboolean(state, -1) != 0;
        api.lua_settop(state, -2);
        return before;
    }

    // Whether t[a] comes before t[b].
    bool lessAt(Integer a, Integer b) {
        api.lua_rawgeti(state, 1, int(a));
        api.lua_rawgeti(state, 1, int(b));
        const int top = api.lua_gettop(state);
        const bool before = less(top - 1, top);
        api.lua_settop(state, top - 2);
        return before;
    }

    // Whether t[at] comes before the pivot on top of the stack, or the pivot before t[at].
    bool lessThanPivot(Integer at, bool pivotFirst) {
        api.lua_rawgeti(state, 1, int(at));
        const int top = api.lua_gettop(state);
        const bool before = pivotFirst ? less(top - 1, top) : less(top, top - 1);
        api.lua_settop(state, top - 1);
        return before;
    }

    void swap(Integer a, Integer b) {
        api.lua_rawgeti(state, 1, int(a));
        api.lua_rawgeti(state, 1, int(b));
        api.lua_rawseti(state, 1, int(a));
        api.lua_rawseti(state, 1, int(b));
    }

    [[noreturn]] void invalidOrder() {
        api.luaL_error(state, "invalid order function for sorting");
        std::abort(); // luaL_error does not return
    }

    // t[low] <= t[middle] <= t[up]: the middle one is the pivot, kept at up - 1 while t[low + 1 .. up - 2]
    // is split around it; returns where the pivot ends.
    Integer partition(Integer low, Integer up, Integer middle) {
        api.lua_rawgeti(state, 1, int(middle));
        swap(middle, up - 1);
        Integer i = low;
        Integer j = up - 1;
        for (;;) {
            while (lessThanPivot(++i, false)) {
                if (stopsAtBound ? i >= up : i > up) {
                    invalidOrder();
                }
            }
            while (lessThanPivot(--j, true)) {
                if (stopsAtBound ? j <= low : j < low) {
                    invalidOrder();
                }
            }
            if (j < i) {
                break;
            }
            swap(i, j);
        }
        api.lua_settop(state, -2);
        swap(up - 1, i);
        return i;
    }

    const Api& api;
    State* const state;
    const bool stopsAtBound; // the just-in-time library's scans fail at their part's end, not past it
    uint32_t steps = 0;
};

int sort(State* state) {
    const Api& api = lua();
    checkType(api, state, 1, TypeTable);
    const auto count = Integer(api.lua_objlen(state, 1));
    api.luaL_checkstack(state, 8, "too many arguments");
    if (api.lua_type(state, 2) > TypeNil) {
        checkType(api, state, 2, TypeFunction);
    }
    api.lua_settop(state, 2);
    Sorter(api, state).sort(1, count);
    return 0;
}

void setFunction(const Api& api, State* state, const char* table, const char* name,
                 Platform::Lua::CFunction function) {
    api.lua_getfield(state, Platform::Lua::GlobalsIndex, table);
    api.lua_pushcclosure(state, function, 0);
    api.lua_setfield(state, -2, name);
    api.lua_settop(state, -2);
}

} // namespace

void installStoppableCalls(const Api& api, State* state) {
    setFunction(api, state, "string", "rep", &rep);
    setFunction(api, state, "table", "insert", &insert);
    setFunction(api, state, "table", "sort", &sort);
    api.lua_pushcclosure(state, &unpack, 0);
    api.lua_setfield(state, Platform::Lua::GlobalsIndex, "unpack");
}

} // namespace Plugin
