/*
 * Gathers the changes of one edit into a step and walks the scene's history of steps. An edit goes
 * through beginRecord(), then the add functions, then commit(), which puts the items that report a
 * change at the front of the history as one step. Steps run newest first, and undone counts those
 * at the front now taken back: undo() applies steps[undone] and raises the count, redo() lowers it
 * and applies the step found there. The text variants share that count but act only on a step that
 * passes isEffectItemOnlyStep().
 */
#include "timeline/UndoService.h"

#include "core/Log.h"
#include "timeline/EditService.h"

namespace Undo {

UndoService::UndoService(System::IniFile* settings) {
    if (settings)
        binding.emplace(config, *settings);
}

UndoService::~UndoService() = default;

void UndoService::beginRecord(Edit::UpdateSection& scope) {
    // A scope already marked keeps its recording, so a second call in the same scope does not
    // clear the items gathered so far.
    if (scope.commitUndo)
        return;
    scope.commitUndo = true;
    recording = true;
    pending.clear();
}

void UndoService::append(std::unique_ptr<UndoItem> item) {
    pending.push_back(std::move(item));
}

void UndoService::addCreate(const Edit::ObjectHandle& object) {
    auto item = std::make_unique<UndoItemTemplate<Edit::Object, Edit::ObjectUndoCreateDelete>>(object);
    item->before.layer = -1;
    item->after.layer = -1;
    append(std::move(item));
}

void UndoService::addCreate(const std::shared_ptr<Edit::Layer>& layer) {
    auto item = std::make_unique<UndoItemTemplate<Edit::Layer, Edit::LayerUndoCreateDelete>>(layer);
    item->before.index = -1;
    item->after.index = -1;
    append(std::move(item));
}

void UndoService::addColor(Component::ColorPaneColors* pane) {
    // add() takes its target as a shared_ptr, so the pane is wrapped in a new ColorSetting on each
    // call.
    auto target = std::make_shared<Component::ColorSetting>();
    target->pane = pane;
    add<Component::ColorSettingUndoUpdate>(target);
}

void UndoService::commit() {
    recording = false;
    UndoStep step;
    step.reserve(pending.size());
    std::vector<std::unique_ptr<UndoItem>> items = std::move(pending);
    pending.clear();
    for (auto& item : items) {
        if (item->commit())
            step.push_back(std::move(item));
    }
    if (step.empty())
        return;
    modified = true;
    // Without a history the step is dropped, yet modified is already set because the project did
    // change.
    if (!history)
        return;
    // A new step ends the redo line. With steps C, B, A and undone at 1, committing D removes C
    // and leaves D, B, A with undone at 0.
    for (; history->undone > 0; --history->undone)
        history->steps.pop_front();
    history->steps.push_front(std::move(step));
    // An undoMax below 1 gives a limit of 0, so even the step just added is removed; at 100, the
    // 101st step pushes out the oldest.
    const size_t limit = undoMax >= 1 ? static_cast<size_t>(undoMax) : 0;
    while (history->steps.size() > limit)
        history->steps.pop_back();
}

void UndoService::undo() {
    if (!canUndo())
        return;
    UndoStep& step = history->steps[history->undone++];
    System::Log::info("Undo::UndoService::undo", "Undo: %d", static_cast<int>(step.size()));
    Edit::UpdateSection scope = Edit::EditService::instance()->beginUpdate();
    scope.refreshTimeSetting = true;
    scope.notifyObject = true;
    // Later items may build on earlier ones, so they are taken back last to first; redo() runs
    // them forward.
    for (auto item = step.rbegin(); item != step.rend(); ++item)
        (*item)->undo(scope);
    // A kept step changed the project, so taking it back does too: no file holds the result.
    modified = true;
    scope.end();
}

void UndoService::redo() {
    if (!canRedo())
        return;
    --history->undone;
    if (history->undone >= history->steps.size())
        return;
    UndoStep& step = history->steps[history->undone];
    System::Log::info("Undo::UndoService::redo", "Redo: %d", static_cast<int>(step.size()));
    Edit::UpdateSection scope = Edit::EditService::instance()->beginUpdate();
    scope.refreshTimeSetting = true;
    scope.notifyObject = true;
    for (auto& item : step)
        item->redo(scope);
    modified = true;
    scope.end();
}

namespace {

// The text pane's refresh stays: it brings the text back into the editor.
void keepTextRefreshOnly(Edit::UpdateSection& scope) {
    scope.rebuildSetting = false;
    scope.refreshTimeSetting = false;
    scope.refreshColorSetting = false;
}

} // namespace

void UndoService::undoText(const Effect::EffectItem& item) {
    if (!canUndo() || !isEffectItemOnlyStep(history->steps[history->undone], item))
        return;
    UndoStep& step = history->steps[history->undone++];
    System::Log::info("Undo::UndoService::undoText", "UndoText: %d", static_cast<int>(step.size()));
    Edit::UpdateSection scope = Edit::EditService::instance()->beginUpdate();
    scope.notifyObject = true;
    for (auto entry = step.rbegin(); entry != step.rend(); ++entry)
        (*entry)->undo(scope);
    modified = true;
    // Runs after the items, which are handed the scope too, and before end(), so the cleared flags
    // hold whatever was set earlier.
    keepTextRefreshOnly(scope);
    scope.end();
}

void UndoService::redoText(const Effect::EffectItem& item) {
    // The step to redo sits at undone - 1, so the count must be within the history before it is
    // used as an index.
    if (!canRedo() || history->undone > history->steps.size() ||
        !isEffectItemOnlyStep(history->steps[history->undone - 1], item))
        return;
    UndoStep& step = history->steps[--history->undone];
    System::Log::info("Undo::UndoService::redoText", "Redo: %d", static_cast<int>(step.size()));
    Edit::UpdateSection scope = Edit::EditService::instance()->beginUpdate();
    scope.notifyObject = true;
    for (auto& entry : step)
        entry->redo(scope);
    modified = true;
    keepTextRefreshOnly(scope);
    scope.end();
}

bool UndoService::isEffectItemOnlyStep(const UndoStep& step, const Effect::EffectItem& item) {
    if (step.size() != 1)
        return false;
    const auto* effectItem =
        dynamic_cast<const UndoItemTemplate<Effect::EffectBase, Effect::EffectUndoUpdate>*>(
            step.front().get());
    // The cast gives null for an item of another target or state type, such as a layer or color
    // change.
    if (!effectItem)
        return false;
    return Effect::EffectUndoUpdate::hasOnlyEffectItem(effectItem->before, *effectItem->target, item) &&
           Effect::EffectUndoUpdate::hasOnlyEffectItem(effectItem->after, *effectItem->target, item);
}

} // namespace Undo
