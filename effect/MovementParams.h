#pragma once

#include "effect/EffectItemNumber.h"
#include "effect/MenuDefine.h"
#include "effect/NameHash.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Effect {

// One movement preset: a named list of numbers that the time setting pane applies as a number item's
// movement parameters. UI thread only.
class MovementParamsDefine : public Menu::MenuDefineBase {
public:
    MovementParamsDefine(std::u16string name, uint32_t order, std::string_view valueText);

    const char16_t* getKey() const override { return name.c_str(); }

    // The preset's numbers become the item's time curve, in the form the curve is stored.
    void applyTo(EffectItemNumber& item) const { item.timeCurve = values; }

    // The (key, value) lines of a preset file in file order; a file that cannot be opened gives none.
    static std::vector<std::pair<std::string, std::string>>
    loadMovementParamsFile(const std::u16string& path);
    // Writes the single line "params=" and the numbers; replaces the file whole.
    static void saveMovementParamsFile(const std::u16string& path, const std::vector<double>& values);
    // "%Default%/" + name + ".params", expanded; fails for a name that is no single file name.
    static std::u16string getUserPresetPath(std::u16string_view name);

    std::vector<double> values;
    std::u16string name;

private:
    // The numbers are read before the menu options are bound, so that a bad line leaves no section.
    MovementParamsDefine(std::u16string name, uint32_t order, std::vector<double> values);
};

// The movement presets of the program and of the user, reloaded after the user saved one.
// UI thread only.
class MovementParamsManager {
public:
    // Rebuilds every preset from preset.params beside the program and the *.params files of %Default%.
    void reload();
    // Registers every line of one file; user files name multi-line presets "key@file".
    void registerMovementParams(const std::u16string& path, bool presetFile);

    MovementParamsDefine* find(std::u16string_view name) const;
    std::vector<MovementParamsDefine*> getMenuList() const;
    std::vector<const std::u16string*> getLabelList() const;

private:
    NameMap<std::unique_ptr<MovementParamsDefine>> presets;
    uint32_t counter = 0;
};

} // namespace Effect
