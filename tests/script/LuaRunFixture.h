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
