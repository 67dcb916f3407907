/*
 * Tests binding a Lua shared library at run time: opening it, calling through the function table
 * it gives, freeing it, and two ways a load can fail. The fixture's one module serves all the
 * attempts within a test, so anything a failed load leaves behind would show in the next one. The
 * captured log tells whether a call really went on to open or free a library, which loaded() alone
 * does not show.
 */
#include "script/LuaModule.h"

#include "core/Text.h"
#include "script/LuaScript.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::thrownText;

class LuaModuleTest : public testing::Test {
protected:
    std::vector<std::string> infos() const { return log.of(System::Log::Type::Info); }

    // Declared before module, so it exists before the module is built and is destroyed after it.
    TestSupport::LogCapture log;
    Plugin::LuaModule module;
};

// Each language's library file binds, and a chunk runs through the bound functions.
TEST_F(LuaModuleTest, EachLanguageBindsItsLibraryOnce) {
    const std::unique_ptr<Plugin::LuaBase> languages[] = {std::make_unique<Plugin::LuaScript>(),
                                                          std::make_unique<Plugin::LuaJitScript>()};
    const char* const expected[][2] = {{"liblua5.1.so.0", "Lua 5.1"}, {"libluajit-5.1.so.2", "LuaJIT"}};
    for (std::size_t i = 0; i < std::size(languages); ++i) {
        SCOPED_TRACE(expected[i][0]);
        log.clear();
        module.loadModule(languages[i]->libraryFile());
        // A second load of a library already bound leaves no trace: the log checked below holds
        // one load line for the two calls.
        module.loadModule(languages[i]->libraryFile());
        ASSERT_TRUE(module.loaded());
        const Platform::Lua::Api& lua = module.api();
        Platform::Lua::State* state = lua.luaL_newstate();
        lua.luaL_openlibs(state);
        // LuaJIT also gives "Lua 5.1" as its _VERSION, so the global jit, present there once
        // luaL_openlibs has run, tells the two apart.
        ASSERT_EQ(lua.luaL_loadstring(state, "return jit and 'LuaJIT' or _VERSION"), 0);
        ASSERT_EQ(lua.lua_pcall(state, 0, 1, 0), 0);
        // The text belongs to the state, so it is compared before lua_close releases it.
        EXPECT_STREQ(lua.lua_tolstring(state, -1, nullptr), expected[i][1]);
        lua.lua_close(state);
        module.freeModule();
        EXPECT_FALSE(module.loaded());
        EXPECT_EQ(infos(), (std::vector<std::string>{"Plugin::LuaModule::loadModule: load script module [" +
                                                         std::string(expected[i][0]) + "]",
                                                     "Plugin::LuaModule::freeModule: free script module"}));
    }
}

TEST_F(LuaModuleTest, AMissingLibraryIsReportedAndTriedAgainNextTime) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string text = thrownText([&] { module.loadModule(u"libzelto-absent-lua.so.0"); });
        EXPECT_EQ(text.rfind("LoadLibrary() failed.", 0), 0u) << text;
        EXPECT_NE(text.find("HRESULT: 0x8007007E\nlibzelto-absent-lua.so.0: cannot open shared object file"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("[Place]\nPlugin::LuaModule::loadModule()"), std::string::npos) << text;
        EXPECT_FALSE(module.loaded());
    }
    // Two load lines and no free line: nothing was opened, so there is nothing to free, and the
    // second attempt does not stop at the first one's failure.
    EXPECT_EQ(infos(),
              (std::vector<std::string>(
                  2, "Plugin::LuaModule::loadModule: load script module [libzelto-absent-lua.so.0]")));
}

TEST_F(LuaModuleTest, ALibraryWithoutAFunctionIsUnboundAgain) {
    const std::u16string partial = System::toWideString(ZELTO_PARTIAL_LUA);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string text = thrownText([&] { module.loadModule(partial); });
        EXPECT_EQ(text.rfind("GetProcAddress() failed.", 0), 0u) << text;
        EXPECT_NE(text.find("HRESULT: 0x8007007F\n"), std::string::npos) << text;
        EXPECT_NE(text.find("undefined symbol: lua_pcall"), std::string::npos) << text;
        EXPECT_FALSE(module.loaded());
    }
    const std::string load =
        "Plugin::LuaModule::loadModule: load script module [" + std::string(ZELTO_PARTIAL_LUA) + "]";
    const std::string free = "Plugin::LuaModule::freeModule: free script module";
    // The library opens before lua_pcall is found missing, so unlike an absent file it has to be
    // let go, hence a free line after both load lines.
    EXPECT_EQ(infos(), (std::vector<std::string>{load, free, load, free}));
}

} // namespace
