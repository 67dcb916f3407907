#pragma once

#include "core/Provider.h"
#include "effect/MenuDefine.h"
#include "effect/MovementLookup.h"
#include "effect/MovementParams.h"
#include "effect/NameHash.h"
#include "effect/Palette.h"
#include "effect/ScriptPrototype.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace Effect {

class EffectBase;
class MovementBase;

// What the registry needs of one filter plug-in: its name, its menu label (empty for the default), whether it
// is an object of its own, and the maker of its prototype.
struct FilterPluginMaker {
    std::u16string name;
    std::u16string label;
    bool input = false;
    std::function<std::shared_ptr<EffectBase>()> make;
};

// The registry of effects and movements: one prototype per name, look-ups by untranslated name, the
// sorted menu lists and the choice of an effect for a dropped file. Built, changed and destroyed on the
// UI thread; createEffect and the look-ups also run on the render threads, which only read the maps while
// nothing changes them.
class EffectService : public MovementLookup {
public:
    using Registration = std::function<void(EffectService&)>;

    // Registers the built-in movements, then what registerBuiltinEffects registers (the built-in effects of
    // the objects and filters), then the movement presets.
    explicit EffectService(const Registration& registerBuiltinEffects = {});
    ~EffectService() override;
    EffectService(const EffectService&) = delete;
    EffectService& operator=(const EffectService&) = delete;

    // The registry while one exists, else null.
    static EffectService* instance();

    // Makes the prototype with make(); className names it in the error box when make() throws.
    std::shared_ptr<EffectBase> registerEffect(const char* className,
                                               const std::function<std::shared_ptr<EffectBase>()>& make);
    template <typename T> std::shared_ptr<EffectBase> registerEffect() {
        return registerEffect(typeid(T).name(), [] { return std::make_shared<T>(); });
    }
    // One effect per filter plug-in, in order; a definition without stored menu settings gets the
    // plug-in's label, else "カスタムオブジェクト" for an object and "加工" for a filter.
    void registerFilterPlugin(const std::vector<FilterPluginMaker>& makers);
    std::shared_ptr<const MovementBase>
    registerMovement(const char* className, const std::function<std::shared_ptr<const MovementBase>()>& make);

    EffectDefine& findEffect(std::u16string_view name) const;
    EffectDefine& findEffectByOldName(std::u16string_view name) const;
    std::u16string mapOldName(std::u16string_view name) const;
    std::shared_ptr<EffectBase> createEffect(std::u16string_view name) const;
    MovementDefine& findMovementDefine(std::u16string_view name) const;
    const EffectDefine& getOutputEffect(const EffectDefine& input) const;
    // The registry's own prototype of that name, as T; fails when it is missing or of another class.
    template <typename T> T& getDefaultEffect(std::u16string_view name) const {
        T* effect = dynamic_cast<T*>(findPrototype(name));
        if (!effect) {
            throwDefaultEffectNotFound(typeid(T).name());
        }
        return *effect;
    }

    // MovementLookup: number items find their movements here.
    const MovementBase& findMovement(std::u16string_view name) const override;
    const MovementBase& defaultMovement() const override;
    const MovementBase& timeControlMovement() const { return *timeControlMovement_; }
    const MovementBase& playRangeMovement() const { return *playRangeMovement_; }

    // One alias definition per file of %Alias% with the extension ("object" or "effect"), appended to the
    // alias list in file-name order; a file that fails shows an error box and the rest go on.
    void registerAlias(std::u16string_view extension, uint8_t aliasType);
    // After an alias file was written: every alias definition goes, storing its menu options, and the
    // list is made again, object aliases first. Pointers to alias definitions are invalid afterwards.
    void rebuildAliases();
    // The first alias definition of that name gets the label.
    void setAliasLabel(std::u16string_view name, const std::u16string& label);
    const std::vector<std::unique_ptr<AliasDefine>>& aliases() const { return aliases_; }

    // Script files. The classes come from the layers that define them, before the first discovery.
    void setScriptClasses(ScriptClasses classes) { scriptClasses_ = std::move(classes); }
    // The five files of the program folder, then the files of %Script% and of each sub-folder one level
    // down. Run inside the construction (from the Registration, after the built-in effects) it registers
    // every script; run later (the cache discard) it only gives registered scripts their new texts.
    void registerScriptEffects();
    // The script files of %Script%, or of its sub-folder, that pass the trust confirmation.
    void scanScriptFolder(const std::u16string* folder);
    // Registers, or reloads, every script of one file. folder: the sub-folder of %Script%, which labels the
    // scripts; wholeFileSplit: a file of the program folder; older: CP932 file run by the language named.
    void registerScriptEffect(const ScriptClass& type, const std::u16string& path,
                              const std::u16string* folder, bool wholeFileSplit, bool older,
                              const char* languageName);
    void registerScriptMovement(const std::u16string& path, const std::u16string* folder, bool wholeFileSplit,
                                bool older, const char* languageName);
    // The scripts of %Script% as {name or information text, kind}: animation effects, custom objects,
    // camera effects, then movements.
    std::vector<std::array<std::u16string, 2>> getScriptList() const;

    // Menu lists, sorted by each entry's "order"; effect entries first, then the aliases.
    std::vector<EffectMenuDefine*> getEffectMenuList(uint8_t kind, uint8_t media, uint8_t usage) const;
    std::vector<const std::u16string*> getEffectLabelList() const;
    std::vector<MovementDefine*>
    getMovementMenuList(const std::function<void(std::vector<MovementDefine*>&)>& callback = {}) const;

    // Dropped files.
    bool isSupportedFile(const std::u16string& path) const;
    const char16_t* createInputEffectForFile(const std::u16string& path) const;

    MovementParamsManager& movementParams() { return movementParams_; }
    PaletteManager& palettes() { return palettes_; }
    bool initialised() const { return initialised_; }

private:
    EffectBase* findPrototype(std::u16string_view name) const;
    [[noreturn]] static void throwDefaultEffectNotFound(const char* className);

    MovementParamsManager movementParams_;
    PaletteManager palettes_;
    bool initialised_ = false;
    ScriptClasses scriptClasses_;
    uint32_t counter_ = 0;
    NameMap<std::unique_ptr<EffectDefine>> effects_;
    NameMap<std::unique_ptr<MovementDefine>> movements_;
    std::vector<std::unique_ptr<AliasDefine>> aliases_;
    const MovementBase* defaultMovement_ = nullptr;
    const MovementBase* timeControlMovement_ = nullptr;
    const MovementBase* playRangeMovement_ = nullptr;
    // Number items find movements here once the built-in ones are registered.
    std::optional<System::Provider<MovementLookup>> movementProvider_;
    System::Provider<EffectService> provider_{*this};
};

// The readable class name of a type's run-time type information ("Effect::ColorFilter").
std::string className(const char* typeName);

} // namespace Effect
