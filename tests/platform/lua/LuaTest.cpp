#include "platform/lua/Lua.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using Platform::Lua::Api;
using Platform::Lua::Library;
using Platform::Lua::State;

// The pseudo-index of a C closure's first upvalue.
constexpr int FirstUpvalue = -10002 - 1;

// The binding the C function below calls through; set by the test that registers it.
const Api* bound = nullptr;

// Multiplies its number argument by the closure's upvalue; a negative argument raises an error.
int scaled(State* state) {
    const double value = bound->luaL_checknumber(state, 1);
    if (value < 0) {
        return bound->luaL_error(state, "negative: %d", static_cast<int>(value));
    }
    bound->lua_pushnumber(state, value * bound->lua_tonumber(state, FirstUpvalue));
    return 1;
}

class LuaLibraryTest : public testing::TestWithParam<const char*> {
protected:
    // Runs a chunk and gives its one result, or the error text.
    std::string run(State* state, const char* chunk) {
        const Api& lua = library.api;
        if (lua.luaL_loadstring(state, chunk) != 0 || lua.lua_pcall(state, 0, 1, 0) != 0) {
            return std::string("error: ") + lua.lua_tolstring(state, -1, nullptr);
        }
        const std::string result = lua.lua_tolstring(state, -1, nullptr);
        lua.lua_settop(state, 0);
        return result;
    }

    Library library;
    std::string error;
};

TEST_P(LuaLibraryTest, BindsEveryFunctionAndRunsAChunkThroughThem) {
    ASSERT_TRUE(library.open(GetParam(), error)) << error;
    ASSERT_TRUE(library.bindFunctions(error)) << error;
    const Api& lua = library.api;
    bound = &lua;
    State* state = lua.luaL_newstate();
    ASSERT_NE(state, nullptr);
    lua.luaL_openlibs(state);
    lua.lua_pushnumber(state, 2.5);
    lua.lua_pushcclosure(state, scaled, 1);
    lua.lua_setfield(state, -10002, "scaled");

    EXPECT_EQ(run(state, "return string.format('%d %s', 6 * 7, _VERSION)"), "42 Lua 5.1");
    EXPECT_EQ(run(state, "return scaled(4)"), "10");
    // One build puts the caller's position in front, the other does not.
    EXPECT_THAT(run(state, "return scaled(-3)"), testing::EndsWith("negative: -3"));
    EXPECT_EQ(run(state, "return ("), "error: [string \"return (\"]:1: unexpected symbol near '<eof>'");
    // Only the just-in-time build has the switch of its compiler.
    const bool compiles = run(state, "return tostring(jit ~= nil)") == "true";
    EXPECT_EQ(lua.luaJIT_setmode != nullptr, compiles);

    lua.lua_close(state);
    EXPECT_TRUE(library.close(error)) << error;
    EXPECT_FALSE(library.loaded());
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, LuaLibraryTest, testing::Values("liblua5.1.so.0", "libluajit-5.1.so.2"));

TEST(LuaLibrary, AMissingFileIsReportedAndLeavesItClosed) {
    Library library;
    std::string error;
    EXPECT_FALSE(library.open("libzelto-absent-lua.so.0", error));
    EXPECT_NE(error.find("libzelto-absent-lua.so.0"), std::string::npos) << error;
    EXPECT_FALSE(library.loaded());
}

TEST(LuaLibrary, BindingStopsAtTheFirstMissingFunction) {
    Library library;
    std::string error;
    ASSERT_TRUE(library.open(ZELTO_PARTIAL_LUA, error)) << error;
    EXPECT_FALSE(library.bindFunctions(error));
    EXPECT_NE(error.find("undefined symbol: lua_pcall"), std::string::npos) << error;
    EXPECT_NE(library.api.luaL_checklstring, nullptr);
    EXPECT_EQ(library.api.lua_tolstring, nullptr);
    EXPECT_TRUE(library.close(error)) << error;
    EXPECT_FALSE(library.loaded());
}

} // namespace
