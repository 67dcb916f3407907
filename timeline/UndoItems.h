#pragma once

#include "timeline/Object.h"
#include "timeline/UndoHistory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Component {

// Stand-in for the colour setting pane's two colours (current and previous; red, green, blue, alpha),
// which the colour pane owns and the colour undo item restores. UI thread only.
struct ColorPaneColors {
    std::array<float, 4> current{};
    std::array<float, 4> previous{};
};

// The target of a colour undo item: the pane whose colours it records.
struct ColorSetting {
    ColorPaneColors* pane = nullptr;
};

struct ColorSettingUndoUpdate {
    std::array<float, 4> current{};
    std::array<float, 4> previous{};

    static ColorSettingUndoUpdate capture(const ColorSetting& target);
    static bool commit(ColorSettingUndoUpdate& before, ColorSettingUndoUpdate& after);
    void restore(const std::shared_ptr<ColorSetting>& target, Edit::UpdateSection& scope) const;
};

} // namespace Component

namespace Effect {

struct EffectUndoUpdate {
    std::vector<std::unique_ptr<EffectItem>> items; // null where the item is not kept
    bool disabled = false;
    bool locked = false;

    static EffectUndoUpdate capture(const EffectBase& target);
    static bool commit(EffectUndoUpdate& before, EffectUndoUpdate& after);
    static void restore(const EffectUndoUpdate& copy, Edit::UpdateSection& scope, EffectBase& effect);
    static bool hasOnlyEffectItem(const EffectUndoUpdate& copy, const EffectBase& effect,
                                  const EffectItem& item);
    void restore(const std::shared_ptr<EffectBase>& target, Edit::UpdateSection& scope) const {
        restore(*this, scope, *target);
    }
};

} // namespace Effect

namespace Edit {

// The states the undo items record of their targets. Each has capture (target into a state), commit
// (compares the two copies, drops what restoring does not need, tells whether anything changed) and
// restore (state into the target, setting the scope's flags).

struct ObjectUndoUpdate {
    int32_t layer = -1;
    int32_t start = 0;
    int32_t end = 0;
    std::optional<std::vector<int32_t>> sections;

    static ObjectUndoUpdate capture(const Object& target);
    static bool commit(ObjectUndoUpdate& before, ObjectUndoUpdate& after);
    void restore(const ObjectHandle& target, UpdateSection& scope) const;
};

struct ObjectUndoCreateDelete {
    int32_t layer = -1; // -1: not in the scene

    static ObjectUndoCreateDelete capture(const Object& target) { return {target.layer}; }
    static bool commit(ObjectUndoCreateDelete& before, ObjectUndoCreateDelete& after) {
        return before.layer != after.layer;
    }
    void restore(const ObjectHandle& target, UpdateSection& scope) const;
};

struct ObjectUndoSection {
    std::vector<int32_t> sections;

    static ObjectUndoSection capture(const Object& target) { return {target.sections}; }
    static bool commit(ObjectUndoSection& before, ObjectUndoSection& after) {
        return before.sections != after.sections;
    }
    void restore(const ObjectHandle& target, UpdateSection& scope) const;
};

struct ObjectUndoGroup {
    std::shared_ptr<Group> group;

    static ObjectUndoGroup capture(const Object& target) { return {target.getGroup()}; }
    static bool commit(ObjectUndoGroup& before, ObjectUndoGroup& after) {
        return before.group != after.group;
    }
    void restore(const ObjectHandle& target, UpdateSection& scope) const;
};

struct ObjectUndoEffect {
    EffectList effects;

    static ObjectUndoEffect capture(const Object& target) { return {target.effects}; }
    static bool commit(ObjectUndoEffect& before, ObjectUndoEffect& after) {
        return before.effects != after.effects;
    }
    void restore(const ObjectHandle& target, UpdateSection& scope) const;
};

struct ObjectUndoFlag {
    bool clipping = false;
    bool camera = true;

    static ObjectUndoFlag capture(const Object& target) { return {target.clipping, target.camera}; }
    static bool commit(ObjectUndoFlag& before, ObjectUndoFlag& after) {
        return before.clipping != after.clipping || before.camera != after.camera;
    }
    void restore(const ObjectHandle& target, UpdateSection& scope) const;
};

struct ObjectUndoLayerRange {
    int32_t layerRange = 0;

    static ObjectUndoLayerRange capture(const Object& target);
    static bool commit(ObjectUndoLayerRange& before, ObjectUndoLayerRange& after) {
        return before.layerRange != after.layerRange;
    }
    void restore(const ObjectHandle& target, UpdateSection& scope) const;
};

struct LayerUndoUpdate {
    bool hide = false;
    bool lock = false;
    std::u16string name;

    static LayerUndoUpdate capture(const Layer& target) { return {target.hide, target.lock, target.name}; }
    static bool commit(LayerUndoUpdate& before, LayerUndoUpdate& after) {
        return before.hide != after.hide || before.lock != after.lock || before.name != after.name;
    }
    void restore(const std::shared_ptr<Layer>& target, UpdateSection& scope) const;
};

struct LayerUndoMove {
    int32_t index = -1;

    static LayerUndoMove capture(const Layer& target) { return {target.index}; }
    static bool commit(LayerUndoMove& before, LayerUndoMove& after) { return before.index != after.index; }
    void restore(const std::shared_ptr<Layer>& target, UpdateSection& scope) const;
};

struct LayerUndoCreateDelete {
    int32_t index = -1; // -1: not in the scene

    static LayerUndoCreateDelete capture(const Layer& target) { return {target.index}; }
    static bool commit(LayerUndoCreateDelete& before, LayerUndoCreateDelete& after) {
        return before.index != after.index;
    }
    void restore(const std::shared_ptr<Layer>& target, UpdateSection& scope) const;
};

} // namespace Edit

namespace Undo {

// The one kind of undo item: a shared target and its state before and after the change.
template <typename Target, typename State> class UndoItemTemplate : public UndoItem {
public:
    explicit UndoItemTemplate(std::shared_ptr<Target> target) : target(std::move(target)) {}

    bool commit() override {
        captureAfter();
        return State::commit(before, after);
    }
    void captureBefore() override { before = State::capture(*target); }
    void captureAfter() override { after = State::capture(*target); }
    void undo(Edit::UpdateSection& scope) override { before.restore(target, scope); }
    void redo(Edit::UpdateSection& scope) override { after.restore(target, scope); }

    std::shared_ptr<Target> target;
    State before;
    State after;
};

} // namespace Undo
