#pragma once

#include <memory>
#include <string_view>

namespace Edit {
struct ObjectFrame;
}
namespace Effect {
class EffectItemNumber;
class MovementBase;
struct SectionPosition;
} // namespace Effect

// What the effect framework uses of the script host; the script host implements these interfaces.
namespace Plugin {

// One run of a script. Holds its language's lock from creation to destruction.
class ScriptPluginInstance {
public:
    virtual ~ScriptPluginInstance() = default;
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
};

class ScriptService {
public:
    virtual ~ScriptService() = default;
    // The language of that name; null means "luaJIT". An unknown name fails with "not found script plugin.".
    virtual std::shared_ptr<ScriptPlugin> findScriptPlugin(const char* name) const = 0;
};

} // namespace Plugin
