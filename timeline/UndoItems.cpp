/*
 * Copies the state of colours, effects, objects and layers for undo and puts it back.
 * UndoItemTemplate drives these functions: capture fills the before and after copies, commit
 * compares them, and restore writes one of them into the target and usually flags the scope for
 * what must be refreshed. Two of the commits also drop parts of the copies, so their restore
 * treats a missing part as "leave the target as it is". For objects and layers, a position of -1
 * stands for being out of the scene.
 */
#include "timeline/UndoItems.h"

#include "core/Error.h"
#include "effect/EffectItems.h"
#include "timeline/EditService.h"
#include "timeline/EffectManager.h"
#include "timeline/LayerObjectManager.h"

namespace Component {

// The pane is read without a check, here and in restore, so it must be set and must live as long
// as the undo item may be used.
ColorSettingUndoUpdate ColorSettingUndoUpdate::capture(const ColorSetting& target) {
    return {target.pane->current, target.pane->previous};
}

bool ColorSettingUndoUpdate::commit(ColorSettingUndoUpdate& before, ColorSettingUndoUpdate& after) {
    for (size_t i = 0; i < 4; ++i) {
        // Written as "not equal" so that a NaN counts as a change.
        if (!(before.current[i] == after.current[i]) || !(before.previous[i] == after.previous[i]))
            return true;
    }
    return false;
}

void ColorSettingUndoUpdate::restore(const std::shared_ptr<ColorSetting>& target,
                                     Edit::UpdateSection& scope) const {
    target->pane->current = current;
    target->pane->previous = previous;
    scope.refreshSetting = true;
    scope.refreshColorSetting = true;
}

} // namespace Component

namespace {

// An effect's items changed: every setting pane that shows them is rebuilt or refreshed.
void setEffectFlags(Edit::UpdateSection& scope) {
    scope.rebuildSetting = true;
    scope.refreshTimeSetting = true;
    scope.refreshColorSetting = true;
    scope.refreshTextSetting = true;
}

} // namespace

namespace Effect {
namespace {

// Copies and effect items are paired by index alone. Throwing on different counts, before anything
// is changed, keeps the loops from reading past the shorter list.
void checkCount(size_t a, size_t b, const char* place) {
    if (a != b)
        throw System::Error::withNote(place, "different number of items.");
}

} // namespace

EffectUndoUpdate EffectUndoUpdate::capture(const EffectBase& target) {
    EffectUndoUpdate copy;
    copy.items.reserve(target.items().size());
    // The items are cloned because the effect's own are edited in place, which would otherwise
    // change the copy as well.
    for (const EffectItem* item : target.items())
        copy.items.push_back(item->clone());
    copy.disabled = target.disabled;
    copy.locked = target.locked;
    return copy;
}

bool EffectUndoUpdate::commit(EffectUndoUpdate& before, EffectUndoUpdate& after) {
    checkCount(before.items.size(), after.items.size(), "Effect::EffectUndoUpdate::commit");
    bool changed = false;
    for (size_t i = 0; i < before.items.size(); ++i) {
        // Equal pairs are dropped from both copies. If only the second of three items changed,
        // both lists become null, item, null; the positions stay, so the indices still match the
        // effect's items.
        if (before.items[i]->equals(*after.items[i])) {
            before.items[i].reset();
            after.items[i].reset();
            continue;
        }
        changed = true;
        if (before.items[i]->typeCode() == kItemText) {
            // The pair goes to makeDifference only after the comparison above, which needs the
            // full texts. If either cast fails, both copies stay whole.
            auto* a = dynamic_cast<EffectItemText*>(before.items[i].get());
            auto* b = dynamic_cast<EffectItemText*>(after.items[i].get());
            if (a && b)
                EffectItemText::makeDifference(*a, *b);
        }
    }
    return changed || before.disabled != after.disabled || before.locked != after.locked;
}

void EffectUndoUpdate::restore(const EffectUndoUpdate& copy, Edit::UpdateSection& scope, EffectBase& effect) {
    checkCount(copy.items.size(), effect.items().size(), "Effect::EffectUndoUpdate::restore");
    setEffectFlags(scope);
    for (size_t i = 0; i < copy.items.size(); ++i) {
        // The value is written into the existing item instead of replacing it, so item addresses,
        // which hasOnlyEffectItem compares, stay the same.
        if (copy.items[i])
            effect.items()[i]->assign(*copy.items[i]);
    }
    effect.disabled = copy.disabled;
    effect.locked = copy.locked;
}

// Tells whether the given item, compared by address, is the only one kept in the copy. It is
// meaningful after commit has dropped the unchanged items; a copy that keeps none, as when only
// disabled or locked changed, gives false.
bool EffectUndoUpdate::hasOnlyEffectItem(const EffectUndoUpdate& copy, const EffectBase& effect,
                                         const EffectItem& item) {
    checkCount(copy.items.size(), effect.items().size(), "Effect::EffectUndoUpdate::hasOnlyEffectItem");
    bool any = false;
    for (size_t i = 0; i < copy.items.size(); ++i) {
        if (!copy.items[i])
            continue;
        if (effect.items()[i] != &item)
            return false;
        any = true;
    }
    return any;
}

} // namespace Effect

namespace Edit {
namespace {

using LayerObjectManager::markableSlot;

// Does not ask for a new layout: restoring a moved, created or deleted layer adds that itself,
// while a name, hide or lock change goes without.
void setLayerFlags(UpdateSection& scope) {
    scope.notifyObject = true;
    scope.notifyLayer = true;
    scope.refreshTimeSetting = true;
}

} // namespace

ObjectUndoUpdate ObjectUndoUpdate::capture(const Object& target) {
    ObjectUndoUpdate state{target.layer, target.start, target.end, std::nullopt};
    if (!target.sections.empty())
        state.sections = target.sections;
    return state;
}

bool ObjectUndoUpdate::commit(ObjectUndoUpdate& before, ObjectUndoUpdate& after) {
    const size_t a = before.sections ? before.sections->size() : 0;
    const size_t b = after.sections ? after.sections->size() : 0;
    // Section lists are kept only when both have the same nonzero number of entries and differ, as
    // when 30, 60 becomes 30, 80. Otherwise both are dropped, and the layer, start and end alone
    // decide.
    if (a == b && a > 0 && before.sections != after.sections)
        return true;
    before.sections.reset();
    after.sections.reset();
    return before.start != after.start || before.end != after.end || before.layer != after.layer;
}

void ObjectUndoUpdate::restore(const ObjectHandle& target, UpdateSection& scope) const {
    Scene& scene = *scope.scene;
    target->start = start;
    target->end = end;
    // Called while the object still names the layer it may be about to leave; the move below
    // changes that. A recorded layer of -1 causes no move.
    LayerObjectManager::markChanged(scene, *target);
    if (target->layer != layer && layer >= 0)
        LayerObjectManager::moveObjectToLayer(scene, target, layer);
    if (sections)
        target->sections = *sections;
    scope.layoutObjects = true;
    scope.resetSectionGauge = true;
    scope.refreshTimeSetting = true;
}

void ObjectUndoCreateDelete::restore(const ObjectHandle& target, UpdateSection& scope) const {
    Scene& scene = *scope.scene;
    if (layer == -1) {
        // The slot must be found before the layer is overwritten with -1. The object is not taken
        // out here: the slot is only marked for removal, and its control list as well if the
        // object is a control. An earlier mark is kept.
        if (LayerSlot* slot = markableSlot(scene, target->layer)) {
            slot->needRemove = true;
            slot->needControlList = slot->needControlList || target->isControl;
        }
        target->layer = -1;
    } else {
        LayerObjectManager::moveObjectToLayer(scene, target, layer);
    }
    scope.layoutObjects = true;
}

void ObjectUndoSection::restore(const ObjectHandle& target, UpdateSection& scope) const {
    target->sections = sections;
    scope.resetSectionGauge = true;
    scope.refreshTimeSetting = true;
}

// Sets no scope flags. The recorded pointer keeps a group alive even when no object belongs to it
// any more, so it can be given back.
void ObjectUndoGroup::restore(const ObjectHandle& target, UpdateSection&) const {
    target->setGroup(group);
}

void ObjectUndoEffect::restore(const ObjectHandle& target, UpdateSection& scope) const {
    target->effects = effects;
    // A time control replaced by another control effect may have changed whether the object acts on
    // the layers below; the restored list decides again.
    const bool control = !effects.empty() && effects.front()->kind() == Effect::kKindControl &&
                         EffectManager::isControlEffectName(effects.front()->name());
    if (control != target->isControl) {
        target->isControl = control;
        if (LayerSlot* slot = markableSlot(*scope.scene, target->layer))
            slot->needControlList = true;
        scope.layoutObjects = true;
    }
    setEffectFlags(scope);
}

void ObjectUndoFlag::restore(const ObjectHandle& target, UpdateSection& scope) const {
    target->clipping = clipping;
    target->camera = camera;
    setEffectFlags(scope);
}

ObjectUndoLayerRange ObjectUndoLayerRange::capture(const Object& target) {
    // The range lives in the first effect. Without effects the state holds 0, and restore skips
    // writing it.
    if (target.effects.empty())
        return {};
    return {target.effects.front()->getLayerRange().value};
}

void ObjectUndoLayerRange::restore(const ObjectHandle& target, UpdateSection& scope) const {
    if (LayerSlot* slot = markableSlot(*scope.scene, target->layer))
        slot->needControlList = true;
    if (!target->effects.empty())
        target->effects.front()->getLayerRange().value = layerRange;
    scope.layoutObjects = true;
    setEffectFlags(scope);
}

void LayerUndoUpdate::restore(const std::shared_ptr<Layer>& target, UpdateSection& scope) const {
    target->hide = hide;
    target->lock = lock;
    target->name = name;
    setLayerFlags(scope);
}

void LayerUndoMove::restore(const std::shared_ptr<Layer>& target, UpdateSection& scope) const {
    // The state holds only the destination; the source is wherever the layer stands now. For a
    // move from 2 to 5, undo moves it from 5 to 2 and redo from 2 to 5.
    scope.scene->moveLayer(target->index, index);
    scope.layoutObjects = true;
    setLayerFlags(scope);
}

void LayerUndoCreateDelete::restore(const std::shared_ptr<Layer>& target, UpdateSection& scope) const {
    Scene& scene = *scope.scene;
    // The undo item shares ownership of the layer, so it outlives its removal from the scene and
    // the same object can be inserted again later.
    if (index == -1) {
        scene.deleteLayer(target->index);
    } else {
        target->index = index;
        scene.insertLayer(index, target);
    }
    scope.layoutObjects = true;
    setLayerFlags(scope);
}

} // namespace Edit
