#pragma once

#include "effect/ScriptFile.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace Effect {

class EffectBase;

// What discovery asks of the prototype of a script effect (custom object, animation effect, camera
// effect, scene change); the script effect classes implement it. UI thread only.
class ScriptPrototype {
public:
    virtual ~ScriptPrototype() = default;
    // Takes the script's text and folder and reads its header (ScriptParamsReader). A "--label" writes into
    // labelTarget when there is one; languageName null means the default language.
    virtual void setScript(ScriptFileParser::ScriptSection section, const std::u16string& directory,
                           std::u16string* labelTarget, const char* languageName) = 0;
    // The cache discard's reload: a new text under the header read before; compiled shaders go with the old
    // text. Runs inside an edit update scope.
    virtual void reloadScript(ScriptFileParser::ScriptSection section) = 0;
    virtual const std::u16string& scriptDirectory() const = 0;
    // The "--information" text.
    virtual const std::u16string& scriptInformation() const = 0;
};

// One class of script effects: makes a prototype whose name is the script's name.
struct ScriptClass {
    const std::type_info* type = nullptr;
    std::function<std::shared_ptr<EffectBase>(const std::u16string& name)> make;

    template <typename T> static ScriptClass of() {
        return {&typeid(T), [](const std::u16string& name) { return std::make_shared<T>(name); }};
    }
};

// The classes by kind of script file; a class left empty leaves its files unread.
struct ScriptClasses {
    ScriptClass input;       // obj2, obj
    ScriptClass filter;      // anm2, anm
    ScriptClass camera;      // cam2, cam
    ScriptClass sceneChange; // scn2, scn
};

} // namespace Effect
