/*
 * Keeps the script languages in a map from name to shared instance and hands them out to callers.
 * The constructor fills the map through registerPlugin, and findScriptPlugin then reads it, both
 * for callers that name a language and for text parts, whose evaluate asks for the default one.
 * Stop requests and lock queries touch none of this state and go straight to ScriptWatchdog.
 */
#include "script/ScriptPluginService.h"

#include "core/Error.h"
#include "core/ErrorDialogs.h"
#include "core/Log.h"
#include "core/Text.h"
#include "script/LuaScript.h"
#include "script/ScriptContext.h"

namespace Plugin {

ScriptPluginService::ScriptPluginService() {
    registerPlugin("Plugin::LuaScript", [] { return std::make_shared<LuaScript>(); });
    registerPlugin("Plugin::LuaJitScript", [] { return std::make_shared<LuaJitScript>(); });
}

void ScriptPluginService::registerPlugin(const char* typeName, const Factory& make) {
    std::shared_ptr<LuaBase> language;
    // The factory, the name lookup and the insertion all sit in the try, so an exception derived
    // from std::exception in one of them leaves the constructor running with the next language.
    try {
        language = make();
        plugins.emplace(language->name(), language);
    } catch (const std::exception& e) {
        const std::u16string text = System::String::format(u"failed to register script plugin. [%s]\n\n%s",
                                                           System::toWideString(typeName).c_str(),
                                                           System::toWideString(e.what()).c_str());
        if (auto* dialogs = System::findService<System::ErrorDialogs>())
            dialogs->showError(text);
        else
            System::Log::error("Plugin::ScriptService::registerPlugin", u"%s", text.c_str());
        return;
    }
    System::Log::info("Plugin::ScriptService::registerPlugin", u"register script plugin [%s]",
                      language->information().c_str());
}

std::shared_ptr<ScriptPlugin> ScriptPluginService::findScriptPlugin(const char* name) const {
    // Null selects "luaJIT"; an unknown name throws instead of falling back to that default.
    const auto found = plugins.find(name ? name : "luaJIT");
    if (found == plugins.end()) {
        throw System::Error::withNote("Plugin::ScriptService::findScriptPlugin", "not found script plugin.",
                                      name);
    }
    return found->second;
}

std::u16string ScriptPluginService::TextParts::evaluate(std::string_view code,
                                                        const Render::RenderObject* render) {
    // The unchecked downcast holds because registerPlugin is the one place that fills the map, and
    // its factories return LuaBase. Another kind of ScriptPlugin in the map would break it.
    const auto language = std::static_pointer_cast<LuaBase>(service.findScriptPlugin(nullptr));
    return language->evaluateText(code, render);
}

bool ScriptPluginService::stopScripts(std::thread::id thread) {
    return ScriptWatchdog::stop(thread);
}

std::optional<std::thread::id> ScriptPluginService::heldUpBy(std::thread::id thread) const {
    return ScriptWatchdog::heldUpBy(thread);
}

} // namespace Plugin
