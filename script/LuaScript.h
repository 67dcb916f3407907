#pragma once

#include "effect/ScriptHost.h"
#include "script/LuaModule.h"

#include <string>

namespace Plugin {

// A script language over one Lua library, which it binds when its first state is made.
class LuaBase : public ScriptPlugin, private LuaModule {
public:
    std::unique_ptr<ScriptPluginInstance> createInstance(const Effect::MovementBase& movement,
                                                         const Effect::EffectItemNumber& item,
                                                         const Effect::SectionPosition& position,
                                                         const Edit::ObjectFrame& render) override;

    // Shown when the language is registered.
    const std::u16string& information() const { return information_; }
    // What script headers select the language by.
    const std::string& name() const { return name_; }
    // The library's bare file name, found by the loader's search order.
    const std::u16string& libraryFile() const { return libraryFile_; }

protected:
    LuaBase(std::u16string information, std::string name, std::u16string libraryFile);

private:
    std::u16string information_;
    std::string name_;
    std::u16string libraryFile_;
};

// The reference implementation.
class LuaScript final : public LuaBase {
public:
    LuaScript();
};

// The just-in-time implementation with the same API; the default language.
class LuaJitScript final : public LuaBase {
public:
    LuaJitScript();
};

} // namespace Plugin
