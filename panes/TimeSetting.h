#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Edit {
class Object;
}

namespace Effect {
class EffectBase;
class EffectItemNumber;
class MovementParamsManager;
} // namespace Effect

namespace Component {

// A number item whose time curve the time setting pane edits, with the effect and object owning it.
struct EffectItemTarget {
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemNumber* item = nullptr;
};

bool supportsTimeControl(const Effect::EffectItemNumber& item);
// Every number item of the object's effects whose movement has time control; of a group that moves as
// one, only its first member.
std::vector<EffectItemTarget> collectTimeControlTargets(const std::shared_ptr<Edit::Object>& object);
// What focusing the object shows: the first such item of the output effect when the first effect is an
// input, else of the first effect.
std::optional<EffectItemTarget> focusTimeControlTarget(const std::shared_ptr<Edit::Object>& object);
// The effect's name (the object's first for an output) and the item names in brackets; a group names
// every member, starting from the target and going round.
std::u16string getTargetName(const EffectItemTarget& target);

// The questions of saving a preset; the time setting pane answers them with its dialogs.
struct PresetSaveDialogs {
    // The name and label, shown filled in; false when cancelled.
    std::function<bool(std::u16string& name, std::u16string& label,
                       const std::vector<std::u16string>& labels)>
        askName;
    std::function<bool(const std::u16string& question)> confirm;
    std::function<void(const std::u16string& message)> showError;
};
// Asks for a name until it is a single file name that is free or may be overwritten, writes the curve
// as %Default%/<name>.params and lists the presets anew, giving the entry of that name the label; the
// presets are listed anew after a failed write too. False when cancelled.
bool saveTimeControlPreset(const std::vector<double>& curve, Effect::MovementParamsManager& presets,
                           const PresetSaveDialogs& dialogs);

} // namespace Component
