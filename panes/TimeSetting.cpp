/*
 * Picks which number items of an object can have their time curve edited, builds the title shown
 * for such an item, and runs the dialogue that saves a curve as a preset. Both searches go through
 * targetsOf(), so the menu of candidates and the choice on focus follow the same filter. Nothing
 * is kept between calls; a target holds shared pointers to its object and effect beside the bare
 * item pointer.
 */
#include "panes/TimeSetting.h"

#include "core/File.h"
#include "core/Log.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "effect/MovementBase.h"
#include "effect/MovementParams.h"
#include "timeline/Object.h"

#include <filesystem>
#include <system_error>

namespace Component {

namespace {

// The first member of a group that moves as one, else the item itself.
bool listedForItsGroup(const Effect::EffectItemNumber& item) {
    // Ungrouped items and items of a group without members count as listed; in a grouped X, Y, Z
    // just X passes.
    return !item.group || !item.group->grouped || item.group->members.empty() ||
           item.group->members.front() == &item;
}

std::vector<EffectItemTarget> targetsOf(const std::shared_ptr<Edit::Object>& object,
                                        const std::shared_ptr<Effect::EffectBase>& effect) {
    std::vector<EffectItemTarget> targets;
    for (Effect::EffectItem* item : effect->items()) {
        auto* number = dynamic_cast<Effect::EffectItemNumber*>(item);
        if (number && supportsTimeControl(*number) && listedForItsGroup(*number))
            targets.push_back({object, effect, number});
    }
    return targets;
}

bool fileExists(const std::u16string& path) {
    // A query that fails reads as "no such file" instead of throwing, so the save loop goes on
    // without asking.
    std::error_code ignored;
    return std::filesystem::exists(System::toUtf8String(path), ignored);
}

} // namespace

bool supportsTimeControl(const Effect::EffectItemNumber& item) {
    return item.movement && item.movement->hasTimeControl();
}

std::vector<EffectItemTarget> collectTimeControlTargets(const std::shared_ptr<Edit::Object>& object) {
    std::vector<EffectItemTarget> targets;
    if (!object)
        return targets;
    for (const std::shared_ptr<Effect::EffectBase>& effect : object->effects) {
        std::vector<EffectItemTarget> own = targetsOf(object, effect);
        targets.insert(targets.end(), own.begin(), own.end());
    }
    return targets;
}

std::optional<EffectItemTarget> focusTimeControlTarget(const std::shared_ptr<Edit::Object>& object) {
    if (!object || object->effects.empty())
        return std::nullopt;
    // With an input in front the effect at index 1 is taken; an input standing alone gives no
    // target.
    const bool input = object->effects.front()->kind() == Effect::kKindInput;
    if (input && object->effects.size() < 2)
        return std::nullopt;
    const std::vector<EffectItemTarget> targets = targetsOf(object, object->effects[input ? 1 : 0]);
    if (targets.empty())
        return std::nullopt;
    return targets.front();
}

std::u16string getTargetName(const EffectItemTarget& target) {
    const Effect::EffectBase* named = target.effect.get();
    if (named->kind() == Effect::kKindOutput && !target.object->effects.empty())
        named = target.object->effects.front().get();
    std::u16string name = Effect::translateEffectName(named->name()) + u" [";
    const Effect::EffectItemNumberGroup* group = target.item->group;
    if (!group || !group->grouped || group->members.empty())
        return name + Effect::translateEffectName(target.item->name().c_str()) + u"]";
    size_t start = 0;
    while (start < group->members.size() && group->members[start] != target.item)
        ++start;
    // The names start at the target: for members X, Y, Z and target Y, start is 1 and the order is
    // Y, Z, X. A target not found leaves start at the size, which the modulo turns into 0.
    start %= group->members.size();
    for (size_t i = 0; i < group->members.size(); ++i) {
        if (i > 0)
            name += u',';
        name +=
            Effect::translateEffectName(group->members[(start + i) % group->members.size()]->name().c_str());
    }
    return name + u"]";
}

bool saveTimeControlPreset(const std::vector<double>& curve, Effect::MovementParamsManager& presets,
                           const PresetSaveDialogs& dialogs) {
    std::vector<std::u16string> labels;
    for (const std::u16string* label : presets.getLabelList())
        labels.push_back(*label);
    // Declared outside the loop, so a refused name comes back filled in when the question is asked
    // again.
    std::u16string name, label, path;
    for (;;) {
        if (!dialogs.askName(name, label, labels))
            return false;
        // A name that is no single file name would write elsewhere: ask again.
        if (!System::File::isSafeFileName(name))
            continue;
        path = Effect::MovementParamsDefine::getUserPresetPath(name);
        // Declining to overwrite also leads back to the name question.
        if (!fileExists(path) || dialogs.confirm(u"同名のプリセットが存在しています\n上書きしますか？"))
            break;
    }
    // A failed write is reported but does not end the save: the list is still reloaded and the
    // result is true, since false stands for a cancelled question.
    try {
        Effect::MovementParamsDefine::saveMovementParamsFile(path, curve);
    } catch (const std::exception& failure) {
        System::Log::error("Component::saveTimeControlPreset", "%s", failure.what());
        dialogs.showError(u"プリセットの保存に失敗しました");
    }
    // The lookup follows the reload, so the label goes to an entry of the new list.
    presets.reload();
    if (Effect::MovementParamsDefine* preset = presets.find(name))
        preset->label = label;
    return true;
}

} // namespace Component
