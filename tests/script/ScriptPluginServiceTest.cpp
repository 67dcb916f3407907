/*
 * Builds the script plugin service and checks what it logs, which language object a name leads to,
 * and how an unknown name or a failing factory is reported. The service registers both Lua
 * languages in its constructor, so each test starts with them in place. Lookups are compared by
 * pointer, which shows that a name keeps leading to the same object.
 */
#include "script/ScriptPluginService.h"

#include "script/LuaScript.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TestSupport::thrownText;

class ScriptPluginServiceTest : public testing::Test {
protected:
    // Declared before the service because members are built in order: the capture must be running
    // when the service's constructor logs its two registrations.
    TestSupport::LogCapture log;
    Plugin::ScriptPluginService service;
};

TEST_F(ScriptPluginServiceTest, RegistersBothLanguagesInOrderWithoutLoadingThem) {
    EXPECT_EQ(log.of(System::Log::Type::Info),
              (std::vector<std::string>{
                  "Plugin::ScriptService::registerPlugin: register script plugin [Lua5.1.4]",
                  "Plugin::ScriptService::registerPlugin: register script plugin [LuaJIT2.1]"}));
    EXPECT_EQ(System::findService<Plugin::ScriptService>(), &service);
}

TEST_F(ScriptPluginServiceTest, FindsLanguagesByTheirExactName) {
    EXPECT_NE(dynamic_cast<Plugin::LuaScript*>(service.findScriptPlugin("lua").get()), nullptr);
    EXPECT_NE(dynamic_cast<Plugin::LuaJitScript*>(service.findScriptPlugin("luaJIT").get()), nullptr);
    // A null name picks the LuaJIT language, while the empty name below is refused.
    EXPECT_EQ(service.findScriptPlugin(nullptr), service.findScriptPlugin("luaJIT"));

    for (const char* name : {"LUA", "luajit", ""}) {
        const std::string text = thrownText([&] { service.findScriptPlugin(name); });
        EXPECT_EQ(text.rfind("not found script plugin.", 0), 0u) << text;
        EXPECT_NE(text.find("[Note]\n" + std::string(name) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Plugin::ScriptService::findScriptPlugin"), std::string::npos) << text;
    }
}

TEST_F(ScriptPluginServiceTest, AFailedRegistrationIsShownAndAKnownNameKeepsItsFirstLanguage) {
    const auto first = service.findScriptPlugin("luaJIT");
    log.clear();
    // The exception has to stay inside registerPlugin, which logs its text after the class name;
    // otherwise the next registration would not be reached.
    service.registerPlugin("Plugin::BrokenScript", []() -> std::shared_ptr<Plugin::LuaBase> {
        throw std::runtime_error("out of states");
    });
    service.registerPlugin("Plugin::LuaJitScript", [] { return std::make_shared<Plugin::LuaJitScript>(); });

    EXPECT_EQ(log.of(System::Log::Type::Error),
              (std::vector<std::string>{"Plugin::ScriptService::registerPlugin: failed to register script "
                                        "plugin. [Plugin::BrokenScript]\n\n"
                                        "out of states"}));
    EXPECT_EQ(service.findScriptPlugin("luaJIT"), first);
}

} // namespace
