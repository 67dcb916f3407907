/*
 * Runs the edit commands that switch effect flags, change movement settings, move the cursor by
 * section or time, flip view switches and fit control objects to the selected layers, and supplies
 * the clipboard and group menu entries. Commands that change objects open an update scope, mark
 * what must be refreshed, record undo before writing and end the scope. Several compare old and
 * new values first, so a call without effect leaves no undo step. View switches use a scope but
 * record no undo, and cursor moves go straight to EditService::setCurrentFrame.
 */
#include "core/Log.h"
#include "core/TranslateService.h"
#include "effect/EffectItems.h"
#include "effect/MovementBase.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <optional>

namespace Edit {
namespace {

using CommandSupport::beginRecord;

// Dereferenced without a test, so the edit service must exist before a command here runs.
EditService& service() {
    return *EditService::instance();
}

bool isTarget(const Scene& scene, const ObjectHandle& object) {
    const std::vector<ObjectHandle> targets = EditCommand::editTargets(scene);
    return std::find(targets.begin(), targets.end(), object) != targets.end();
}

// The object alone, or every edit target when the control key is held on one of them.
std::vector<ObjectHandle> toggled(const ObjectHandle& object) {
    const Scene& scene = *service().currentScene();
    // Control held over an object that is not an edit target still affects that object alone, as
    // does a missing key service.
    auto* keys = System::findService<KeyState>();
    if (keys && keys->controlHeld() && isTarget(scene, object))
        return EditCommand::editTargets(scene);
    return {object};
}

// The effects that switching an object on or off concerns: all of a filter object's, else its first.
std::vector<std::shared_ptr<Effect::EffectBase>> switchedEffects(const Object& object) {
    // The first effect's kind decides. A filter object with three effects yields all three; an
    // object that starts with an input effect and has two filters yields just the input, so the
    // filters keep their own switches.
    if (object.effects.empty())
        return {};
    if (object.effects.front()->kind() == Effect::kKindFilter)
        return object.effects;
    return {object.effects.front()};
}

// Sets one flag of the given effects of every object, unless every flag already has the value.
template <typename Effects>
void setEffectFlag(const std::vector<ObjectHandle>& objects, bool Effect::EffectBase::*flag, bool value,
                   const char* place, const char* format, int logged, Effects effectsOf) {
    // One differing flag is enough to go on, and then the flag of every listed effect is written
    // and recorded, including those that already match. An empty object list, or objects without
    // effects, ends here with no undo step.
    const bool changes = std::any_of(objects.begin(), objects.end(), [&](const ObjectHandle& object) {
        const auto effects = effectsOf(*object);
        return std::any_of(effects.begin(), effects.end(),
                           [&](const auto& e) { return (*e).*flag != value; });
    });
    if (!changes)
        return;
    System::Log::info(place, format, int(objects.size()), logged);
    UpdateSection scope = service().beginUpdate();
    scope.refreshSetting = scope.refreshTimeSetting = scope.refreshColorSetting = scope.notifyObject = true;
    Undo::UndoService& undo = beginRecord(scope);
    for (const ObjectHandle& object : objects) {
        // effectsOf returns a list of shared handles by value, so the write below reaches the
        // object's own effects even though the list is temporary. The undo entry comes before the
        // write because it must see the old flag.
        for (const auto& effect : effectsOf(*object)) {
            undo.add<Effect::EffectUndoUpdate>(effect);
            (*effect).*flag = value;
        }
    }
    scope.end();
}

// Names the one object concerned, for the commands that edit movement. A caller that needs a wider
// refresh adds its flags afterwards, as toggleMovementGroup does.
void setMovementFlags(UpdateSection& scope, const ObjectHandle& object) {
    scope.refreshTimeSetting = scope.notifyObject = true;
    scope.object = object;
}

// The format must take exactly one integer, the new state. Without a view switch service nothing
// is logged and no scope is opened.
void setViewSwitch(ViewSwitches::Switch which, bool value, const char* place, const char16_t* format) {
    auto* switches = System::findService<ViewSwitches>();
    if (!switches)
        return;
    System::Log::info(place, format, int(value));
    UpdateSection scope = service().beginUpdate();
    scope.refreshTimeSetting = scope.notifyObject = true;
    switches->setViewSwitch(which, value);
    scope.end();
}

std::u16string menuText(const char16_t* text) {
    return Translate::translateText(text);
}

// The selected control objects that do not yet reach the bottom-most selected layer, with the range
// that does.
std::vector<std::pair<ObjectHandle, int32_t>> layerRangeChanges(const Scene& scene) {
    const std::vector<ObjectHandle>& selection = scene.selection;
    // One object alone has no lower selected layer to reach, and without a control object there is
    // nothing to adjust.
    if (selection.size() < 2 || !scene.selectionHasControl)
        return {};
    const int32_t bottom = scene.selectionLastLayer;
    std::vector<std::pair<ObjectHandle, int32_t>> changes;
    for (const ObjectHandle& object : selection) {
        // An object already on the bottom layer would get a range of 0, so it is left as it is.
        // The check for effects guards the front() below and the one in adjustTargetLayerRange.
        if (!object->isControl || object->layer >= bottom || object->effects.empty())
            continue;
        // With the bottom-most selected layer at 7, a control object on layer 3 needs a range of
        // 4. If it already has 4 it is not listed, so an empty result means that nothing would
        // change.
        const int32_t range = bottom - object->layer;
        if (object->effects.front()->getLayerRange().value != range)
            changes.emplace_back(object, range);
    }
    return changes;
}

} // namespace

// Applies the given state rather than flipping the current one, so with several targets they all
// end up alike even if they differed before.
void EditCommand::toggleEnableObject(const ObjectHandle& object, bool enable) {
    setEnableObject(toggled(object), enable);
}

void EditCommand::setEnableObject(const std::vector<ObjectHandle>& objects, bool enable) {
    // The effect stores the opposite sense: enabling writes false to disabled, while the log shows
    // enable=1. That is why the flag value and the logged value are passed separately.
    setEffectFlag(objects, &Effect::EffectBase::disabled, !enable, "Edit::EditCommand::setEnableObject",
                  "set enable effect num=%d enable=%d", int(enable), switchedEffects);
}

void EditCommand::toggleLockObject(const ObjectHandle& object, bool lock) {
    setLockObject(toggled(object), lock);
}

void EditCommand::setLockObject(const std::vector<ObjectHandle>& objects, bool lock) {
    // Unlike enabling, locking covers the whole effect list of the object, whatever its first
    // effect is.
    setEffectFlag(objects, &Effect::EffectBase::locked, lock, "Edit::EditCommand::setLockObject",
                  "set lock effect num=%d lock=%d", int(lock),
                  [](const Object& object) { return object.effects; });
}

void EditCommand::setMovementSettings(const ObjectHandle& object, Effect::EffectItemNumber& item,
                                      const std::vector<double>& params) {
    // A grouped item shares its parameters with the members of its group, so they are all written
    // together. An item without a group, or in one that is switched off, changes alone.
    std::vector<Effect::EffectItemNumber*> items{&item};
    if (item.group && item.group->grouped)
        items = item.group->members;
    // Returns only if every item concerned already has these parameters; a single member that
    // differs causes the whole group to be written.
    if (std::all_of(items.begin(), items.end(),
                    [&](auto* member) { return member->movementParams == params; }))
        return;
    System::Log::info("Edit::EditCommand::setMovementSettings", "set movement settings layer=%d frame=%d",
                      object->layer, object->start);
    UpdateSection scope = service().beginUpdate();
    setMovementFlags(scope, object);
    // One record of the object covers all the members written below.
    beginRecord(scope).add<ObjectUndoSection>(object);
    for (Effect::EffectItemNumber* member : items)
        member->movementParams = params;
    scope.end();
}

void EditCommand::inputMovementSettings(const ObjectHandle& object, Effect::EffectItemNumber& item) {
    auto* dialogs = System::findService<CommandDialogs>();
    if (!dialogs)
        return;
    // Works on a copy, so cancelling the dialog leaves the item untouched. A movement without
    // parameters has nothing to ask for and opens no dialog.
    std::vector<double> params = item.copyMovementParams();
    if (params.empty())
        return;
    const char16_t* name = item.movement->name();
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    // The untranslated name stays when there is no translator or translation is off.
    if (translator && Translate::isEnabled())
        name = translator->translate(Translate::Map::Effect, name);
    // Limits just the number the dialog starts with to the 32-bit range: a stored 3000000000 is
    // offered as 2147483647. Cancelling still keeps the stored value.
    const double first = std::clamp(params.front(), -2147483648.0, 2147483647.0);
    const std::optional<double> entered = dialogs->askNumber(name, u"設定値", first);
    if (!entered)
        return;
    // The first parameter is replaced and the others go back unchanged. Entering the old value
    // again is caught by the comparison in setMovementSettings, so it makes no undo step.
    params.front() = *entered;
    setMovementSettings(object, item, params);
}

void EditCommand::toggleMovementGroup(const ObjectHandle& object, Effect::EffectItemNumberGroup& group,
                                      Effect::EffectItemNumber& item) {
    System::Log::info("Edit::EditCommand::toggleMovementGroup", "toggle move group layer=%d frame=%d",
                      object->layer, object->start);
    UpdateSection scope = service().beginUpdate();
    setMovementFlags(scope, object);
    scope.rebuildSetting = scope.refreshColorSetting = scope.refreshTextSetting = true;
    beginRecord(scope).add<ObjectUndoSection>(object);
    const bool wasGrouped = group.grouped;
    // Set before the test below, which reads the flag again through item.group.
    group.grouped = !wasGrouped;
    // Switching grouping on makes the clicked item the model for the other members. Switching it
    // off copies nothing, so the members keep the settings they shared and can then be changed one
    // by one.
    if (!wasGrouped && item.group && item.group->grouped) {
        for (Effect::EffectItemNumber* member : item.group->members) {
            if (member == &item)
                continue;
            member->movement = item.movement;
            member->flags = item.flags;
            member->timeCurve = item.timeCurve;
            member->movementParams = item.movementParams;
            // The members take over how the item moves but not its values; their own are merely
            // resized to one per section boundary. With 2 section points that is 4: the start,
            // both points and the end.
            member->resizeValues(object->sectionPointCount() + 2);
        }
    }
    scope.end();
}

void EditCommand::moveFrameToTime() {
    auto* dialogs = System::findService<CommandDialogs>();
    if (!dialogs)
        return;
    EditService& edit = service();
    // The dialog starts from the cursor's frame; cancelling gives no value and the cursor stays.
    const std::optional<int32_t> frame =
        dialogs->askFrameLength(u"指定時間に移動", edit.currentScene()->cursorFrame);
    if (frame)
        edit.setCurrentFrame(*frame);
}

void EditCommand::moveNextSection() {
    EditService& edit = service();
    const Scene& scene = *edit.currentScene();
    const ObjectHandle focus = scene.focusObject;
    if (!focus)
        return;
    const int32_t x = scene.cursorFrame;
    int32_t target = focus->start;
    // For a start of 10, section points 20 and 30 and an end of 40, frame 5 goes to 10, frame 25
    // in section 1 goes to 30, and frame 35 in section 2, which has no later point, goes to 40.
    if (x >= focus->start) {
        const int32_t k = focus->getSectionIndex(x);
        target = k < focus->sectionPointCount() ? focus->point(k + 1) : focus->end;
    }
    if (target != x)
        edit.setCurrentFrame(target);
}

void EditCommand::movePrevSection() {
    EditService& edit = service();
    const Scene& scene = *edit.currentScene();
    const ObjectHandle focus = scene.focusObject;
    if (!focus)
        return;
    const int32_t x = scene.cursorFrame;
    int32_t target = focus->end;
    if (x <= focus->end) {
        // With the same 10, 20, 30 and 40, frame 50 lies past the end and goes to 40, and frame 25
        // goes back to 20, where its section starts. From 20 itself that point is not before the
        // cursor, so the step goes one boundary further, to 10.
        const int32_t k = focus->getSectionIndex(x);
        const int32_t p = focus->point(k);
        target = p < x ? p : focus->point(k - 1);
    }
    if (target != x)
        edit.setCurrentFrame(target);
}

void EditCommand::setGridXY(bool enable) {
    setViewSwitch(ViewSwitches::Switch::GridXY, enable, "Edit::EditCommand::setGridXY",
                  u"set xy grid enable=%d");
}

void EditCommand::setCameraGrid(bool enable) {
    setViewSwitch(ViewSwitches::Switch::CameraGrid, enable, "Edit::EditCommand::setCameraGrid",
                  u"set camera grid enable=%d");
}

void EditCommand::setCameraFreeView(bool enable) {
    setViewSwitch(ViewSwitches::Switch::CameraFreeView, enable, "Edit::EditCommand::setCameraFreeView",
                  u"set camera free view enable=%d");
}

void EditCommand::setVisibleClippingObjectView(bool enable) {
    setViewSwitch(ViewSwitches::Switch::VisibleClippingObject, enable,
                  "Edit::EditCommand::setVisibleClippingObjectView",
                  u"set visible clipping object enable=%d");
}

void EditCommand::insertClipboardMenu(EditService& edit, MenuItems& menu) {
    // Whether an entry is enabled is settled while the menu is built, but the callbacks capture
    // nothing and act on the state at the moment they are chosen. Paste depends on the clipboard
    // alone, not on the targets.
    const bool targets = !editTargets(*edit.currentScene()).empty();
    menu.push_back({menuText(u"切り取り"), [] { cutObject(false); }, canCutObject()});
    menu.push_back({menuText(u"コピー"), [] { copyObject(); }, targets});
    menu.push_back({menuText(u"貼り付け"), [] { pasteObject(); }, !edit.clipboard.objects.empty()});
    menu.push_back({menuText(u"削除"), [] { deleteObject(); }, targets});
    menu.push_back({menuText(u"複製"), [] { duplicateObject(); }, targets});
}

void EditCommand::insertGroupMenu(EditService& edit, MenuItems& menu) {
    const Scene& scene = *edit.currentScene();
    const std::vector<ObjectHandle> targets = editTargets(scene);
    // One grouped object among the edit targets is enough to offer ungrouping. Grouping looks at
    // the selection instead and needs at least two objects in it.
    const bool grouped = std::any_of(targets.begin(), targets.end(), [](const ObjectHandle& object) {
        return object->getGroup() != nullptr;
    });
    menu.push_back({menuText(u"グループ化"), [] { setGroup(); }, scene.selection.size() >= 2});
    menu.push_back({menuText(u"グループ解除"), [] { clearGroup(); }, grouped});
}

// Uses the same list as adjustTargetLayerRange, so the answer is true exactly when that command
// would change something.
bool EditCommand::canAdjustTargetLayerRange() {
    return !layerRangeChanges(*service().currentScene()).empty();
}

void EditCommand::adjustTargetLayerRange() {
    // Worked out before the scope is opened, so a call with nothing to adjust starts no update and
    // no undo step.
    const auto changes = layerRangeChanges(*service().currentScene());
    if (changes.empty())
        return;
    UpdateSection scope = service().beginUpdate();
    scope.layoutObjects = scope.refreshSetting = scope.refreshTimeSetting = true;
    scope.refreshColorSetting = scope.notifyObject = true;
    Undo::UndoService& undo = beginRecord(scope);
    for (const auto& [object, range] : changes) {
        undo.add<ObjectUndoLayerRange>(object);
        object->effects.front()->getLayerRange().value = range;
        // The control object now reaches a different set of layers, so its layer is marked as
        // needing its control list. When there is no slot to mark, the range is still changed.
        if (LayerSlot* slot = LayerObjectManager::markableSlot(*scope.scene, object->layer))
            slot->needControlList = true;
    }
    scope.end();
}

} // namespace Edit
