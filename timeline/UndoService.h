#pragma once

#include "core/Config.h"
#include "core/Provider.h"
#include "timeline/UndoItems.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace System {
class IniFile;
}

namespace Undo {

// Records the items of the change under way and keeps the steps in the current scene's history.
// UI thread only.
class UndoService {
public:
    // Binds the "Undo" group to the settings document when one is given.
    explicit UndoService(System::IniFile* settings = nullptr);
    ~UndoService();
    UndoService(const UndoService&) = delete;
    UndoService& operator=(const UndoService&) = delete;

    // The undo service while one exists, else null.
    static UndoService* instance() { return System::findService<UndoService>(); }

    // Before the first undoable change of a scope: marks the scope and starts a recording.
    void beginRecord(Edit::UpdateSection& scope);
    // Before a target changes: an item with its present state as the before copy.
    template <typename State, typename Target> void add(const std::shared_ptr<Target>& target);
    // For an object or a layer record being made: it is not in the scene before the change.
    void addCreate(const Edit::ObjectHandle& object);
    void addCreate(const std::shared_ptr<Edit::Layer>& layer);
    void addColor(Component::ColorPaneColors* pane);
    // Keeps the step when anything changed.
    void commit();
    void undo();
    void redo();
    bool canUndo() const { return history && history->undone < history->steps.size(); }
    bool canRedo() const { return history && history->undone > 0; }
    static bool isEffectItemOnlyStep(const UndoStep& step, const Effect::EffectItem& item);
    // Undo and redo of typing in one text item: only a next step that changed that item alone, and
    // without rebuilding the setting panes, so that the editor keeps its place.
    void undoText(const Effect::EffectItem& item);
    void redoText(const Effect::EffectItem& item);

    // The "Undo" group.
    int32_t undoMax = 100;

    UndoHistory* history = nullptr; // the current scene's, set when the current scene changes
    std::vector<std::unique_ptr<UndoItem>> pending;
    bool modified = false; // the project differs from its file: set by kept steps, undo and redo
    bool recording = false;

private:
    void append(std::unique_ptr<UndoItem> item);

    System::Config config{"Undo"};
    System::Config::Int undoMaxParameter{config, "UndoMax", &undoMax, 100};
    std::optional<System::Config::Binding> binding;
    System::Provider<UndoService> provider_{*this};
};

template <typename State, typename Target> void UndoService::add(const std::shared_ptr<Target>& target) {
    auto item = std::make_unique<UndoItemTemplate<Target, State>>(target);
    item->captureBefore();
    append(std::move(item));
    // A section point changes the number of values of every parameter.
    if constexpr (std::is_same_v<State, Edit::ObjectUndoSection>) {
        for (const auto& effect : target->effects)
            add<Effect::EffectUndoUpdate>(effect);
    }
}

} // namespace Undo
