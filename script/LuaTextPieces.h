#pragma once

#include "platform/lua/Lua.h"

#include <cstddef>
#include <cstring>

namespace Plugin {

// A text built in pieces on the Lua stack: bytes gather in a block first, and a piece is joined
// with the one below it while that one is not much longer, so that few pieces are kept and each byte is
// copied a few times only.
class LuaTextPieces {
public:
    LuaTextPieces(const Platform::Lua::Api& api, Platform::Lua::State* state) : api(api), state(state) {}

    void add(const char* data, std::size_t size) {
        if (size > sizeof block - used) {
            flush();
            if (size > sizeof block) {
                api.luaL_checkstack(state, 2, "text too long");
                api.lua_pushlstring(state, data, size);
                addTop();
                return;
            }
        }
        std::memcpy(block + used, data, size);
        used += size;
    }

    void add(char c) { add(&c, 1); }

    // Before anything else is pushed: the block's bytes go first.
    void flush() {
        if (used == 0) {
            return;
        }
        api.luaL_checkstack(state, 2, "text too long");
        api.lua_pushlstring(state, block, used);
        used = 0;
        addTop();
    }

    // The string or number on top of the stack, pushed after a flush, as the next piece.
    void addTop() {
        api.lua_tolstring(state, -1, nullptr);
        ++pieces;
        while (pieces >= 2 && api.lua_objlen(state, -2) <= 2 * api.lua_objlen(state, -1)) {
            api.lua_concat(state, 2);
            --pieces;
        }
    }

    // Leaves the whole text on top of the stack, in place of its pieces.
    void finish() {
        flush();
        if (pieces == 0) {
            api.lua_pushlstring(state, "", 0);
            return;
        }
        api.lua_concat(state, pieces);
    }

private:
    const Platform::Lua::Api& api;
    Platform::Lua::State* const state;
    char block[512];
    std::size_t used = 0;
    int pieces = 0;
};

} // namespace Plugin
