#pragma once

#include "media/RenderBufferPtr.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace Edit {
struct ObjectFrame;
}
namespace Effect {
class EffectBase;
class EffectItem;
class EffectItemNumber;
class MovementBase;
struct SectionPosition;
} // namespace Effect
namespace Render {
struct RenderObject;
}

// What the effect framework uses of the script host; the script host implements these interfaces.
namespace Plugin {

// A parameter of a script effect: the variable name its header declared, the effect's item and the
// script's own default of it (the template item; null when there is none).
struct ScriptParameter {
    std::string name;
    const Effect::EffectItem* item = nullptr;
    const Effect::EffectItem* defaultItem = nullptr;
};

// What a run takes of its script file besides the source: the name its log lines carry, the folder its
// modules are looked for in (empty: none) and, for an effect, its parameters in the header's order.
struct ScriptRecord {
    std::u16string name;
    std::u16string folder;
    std::span<const ScriptParameter> parameters;
};

// One run of a script on the calling thread. Holds its language's lock from creation to destruction,
// but for the runs of another language nested in it, so one language runs on one thread at a time and
// runs nest on one thread.
class ScriptPluginInstance {
public:
    // Out of line, where the picture's class is whole.
    ScriptPluginInstance();
    virtual ~ScriptPluginInstance();
    ScriptPluginInstance(const ScriptPluginInstance&) = delete;
    ScriptPluginInstance& operator=(const ScriptPluginInstance&) = delete;
    // Runs an effect script; a script error fails with its text.
    virtual void executeEffect(std::string_view source) = 0;
    // Runs a movement script and returns the number it yields; a script error fails with its text.
    virtual double executeMovement(std::string_view source) = 0;

    // The object's picture while an effect runs: the caller puts it in before the run and takes it out
    // after it; scripts read and replace it.
    void replaceBuffer(Media::RenderBufferPtr image);
    Media::RenderBufferPtr takeBuffer();
    Media::RenderBuffer* buffer() const { return image_.get(); }
    // Counts the pictures the run had: a picture put in where another was freed may have its address.
    uint64_t bufferChanges() const { return bufferChanges_; }
    // Set once the script drew the picture into the frame itself: the run's end does not output it again.
    bool drawn() const { return drawn_; }
    void setDrawn(bool drawn) { drawn_ = drawn; }

    // A scene change script's progress, from 0 to 1; 0 for every other run.
    float sceneChangeProgress() const { return sceneChangeProgress_; }
    void setSceneChangeProgress(float progress) { sceneChangeProgress_ = progress; }

    // What the script wrote with mes during the run.
    const std::u16string& messageText() const { return message_; }
    void appendMessage(std::u16string_view text) { message_ += text; }

private:
    Media::RenderBufferPtr image_;
    uint64_t bufferChanges_ = 0;
    std::u16string message_;
    float sceneChangeProgress_ = 0.0f;
    bool drawn_ = false;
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
    // for a run the UI thread gave up waiting on, or whose work was dropped. True when a run was stopped.
    // Any thread.
    virtual bool stopScripts(std::thread::id thread) = 0;
    // When that thread waits for a script language: the thread whose run holds the language, none while
    // no thread does; nothing when it waits for no language. Any thread.
    virtual std::optional<std::thread::id> heldUpBy(std::thread::id thread) const = 0;
};

} // namespace Plugin
