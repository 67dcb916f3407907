#pragma once

#include "core/Provider.h"
#include "effect/ScriptHost.h"
#include "objects/TextInput.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Plugin {

class LuaBase;

// The registry of the script languages, which script effects and movements select by name. Nothing
// is loaded when a language is registered; its library is bound when its first script runs.
class ScriptPluginService final : public ScriptService {
public:
    using Factory = std::function<std::shared_ptr<LuaBase>()>;

    // Registers "lua", then "luaJIT".
    ScriptPluginService();
    ScriptPluginService(const ScriptPluginService&) = delete;
    ScriptPluginService& operator=(const ScriptPluginService&) = delete;

    // A name already registered keeps its first language. A failure to make the language is shown in
    // an error box with `typeName`, and start-up goes on without it.
    void registerPlugin(const char* typeName, const Factory& make);
    std::shared_ptr<ScriptPlugin> findScriptPlugin(const char* name) const override;
    bool stopScripts(std::thread::id thread) override;
    std::optional<std::thread::id> heldUpBy(std::thread::id thread) const override;

private:
    // Text parts run in the default language.
    class TextParts final : public Effect::TextScriptHost {
    public:
        explicit TextParts(const ScriptPluginService& service) : service(service) {}
        std::u16string evaluate(std::string_view code, const Render::RenderObject* render) override;

    private:
        const ScriptPluginService& service;
        System::Provider<Effect::TextScriptHost> provider{*this};
    };

    std::map<std::string, std::shared_ptr<ScriptPlugin>, std::less<>> plugins;
    System::Provider<ScriptService> provider{*this};
    TextParts textParts{*this};
};

} // namespace Plugin
