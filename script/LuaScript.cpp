/*
 * Makes the runs of one Lua language and keeps the states they share. A script run gets a
 * LuaInstance bound to this object, while a text part is run to its end inside evaluateText.
 * Shared states sit in levels_: takeLevel hands out an index and releaseLevel frees it, so the two
 * must pair under the language lock. The library is loaded by the first call that needs a state,
 * before api() is used to make it.
 */
#include "script/LuaScript.h"

#include "core/Error.h"
#include "effect/MovementBase.h"
#include "render/RenderObject.h"
#include "render/ScriptEdit.h"
#include "script/LuaInstance.h"
#include "script/ScriptContext.h"

#include <algorithm>

namespace Plugin {

LuaBase::LuaBase(std::u16string information, std::string name, std::u16string libraryFile)
    : information_(std::move(information)), name_(std::move(name)), libraryFile_(std::move(libraryFile)) {
}

LuaBase::~LuaBase() {
    // takeLevel loads the library before it makes a state, so without one there is nothing to
    // close.
    if (!loaded()) {
        return;
    }
    ScriptContext& current = ScriptContext::current();
    // A copy, because `current` refers to the live context that the next line overwrites.
    const ScriptContext saved = current;
    current = ScriptContext{nullptr, &api(), nullptr};
    for (const Level& slot : levels_) {
        // Null after a fault or a failed creation. close() forgets the Lua state, so the later
        // destruction of levels_ doesn't close it again outside this context.
        if (slot.state) {
            slot.state->close();
        }
    }
    current = saved;
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createInstance(const Effect::MovementBase& movement,
                                                              const Effect::EffectItemNumber& item,
                                                              const Effect::SectionPosition& position,
                                                              const Edit::ObjectFrame& render) {
    LuaInstance::Target target;
    // The target holds addresses, not copies: the caller's objects must outlive their use by the
    // run.
    target.render = &render;
    target.movement = &movement;
    target.item = &item;
    target.section = &position;
    // The movement's name is copied only when the run logs.
    static const ScriptRecord unnamed;
    return std::make_unique<LuaInstance>(*this, target, unnamed, LuaLibraries::All);
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createInstance(const Effect::EffectBase& effect,
                                                              Render::RenderObject& render,
                                                              const ScriptRecord& record) {
    LuaInstance::Target target;
    target.render = &render;
    target.renderTarget = &render;
    target.effect = &effect;
    // The script-control effect's source comes from the project, not from a script file.
    const bool fromProject = dynamic_cast<const Effect::ScriptEdit*>(&effect) != nullptr;
    return std::make_unique<LuaInstance>(*this, target, record,
                                         fromProject ? LuaLibraries::Restricted : LuaLibraries::All);
}

std::u16string LuaBase::evaluateText(std::string_view code, const Render::RenderObject* render) {
    LuaInstance::Target target;
    target.render = render;
    LuaInstance run(*this, target, ScriptRecord{u"Effect::TextInput::expandScript", {}, {}},
                    LuaLibraries::RestrictedWithClock);
    run.executeText(code);
    return run.messageText();
}

uint32_t LuaBase::takeLevel() {
    const std::thread::id self = std::this_thread::get_id();
    const auto own =
        std::count_if(levels_.begin(), levels_.end(), [&](const Level& slot) { return slot.user == self; });
    if (static_cast<uint32_t>(own) >= MaxLevels) {
        throw System::Error::withNote("Plugin::LuaBase::createLuaState",
                                      "lua recursive call limit exceeded.");
    }
    // A free slot holds the default thread id, which no running thread has. With users {A, B,
    // none}, a nested run of A counts one level of its own and gets index 2; with {A, B} the
    // search ends at index 2 too, and the slot is appended.
    const auto free = std::find_if(levels_.begin(), levels_.end(),
                                   [](const Level& slot) { return slot.user == std::thread::id(); });
    const auto index = static_cast<uint32_t>(free - levels_.begin());
    if (free == levels_.end()) {
        levels_.emplace_back();
    }
    Level& taken = levels_[index];
    if (!taken.state) {
        loadModule(libraryFile_);
        taken.state = std::make_unique<LuaState>(api(), LuaLibraries::All, "Plugin::LuaBase::createLuaState");
    }
    // Set last: if loading or making the state throws, the slot stays free and the next call tries
    // again.
    taken.user = self;
    return index;
}

uint32_t LuaBase::level() const {
    return static_cast<uint32_t>(std::count_if(
        levels_.begin(), levels_.end(), [](const Level& slot) { return slot.user != std::thread::id(); }));
}

std::unique_ptr<LuaState> LuaBase::createLuaStateRestricted(LuaLibraries libraries) {
    loadModule(libraryFile_);
    return std::make_unique<LuaState>(api(), libraries, "Plugin::LuaBase::createLuaStateRestricted");
}

void LuaBase::releaseLevel(uint32_t level, bool faulted) {
    Level& released = levels_[level];
    // The slot is freed but not erased, so the indices that other runs hold stay right.
    released.user = std::thread::id();
    if (faulted) {
        // drop() frees the blocks without lua_close; reset() alone would run it on the faulted
        // state.
        released.state->drop();
        released.state.reset();
    }
}

LuaScript::LuaScript() : LuaBase(u"Lua5.1.4", "lua", u"liblua5.1.so.0") {
}

LuaJitScript::LuaJitScript() : LuaBase(u"LuaJIT2.1", "luaJIT", u"libluajit-5.1.so.2") {
}

} // namespace Plugin
