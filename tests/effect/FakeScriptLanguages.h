/*
 * Supplies a script service that tests can use without a script engine. A lookup goes through a
 * map from language name to a shared NamedLanguage, and nameOf turns the result back into text
 * that a test can compare. Both createInstance overloads return null, so no script ever runs here.
 */
#pragma once

#include "core/Error.h"
#include "core/Provider.h"
#include "effect/ScriptHost.h"

#include <map>
#include <memory>
#include <string>

namespace TestSupport {

// A script language that only tells its name.
class NamedLanguage : public Plugin::ScriptPlugin {
public:
    explicit NamedLanguage(std::string name) : name(std::move(name)) {}
    std::unique_ptr<Plugin::ScriptPluginInstance> createInstance(const Effect::MovementBase&,
                                                                 const Effect::EffectItemNumber&,
                                                                 const Effect::SectionPosition&,
                                                                 const Edit::ObjectFrame&) override {
        return nullptr;
    }
    std::unique_ptr<Plugin::ScriptPluginInstance>
    createInstance(const Effect::EffectBase&, Render::RenderObject&, const Plugin::ScriptRecord&) override {
        return nullptr;
    }
    std::string name;
};

// Stands for the script service with the languages "lua" and "luaJIT", the default.
class FakeScriptLanguages : public Plugin::ScriptService {
public:
    // A null name selects "luaJIT". A name that is not in the map throws instead of returning
    // null.
    std::shared_ptr<Plugin::ScriptPlugin> findScriptPlugin(const char* name) const override {
        const auto found = languages.find(name ? name : "luaJIT");
        if (found == languages.end())
            throw System::Error::withNote("Plugin::ScriptService::findScriptPlugin",
                                          "not found script plugin.", name);
        return found->second;
    }
    bool stopScripts(std::thread::id) override { return false; }
    std::optional<std::thread::id> heldUpBy(std::thread::id) const override { return std::nullopt; }
    // The cast is unchecked, so the pointer must be null or come from this map. Null gives "none".
    static std::string nameOf(const std::shared_ptr<Plugin::ScriptPlugin>& language) {
        return language ? static_cast<const NamedLanguage&>(*language).name : std::string("none");
    }

    std::map<std::string, std::shared_ptr<NamedLanguage>> languages{
        {"lua", std::make_shared<NamedLanguage>("lua")},
        {"luaJIT", std::make_shared<NamedLanguage>("luaJIT")}};

private:
    // Declared after the map, so the languages exist before the service is registered and outlive
    // that registration.
    System::Provider<Plugin::ScriptService> provider_{*this};
};

} // namespace TestSupport
