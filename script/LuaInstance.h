#pragma once

#include "effect/ScriptHost.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "script/LuaState.h"
#include "script/RunClock.h"
#include "script/ScriptContext.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Plugin {

class LuaBase;

// How obj.getpixel and obj.putpixel read and write pixels, and the straight-colour copy obj.getpixel
// reads from, so that a loop over the pixels reads the GPU once. They live as long as the run.
struct PixelState {
    uint32_t type = 0; // 0 colour and alpha, 1 red green blue alpha, 2 Y Cb Cr alpha
    bool getFrame = false;
    bool putFrame = false;
    int32_t blend = -1;
    std::shared_ptr<Media::ImageBuffer> cache;
    const Media::RenderBuffer* cacheSource = nullptr; // identity only
    // The run's bufferChanges() when the object image was copied: a later picture at the same address
    // is another picture.
    uint64_t cacheChanges = 0;

    void dropCache() {
        cache.reset();
        cacheSource = nullptr;
    }
};

// One run of a Lua script: it holds its language's lock, takes the state of the next level (or a state
// of its own) and is the thread's current script context from construction to destruction. Lives on
// the stack of the thread that runs it. A run of the other language nested in it has the lock let go
// until it ends.
class LuaInstance final : public ScriptPluginInstance {
public:
    // What the run is for: an effect run sets the render target and the effect, a movement run the
    // movement, its item and the section position. `render` is set for both.
    struct Target {
        const Edit::ObjectFrame* render = nullptr;
        Render::RenderObject* renderTarget = nullptr;
        const Effect::EffectBase* effect = nullptr;
        const Effect::MovementBase* movement = nullptr;
        const Effect::EffectItemNumber* item = nullptr;
        const Effect::SectionPosition* section = nullptr;
    };

    // Fails, with the lock released and the level unchanged, when no state can be had.
    LuaInstance(LuaBase& plugin, const Target& target, const ScriptRecord& record, LuaLibraries libraries);
    ~LuaInstance() override;
    LuaInstance(const LuaInstance&) = delete;
    LuaInstance& operator=(const LuaInstance&) = delete;
    // Blocks are reused per thread.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    void executeEffect(std::string_view source) override;
    // Runs code without variables: a text part.
    void executeText(std::string_view source);
    double executeMovement(std::string_view source) override;

    // The script's parameters: "@" names into the Lua text in front of the script, other names into obj.
    void setScriptVariables();
    // The render object into obj, and obj's placement fields back; effect runs only.
    void setObjectVariables();
    void getObjectVariables();
    // Fields of the table on top of the stack, which is obj inside a VariableAccessSection; no
    // metamethod of the script's runs.
    double getFieldNumber(const char* name) const;
    void setFieldNumber(const char* name, double value) const;
    void setFieldBoolean(const char* name, bool value) const;

    // Keeps the global obj on top of the stack for its life; "obj table not defined" when it is no table.
    class VariableAccessSection {
    public:
        explicit VariableAccessSection(const LuaInstance& run);
        ~VariableAccessSection();
        VariableAccessSection(const VariableAccessSection&) = delete;
        VariableAccessSection& operator=(const VariableAccessSection&) = delete;

    private:
        const LuaInstance& run;
    };

    // The accessors of the API functions; each fails with "not effect script." or "not movement
    // script." when the run is of the other kind.
    Render::RenderObject& getRenderVideoTarget() const;
    const Effect::EffectBase& getEffect() const;
    const Effect::MovementBase& getMovement() const;
    const Effect::EffectItemNumber& getEffectItem() const;
    const Effect::SectionPosition& getTargetSection() const;
    // The object of the run; "not effect script." while a text is measured.
    const Edit::ObjectFrame& renderObject() const;
    bool isMovement() const { return target.movement != nullptr; }
    // A movement run names its movement only when something is logged.
    const ScriptRecord& record() const;
    // The running effect's number item of a script parameter name: "track0" for "0", "@local size"
    // for "size"; null when there is none or it is no number item. Effect runs only.
    const Effect::EffectItemNumber* findNumberItem(std::string_view name) const;
    // A path of the script, UTF-8: kept when absolute, else taken from the script's folder.
    std::u16string resolveScriptPath(std::string_view path) const;
    Platform::Lua::State* state() const { return state_->get(); }
    const Platform::Lua::Api& api() const { return *api_; }
    // Milliseconds since the protected call of the run began.
    double elapsedMilliseconds() const { return RunClock::millisecondsSince(started); }

    // The Lua text in front of the script that setScriptVariables built; one buffer per thread.
    static std::string& parameterPrefix();
    // The run of the calling thread, or null outside every run.
    static LuaInstance* current() { return ScriptContext::current().instance; }

    PixelState pixels;
    // Where obj.draw and obj.drawpoly draw: a buffer of the frame cache, or null for the frame.
    std::shared_ptr<Media::ResourceBuffer> drawTarget;

private:
    // Runs `body` in the fault guard of the run, with `place` in a fault's report; a fault marks the
    // state as faulted.
    template <class Body> void guarded(const Body& body, const char* place);
    void begin();
    // Loads the Lua text and calls it protected; the error path on failure.
    void call(std::string_view text, int results);
    void setPackagePath();
    const std::u16string& moduleFolder() const;
    void addParameter(const ScriptParameter& parameter, std::string& prefix) const;
    // The error path: the error value on top of the stack is logged with an excerpt of `text` and
    // raised as the run's error.
    [[noreturn]] void fail(std::string_view text);
    void logError(std::string_view message, std::string_view text) const;

    // The thread's hold on the lock of one language at a time: a run lets go of the other language's,
    // held by the runs it nests in, and takes it back when it ends. So a thread never waits for a lock
    // while it holds one, and two threads nesting the languages in opposite orders cannot wait for each
    // other; the outer runs' states stay theirs, their levels being in use. While it waits, the thread is
    // marked as waiting for the lock; while it holds it, as its holder.
    class LanguageHold {
    public:
        explicit LanguageHold(LanguageLock& lock);
        ~LanguageHold();
        LanguageHold(const LanguageHold&) = delete;
        LanguageHold& operator=(const LanguageHold&) = delete;

    private:
        // The lock the thread holds, and how often.
        struct Held {
            LanguageLock* lock = nullptr;
            uint32_t depth = 0;
        };

        bool outerIsOther() const { return outer_.lock && outer_.lock != &lock_; }
        void takeBackOuter();
        // Takes the lock `depth` times, or lets go of it as often.
        static void take(LanguageLock& lock, uint32_t depth);
        static void letGo(LanguageLock& lock, uint32_t depth);

        static thread_local Held held_;
        LanguageLock& lock_;
        const Held outer_;
    };

    LuaBase& plugin;
    const Target target;
    mutable ScriptRecord record_;
    LanguageHold hold;
    std::unique_ptr<LuaState> privateState;
    LuaState* state_ = nullptr;
    uint32_t level = 0;
    bool faulted = false;
    const Platform::Lua::Api* api_ = nullptr;
    ScriptContext saved;
    RunClock::Stamp started;
};

} // namespace Plugin
