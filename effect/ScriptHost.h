#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace Edit {
struct ObjectFrame;
}
namespace Effect {
class EffectBase;
class EffectItemNumber;
class MovementBase;
struct SectionPosition;
} // namespace Effect
namespace Render {
struct RenderObject;
}

// What the effect framework uses of the script host; the script host implements these interfaces.
namespace Plugin {

// What a run takes of its script file besides the source: the name its log lines carry and the folder
// its modules are looked for in (empty: none).
struct ScriptRecord {
    std::u16string name;
    std::u16string folder;
};

// One run of a script on the calling thread. Holds its language's lock from creation to destruction,
// so runs of one language never overlap across threads and nest on one thread.
class ScriptPluginInstance {
public:
    virtual ~ScriptPluginInstance() = default;
    // Runs an effect script; a script error fails with its text.
    virtual void executeEffect(std::string_view source) = 0;
    // Runs a movement script and returns the number it yields; a script error fails with its text.
    virtual double executeMovement(std::string_view source) = 0;
};

// One script language.
class ScriptPlugin {
public:
    virtual ~ScriptPlugin() = default;
    // An instance for one evaluation of a script movement.
    virtual std::unique_ptr<ScriptPluginInstance> createInstance(const Effect::MovementBase& movement,
                                                                 const Effect::EffectItemNumber& item,
                                                                 const Effect::SectionPosition& position,
                                                                 const Edit::ObjectFrame& render) = 0;
    // An instance for one run of an effect's script on the object of `render`.
    virtual std::unique_ptr<ScriptPluginInstance> createInstance(const Effect::EffectBase& effect,
                                                                 Render::RenderObject& render,
                                                                 const ScriptRecord& record) = 0;
};

class ScriptService {
public:
    virtual ~ScriptService() = default;
    // The language of that name; null means "luaJIT". An unknown name fails with "not found script plugin.".
    virtual std::shared_ptr<ScriptPlugin> findScriptPlugin(const char* name) const = 0;
    // Stops the script run active on that thread, nested runs included, with the error "script stopped.":
    // for a run the UI thread gave up waiting on, or whose work was dropped. Any thread.
    virtual void stopScripts(std::thread::id thread) = 0;
};

} // namespace Plugin
