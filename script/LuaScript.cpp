#include "script/LuaScript.h"

#include "core/Error.h"

namespace Plugin {

LuaBase::LuaBase(std::u16string information, std::string name, std::u16string libraryFile)
    : information_(std::move(information)), name_(std::move(name)), libraryFile_(std::move(libraryFile)) {
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createInstance(const Effect::MovementBase&,
                                                              const Effect::EffectItemNumber&,
                                                              const Effect::SectionPosition&,
                                                              const Edit::ObjectFrame&) {
    throw System::Error::withNote("Plugin::LuaBase::createInstance", "not implement.");
}

LuaScript::LuaScript() : LuaBase(u"Lua5.1.4", "lua", u"liblua5.1.so.0") {
}

LuaJitScript::LuaJitScript() : LuaBase(u"LuaJIT2.1", "luaJIT", u"libluajit-5.1.so.2") {
}

} // namespace Plugin
