/*
 * Parameter rows of an effect block, and the path by which a change in one row reaches the same
 * item in the other selected objects. Recorded and live changes both end in writeTargets, which
 * writes the row's own item first, then each item matchingItem finds, and notifies the effects. A
 * recorded change takes its undo items as it writes. A live edit takes them once at its begin,
 * writes without recording, and commits at its end. One static pointer names the row being live
 * edited, so at most one live edit runs at a time.
 */
#include "panes/EffectItemControl.h"

#include "controls/WindowMouseService.h"
#include "core/Error.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "panes/SettingLayout.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>

namespace Component {

// ---- EffectItemBaseControl ----

EffectItemBaseControl::EffectItemBaseControl(Window::WindowControl& parent,
                                             std::shared_ptr<Effect::EffectBase> effect, int32_t height)
    : WindowControlRenderTarget(parent, 0, 0, 0, height), effect_(std::move(effect)) {
    assert(effect_ && "a row belongs to an effect");
}

// The base class works out the full strip first, and the fractions then cut only its horizontal
// extent. setRect takes edges, not sizes, hence y + height as the last argument.
void EffectItemBaseControl::updateRect() {
    WindowControl::updateRect();
    const Window::Rect& row = fullRect();
    const RowSpan span = cutRowSpan(row.x, row.x + row.width, startFraction, endFraction);
    setRect(span.left, row.y, span.right, row.y + row.height);
}

void EffectItemBaseControl::onLButtonDown(int32_t, int32_t) {
    if (!clickAction)
        return;
    mouseService().startDrag(0, 0, mouseService().cursor.defaultCursor);
    clickAction();
}

void EffectItemBaseControl::onMouseHover() {
    if (hoverAction)
        hoverAction();
}

void EffectItemBaseControl::updateFile(std::u16string_view) {
    throw System::Error::withNote("Component::EffectItemBaseControl::updateFile", "not implement.", nullptr);
}

void EffectItemBaseControl::bindAction() {
    // The lambda holds a bare `this`, which is fine while it stays in the row's own member; a copy
    // kept elsewhere must not outlive the row. Binding replaces a hover action set earlier.
    hoverAction = [this] {
        Effect::EffectEventRecord record;
        record.kind = Effect::EffectEventRecord::kToolTip;
        effect_->handleEvent(record);
    };
}

Window::Rect EffectItemBaseControl::contentLayout(int32_t marginWidth) const {
    const int32_t x = startFraction > 0.0 ? 0 : marginWidth;
    return {x, 0, -marginWidth, -2};
}

// ---- EffectItemControl ----

EffectItemControl::EffectItemControl(Window::WindowControl& parent,
                                     std::shared_ptr<Effect::EffectBase> effect, Effect::EffectItem& item,
                                     std::shared_ptr<Edit::Object> object, int32_t height)
    : EffectItemBaseControl(parent, std::move(effect), height), item_(&item), object_(std::move(object)) {
    assert(object_ && "a row shows an item of the focused object");
}

// Position decides first: if the row's item is at index 2 and the other effect has two items, the
// result is null. Type code and name must then agree before `accepts` is asked, so an object whose
// item differs is skipped, not treated as an error.
Effect::EffectItem* EffectItemControl::matchingItem(Effect::EffectBase& other, const Accepts& accepts) const {
    const Effect::ItemList& own = effect()->items();
    const auto found = std::find(own.begin(), own.end(), item_);
    assert(found != own.end() && "the row's item belongs to its effect");
    const size_t index = size_t(found - own.begin());
    const Effect::ItemList& items = other.items();
    if (index >= items.size())
        return nullptr;
    Effect::EffectItem* candidate = items[index];
    if (candidate->typeCode() != item_->typeCode() || candidate->name() != item_->name() ||
        !accepts(*candidate))
        return nullptr;
    return candidate;
}

// The static pointer would dangle if the row went away during its live edit, so the edit is ended
// here. Nothing may escape a destructor, hence the catch.
EffectItemControl::~EffectItemControl() {
    if (!liveEditing())
        return;
    try {
        endLiveEdit();
    } catch (...) {
        // The scope's end has handed its failure on already; the row goes either way.
        activeLiveEdit() = nullptr;
    }
}

EffectItemControl*& EffectItemControl::activeLiveEdit() {
    static EffectItemControl* active = nullptr;
    return active;
}

void EffectItemControl::endActiveLiveEdit() {
    if (EffectItemControl* active = activeLiveEdit())
        active->endLiveEdit();
}

void EffectItemControl::beginLiveEdit() {
    // Must come before the pending list is cleared below, or the undo items of the other row's
    // edit would be lost.
    endActiveLiveEdit();
    Edit::EditService* edit = Edit::EditService::instance();
    Undo::UndoService* undo = Undo::UndoService::instance();
    assert(edit && "rows edit through the edit service");
    Edit::UpdateSection scope = edit->beginUpdate();
    if (undo) {
        // Recorded across several scopes: none of them commits until the end.
        undo->recording = true;
        undo->pending.clear();
        // Taken before the first live write, while the effects still hold their old values.
        captureLiveUndo(*undo, scope);
    }
    activeLiveEdit() = this;
    scope.end();
}

// Covers every effect the selection yields, even one whose item matchingItem later turns down,
// because the filter of the coming changes is not known yet.
void EffectItemControl::captureLiveUndo(Undo::UndoService& undo, Edit::UpdateSection& scope) {
    undo.add<Effect::EffectUndoUpdate>(effect());
    if (!scope.scene)
        return;
    for (auto& [other, otherEffect] : scope.scene->collectTargetEffectsOfType(*object_, *effect()))
        undo.add<Effect::EffectUndoUpdate>(otherEffect);
}

void EffectItemControl::writeLive(const Accepts& accepts, const Write& write) {
    assert(liveEditing() && "a live change comes between begin and end");
    Edit::EditService* edit = Edit::EditService::instance();
    Edit::UpdateSection scope = edit->beginUpdate();
    writeTargets(scope, accepts, write, false);
    scope.end();
}

void EffectItemControl::endLiveEdit() {
    if (!liveEditing())
        return;
    // Cleared before the scope is opened, so a repeated call returns at once, even when ending the
    // scope throws.
    activeLiveEdit() = nullptr;
    Edit::EditService* edit = Edit::EditService::instance();
    Edit::UpdateSection scope = edit->beginUpdate();
    scope.commitUndo = Undo::UndoService::instance() != nullptr;
    scope.end();
}

void EffectItemControl::writeTargets(Edit::UpdateSection& scope, const Accepts& accepts, const Write& write,
                                     bool record) {
    scope.notifyObject = true;
    scope.refreshTimeSetting = true;
    scope.object = object_;
    Undo::UndoService* undo = record ? Undo::UndoService::instance() : nullptr;
    if (undo) {
        // Inside this scope already: the live edit's step is kept here, before the new recording.
        if (activeLiveEdit()) {
            // The interrupted row is no longer live editing from here on: its later endLiveEdit
            // does nothing, and a further changeLive would trip the assertion in writeLive.
            activeLiveEdit() = nullptr;
            undo->commit();
        }
        undo->beginRecord(scope);
        undo->add<Effect::EffectUndoUpdate>(effect());
    }
    const auto tell = [&scope](const std::shared_ptr<Edit::Object>& object,
                               const std::shared_ptr<Effect::EffectBase>& effect, Effect::EffectItem& item) {
        if (!item.notifies())
            return;
        Effect::EffectEventRecord record;
        record.kind = Effect::EffectEventRecord::kItemChanged;
        record.scope = &scope;
        record.object = object;
        record.firstEffect = effect;
        record.item = &item;
        effect->handleEvent(record);
    };
    // The row's own item does not go through `accepts`, so callers must name a class this item
    // really has; the templates cast to it unchecked.
    write(*item_);
    tell(object_, effect(), *item_);
    if (!scope.scene)
        return;
    for (auto& [other, otherEffect] : scope.scene->collectTargetEffectsOfType(*object_, *effect())) {
        Effect::EffectItem* target = matchingItem(*otherEffect, accepts);
        if (!target)
            continue;
        // Added only for effects that will be written, and ahead of the write so that the old
        // values are recorded.
        if (undo)
            undo->add<Effect::EffectUndoUpdate>(otherEffect);
        write(*target);
        // Effects that adjust other items on a change need it for each object they belong to.
        tell(other, otherEffect, *target);
    }
}

void EffectItemControl::forEachTargetItem(
    const std::function<void(Edit::Object&, Effect::EffectItem&)>& callback) {
    forEachTarget([&callback](const std::shared_ptr<Edit::Object>& object,
                              const std::shared_ptr<Effect::EffectBase>&,
                              Effect::EffectItem& item) { callback(*object, item); });
}

void EffectItemControl::forEachTarget(const TargetCallback& callback) {
    // Runs before the service and scene checks, so the focused object's item is visited even
    // without a current scene.
    callback(object_, effect(), *item_);
    Edit::EditService* edit = Edit::EditService::instance();
    if (!edit || !edit->currentScene())
        return;
    // Compares the exact dynamic class, which is stricter than the dynamic_cast filter of
    // setItemValue, where a derived class passes too.
    const Accepts sameClass = [this](Effect::EffectItem& item) { return typeid(item) == typeid(*item_); };
    for (auto& [other, otherEffect] : edit->currentScene()->collectTargetEffectsOfType(*object_, *effect())) {
        if (Effect::EffectItem* target = matchingItem(*otherEffect, sameClass))
            callback(other, otherEffect, *target);
    }
}

} // namespace Component
