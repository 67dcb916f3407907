#pragma once

#include "../effect/TestObject.h"
#include "core/Text.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptMovement.h"
#include "render/RenderObject.h"
#include "render/ScriptEdit.h"
#include "script/LuaScript.h"
#include "script/ScriptPluginService.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace LuaTestSupport {

using namespace Effect;
using TestSupport::thrownText;

// An effect that shows the script-control effect's name without being it.
class LookAlike : public BuiltinEffect<LookAlike> {
public:
    ZELTO_EFFECT_HEAD(u"スクリプト制御", 0x103, 1, u"アニメーション効果")
};

class AudioScript : public BuiltinEffect<AudioScript> {
public:
    ZELTO_EFFECT_HEAD(u"音声スクリプト", 0x203, 1, u"")
};

// The language under test, by its registered name; rows of a library that is not installed are skipped.
// Compares line by line, so that a difference names its line.
inline void expectSameLines(const std::string& host, const std::string& library) {
    std::istringstream hostLines(host);
    std::istringstream libraryLines(library);
    std::string ours;
    std::string theirs;
    while (std::getline(libraryLines, theirs)) {
        ASSERT_TRUE(std::getline(hostLines, ours)) << "missing: " << theirs;
        EXPECT_EQ(ours, theirs);
    }
    EXPECT_FALSE(std::getline(hostLines, ours)) << "more: " << ours;
}

class LuaRunTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        language = std::dynamic_pointer_cast<Plugin::LuaBase>(service.findScriptPlugin(GetParam()));
        const std::string file = System::toUtf8String(language->libraryFile());
        void* present = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!present) {
            GTEST_SKIP() << file << " is not installed";
        }
        dlclose(present);
    }

    std::unique_ptr<Plugin::ScriptPluginInstance> movementRun() {
        return language->createInstance(movement, item, object.section, object);
    }
    std::unique_ptr<Plugin::ScriptPluginInstance> effectRun(const EffectBase& effect,
                                                            std::u16string folder = {}) {
        return language->createInstance(effect, render,
                                        Plugin::ScriptRecord{u"test.anm2", std::move(folder), parameters});
    }
    // The value a movement script yields, or the error text.
    std::string movementValue(std::string_view source) {
        try {
            const double value = movementRun()->executeMovement(source);
            return std::to_string(value);
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    // Effect scripts yield nothing: the tests read what they raise.
    std::string effectError(const EffectBase& effect, std::string_view source, std::u16string folder = {}) {
        return thrownText([&] { effectRun(effect, std::move(folder))->executeEffect(source); });
    }

    // What `code` returns in a state of the library alone, with its own functions.
    std::string libraryResult(const char* code) {
        EXPECT_EQ(movementValue("return 1"), "1.000000"); // binds the library
        const Platform::Lua::Api& api = language->api();
        Platform::Lua::State* state = api.luaL_newstate();
        api.luaL_openlibs(state);
        std::string result = "(no result)";
        if (api.luaL_loadstring(state, code) == 0 && api.lua_pcall(state, 0, 1, 0) == 0) {
            result = api.lua_tolstring(state, -1, nullptr);
        } else {
            result = api.lua_tolstring(state, -1, nullptr);
        }
        api.lua_close(state);
        return result;
    }
    // What `code` returns in a script of a project and in a script of a file. An error text is cut at
    // 1 KiB, so the result comes back in pieces below that.
    std::string hostResult(const char* code, bool file) {
        std::string result;
        for (size_t from = 1;; from += PieceSize) {
            const std::string script = "error((function() " + std::string(code) + " end)():sub(" +
                                       std::to_string(from) + ", " + std::to_string(from + PieceSize - 1) +
                                       "), 0)";
            const std::string piece =
                file ? effectError(lookAlike, script) : effectError(scriptControl, script);
            result += piece;
            if (piece.size() < PieceSize) {
                return result;
            }
        }
    }
    static constexpr size_t PieceSize = 900;

    // The cases give in a script of a project and of a file what they give in the library alone; the
    // argument cases are checked in a file's script.
    void expectAsTheLibrary(const char* cases, const char* argumentCases) {
        const std::string library = libraryResult(cases);
        ASSERT_GT(library.size(), 1000u) << library;
        expectSameLines(hostResult(cases, false), library);
        expectSameLines(hostResult(cases, true), library);
        expectSameLines(hostResult(argumentCases, true), libraryResult(argumentCases));
    }

    TestSupport::LogCapture log;
    Plugin::ScriptPluginService service;
    std::shared_ptr<Plugin::LuaBase> language;
    ScriptMovement movement{u"move.tra2", "", service};
    ItemList list;
    EffectItemNumber item{list, u"X", 0, -100, 100, 1};
    Edit::ObjectFrame object = TestObject{0, 10}.at(3);
    Render::RenderObject render;
    ScriptEdit scriptControl;
    LookAlike lookAlike;
    std::vector<Plugin::ScriptParameter> parameters;
};

} // namespace LuaTestSupport
