#pragma once

#include "effect/ScriptHost.h"
#include "script/LuaModule.h"
#include "script/LuaState.h"
#include "script/ScriptContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Plugin {

// A script language over one Lua library, which it binds when its first state is made. Its states are
// one per level, reused by every run at that level. The lock is held by each run for its life, but while
// a run of the other language nested in it goes on (see LuaInstance); the states and the levels are
// touched only under it.
class LuaBase : public ScriptPlugin, private LuaModule {
public:
    // Runs of the language nested on one thread at most. Runs of other threads that wait for a run of the
    // other language nested in them hold levels too: past those, further levels are made.
    static constexpr uint32_t MaxLevels = 4;

    std::unique_ptr<ScriptPluginInstance> createInstance(const Effect::MovementBase& movement,
                                                         const Effect::EffectItemNumber& item,
                                                         const Effect::SectionPosition& position,
                                                         const Edit::ObjectFrame& render) override;
    std::unique_ptr<ScriptPluginInstance> createInstance(const Effect::EffectBase& effect,
                                                         Render::RenderObject& render,
                                                         const ScriptRecord& record) override;

    // Runs the code of a text part "<?code?>" for the object of `render` (null while the text is
    // measured) in a state of its own with the restricted libraries and the clock, and gives what it
    // wrote with mes. The object's variables are not handed over: the text object keeps its placement.
    std::u16string evaluateText(std::string_view code, const Render::RenderObject* render);

    // Shown when the language is registered.
    const std::u16string& information() const { return information_; }
    // What script headers select the language by.
    const std::string& name() const { return name_; }
    // The library's bare file name, found by the loader's search order.
    const std::u16string& libraryFile() const { return libraryFile_; }

    LanguageLock& lock() { return lock_; }
    // Called by the runs, with the lock held: takes the lowest free level, whose state is made on its
    // first use: a nested run on one thread takes the next one. With MaxLevels taken by the calling
    // thread's runs: "lua recursive call limit exceeded."; levels of other threads' runs never count.
    uint32_t takeLevel();
    LuaState& state(uint32_t level) { return *levels_[level].state; }
    // A state of its own for one run, with fewer libraries; the level is not touched.
    std::unique_ptr<LuaState> createLuaStateRestricted(LuaLibraries libraries);
    // The run at `level` ended; after a fault its state is dropped, and a new one made at the next use.
    void releaseLevel(uint32_t level, bool faulted);
    // Levels in use, by every thread.
    uint32_t level() const;
    const Platform::Lua::Api& api() const { return LuaModule::api(); }

    // Closes the states in a script context without a run: the API functions that their finalizers call
    // refuse. On the thread that destroys the language, with no run of it left.
    ~LuaBase() override;

protected:
    LuaBase(std::u16string information, std::string name, std::u16string libraryFile);

private:
    std::u16string information_;
    std::string name_;
    std::u16string libraryFile_;
    // A state and the thread whose run uses it; no thread while it is free.
    struct Level {
        std::unique_ptr<LuaState> state; // null until its first use and after a fault
        std::thread::id user;
    };

    LanguageLock lock_;
    std::vector<Level> levels_; // one per level ever reached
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
