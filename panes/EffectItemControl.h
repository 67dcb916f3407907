#pragma once

#include "controls/WindowRenderTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace Edit {
class Object;
class UpdateSection;
} // namespace Edit

namespace Undo {
class UndoService;
}

namespace Control {
class EditFocusGroup;
}

namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Component {

// One parameter row of an effect block: a full-width strip of the block cut by its start and end
// fractions, so that rows ending before the right edge share a line. UI thread only.
class EffectItemBaseControl : public Window::WindowControlRenderTarget {
public:
    // A row of the parent's full width and the given height.
    EffectItemBaseControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                          int32_t height);

    // The layout rule, then the span cut by the fractions (toward zero).
    void updateRect() override;
    void procPaint() override {}
    // A press on the row body runs the click action and keeps the press from starting the block's drag.
    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseHover() override;

    virtual Effect::EffectItem* getItem() { return nullptr; }
    // A new path from the row's file dialog or a drop on the block; rows without files fail.
    virtual void updateFile(std::u16string_view path);
    // The cursor frame moved.
    virtual void updateFrame() {}
    // Shows the item's value again.
    virtual void updateValue() {}
    // Puts the row's typed-value fields into the block's group, among which Tab moves.
    virtual void joinFocusGroup(const std::shared_ptr<std::vector<Control::EditFocusGroup*>>& group) {}
    // Hovering asks the effect for its tooltip (event 100).
    void bindAction();

    // The layout spec of the content area: margin width from the left unless the row starts inside a
    // shared line, to margin width before the right edge and 2 pixels above the bottom.
    Window::Rect contentLayout(int32_t marginWidth) const;

    const std::shared_ptr<Effect::EffectBase>& effect() const { return effect_; }

    double startFraction = 0.0;
    double endFraction = 1.0;
    std::function<void()> clickAction;
    std::function<void()> hoverAction;

private:
    std::shared_ptr<Effect::EffectBase> effect_;
};

// A row that writes its item. Each change goes into the item of the row's effect and into the matching
// item (same index, type code and name, same class) of the same effect of every other selected object.
// UI thread only.
class EffectItemControl : public EffectItemBaseControl {
public:
    EffectItemControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                      Effect::EffectItem& item, std::shared_ptr<Edit::Object> object, int32_t height);
    // Commits a live edit still under way.
    ~EffectItemControl() override;

    Effect::EffectItem* getItem() override { return item_; }

    // Inside the scope: starts its undo recording when not started, adds undo items for every effect
    // changed, writes each matching item through `write` and tells each changed effect (event 1) when
    // the item asks for it.
    template <class Item>
    void setItemValue(Edit::UpdateSection& scope, const std::function<void(Item&)>& write) {
        writeTargets(
            scope, [](Effect::EffectItem& item) { return dynamic_cast<Item*>(&item) != nullptr; },
            [&write](Effect::EffectItem& item) { write(static_cast<Item&>(item)); }, true);
    }
    // A live edit (a drag, a typing run): every change from begin to end is one undo step. Begin ends any
    // other live edit first and captures this effect and the matching effects of the selection.
    void beginLiveEdit();
    // One change of a live edit, in a scope of its own that records nothing.
    template <class Item> void changeLive(const std::function<void(Item&)>& write) {
        changeLive<Item>(write, [](Item&) { return true; });
    }
    // The same, written into another selected object's item only when `matches` accepts it.
    template <class Item>
    void changeLive(const std::function<void(Item&)>& write, const std::function<bool(Item&)>& matches) {
        writeLive(
            [&matches](Effect::EffectItem& item) {
                Item* typed = dynamic_cast<Item*>(&item);
                return typed && matches(*typed);
            },
            [&write](Effect::EffectItem& item) { write(static_cast<Item&>(item)); });
    }
    void endLiveEdit();
    bool liveEditing() const { return activeLiveEdit() == this; }
    // Commits the live edit under way, if any, so that starting another recording cannot drop it.
    static void endActiveLiveEdit();

    // The focused object and this row's item, then each other selected object and its matching item;
    // adds no undo items and sets no flags.
    void forEachTargetItem(const std::function<void(Edit::Object&, Effect::EffectItem&)>& callback);
    // The same with the handle of each object and the effect holding the item.
    using TargetCallback =
        std::function<void(const std::shared_ptr<Edit::Object>&, const std::shared_ptr<Effect::EffectBase>&,
                           Effect::EffectItem&)>;
    void forEachTarget(const TargetCallback& callback);

    const std::shared_ptr<Edit::Object>& object() const { return object_; }

protected:
    // What a live edit's begin records: this effect and the matching effects of the selection.
    virtual void captureLiveUndo(Undo::UndoService& undo, Edit::UpdateSection& scope);

private:
    using Accepts = std::function<bool(Effect::EffectItem&)>;
    using Write = std::function<void(Effect::EffectItem&)>;

    static EffectItemControl*& activeLiveEdit();

    void writeTargets(Edit::UpdateSection& scope, const Accepts& accepts, const Write& write, bool record);
    void writeLive(const Accepts& accepts, const Write& write);
    // The item of another selected object's effect that matches this row's, or null.
    Effect::EffectItem* matchingItem(Effect::EffectBase& other, const Accepts& accepts) const;

    Effect::EffectItem* item_;
    std::shared_ptr<Edit::Object> object_;
};

} // namespace Component
