#pragma once

#include "controls/EditControl.h"
#include "controls/LayoutControl.h"
#include "controls/RectControl.h"
#include "controls/WindowRenderTarget.h"
#include "effect/EffectItem.h"
#include "panes/BlockHeader.h"
#include "panes/SettingLayout.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Edit {
class Object;
}

namespace Effect {
class EffectBase;
}

namespace Window {
class BaseMenu;
class PopupMenu;
} // namespace Window

namespace Component {

class SettingComponent;

using EffectHandle = std::shared_ptr<Effect::EffectBase>;

// The effects the block menus cut or copied, owned by the setting pane. A cut or a copy keeps a
// snapshot; "以降" keeps the live effects, so that a later paste takes their values at paste time.
// UI thread only.
struct EffectClipboard {
    std::vector<EffectHandle> entries;
};

// One block of the pane: the object, the pane's block list and the block's index in it.
struct BlockTarget {
    std::shared_ptr<Edit::Object> object;
    std::vector<BlockPlan> blocks;
    size_t index = 0;

    const EffectHandle& effect() const;
    // The output effect of an input block, else null.
    EffectHandle secondEffect() const;
    bool firstBlock() const { return index == 0; }
};

// The media an object's filters must suit: its first effect's usage, or for an input whose usage is
// both media the media of its output.
uint8_t objectFilterMedia(const Edit::Object& object);

// Which items of a block's menu are enabled.
struct BlockMenuState {
    bool remove = false;
    bool cut = false;
    bool copy = false;
    bool paste = false;
};
BlockMenuState blockMenuState(const BlockTarget& target, const EffectClipboard& clipboard);

// The block menu's commands. Each does nothing without an object and logs one INFO line; those that
// change the object make their change as one undo step.
namespace BlockCommands {
void cutEffect(EffectClipboard& clipboard, const BlockTarget& target);
void cutAfterEffect(EffectClipboard& clipboard, const BlockTarget& target);
void copyEffect(EffectClipboard& clipboard, const BlockTarget& target);
void copyAfterEffect(EffectClipboard& clipboard, const BlockTarget& target);
// Adds the clipboard's filters that suit the object right behind the block's effect, in clipboard order.
void pasteEffect(const EffectClipboard& clipboard, const BlockTarget& target);
void removeEffect(const BlockTarget& target);
// The stored defaults of the block's effects, one value per section boundary.
void setDefaultSetting(const BlockTarget& target);
void saveDefaultSetting(const BlockTarget& target);
void deleteDefaultSetting(const BlockTarget& target);
// Folds every effect of the object when any is unfolded, else unfolds all. Not an edit.
void foldAll(Edit::Object& object);
} // namespace BlockCommands

// Fills the "フィルタ効果を追加" and input or output switching submenus (list 0 filters, 1 inputs,
// 2 outputs) with the registry's effects for the object's media, a chosen filter going right behind
// `insertAt` (appended when null). The registry menus are built elsewhere; start-up sets this, and
// without it the submenus stay empty.
using EffectMenuFiller =
    std::function<void(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object, int32_t list,
                       uint8_t media, Effect::EffectBase* insertAt)>;
EffectMenuFiller& effectMenuFiller();

// The block menu of the pane's block `index`, the pane's own items behind it; nothing without an object.
void appendBlockMenu(Window::PopupMenu& menu, SettingComponent& pane, size_t index);

// Which way a dragged filter block moves at pointer offset `dy` from its top: -1 up, 1 down, 0 stays.
// `height` is the block's own, `above` and `below` its neighbours' (0 when there is none), `up` and
// `down` whether the effect before or after it is a filter too.
int32_t filterDragStep(int32_t dy, int32_t height, int32_t above, int32_t below, bool up, bool down);

// A filter block dragged among its neighbours: every move of one drag is one undo step, kept when the
// drag ends. UI thread only.
class FilterDrag {
public:
    FilterDrag(std::shared_ptr<Edit::Object> object, EffectHandle effect);
    // Ends the drag when release was not called.
    ~FilterDrag();
    FilterDrag(const FilterDrag&) = delete;
    FilterDrag& operator=(const FilterDrag&) = delete;

    // Whether the effect is a filter with a filter right before or after it: only such blocks drag.
    static bool canDrag(const Edit::Object& object, const Effect::EffectBase& effect);
    // Swaps the filter with its neighbour (-1 the one before, 1 the one after).
    void move(int32_t direction);
    // Commits the step when anything moved and tells the object-updated listeners.
    void release();

    bool moved() const { return moved_; }

private:
    std::shared_ptr<Edit::Object> object_;
    EffectHandle effect_;
    bool moved_ = false;
};

class EffectItemBaseControl;

// One block of the setting pane: a title bar over one row per item of its effect; the block of an
// object's input effect also holds the output effect, whose rows come first. A filter block drags among
// the filters next to it, the block's menu edits the effect list, and a dropped file goes to its file row.
// UI thread only.
class EffectBlock : public Window::WindowControlRenderTarget, public EffectSetting {
public:
    // `second` is the output effect of an input block, else null.
    EffectBlock(SettingComponent& pane, Window::ControlHost& host, std::shared_ptr<Edit::Object> object,
                EffectHandle effect, EffectHandle second, bool firstBlock);
    ~EffectBlock() override;

    std::shared_ptr<EffectItemBaseControl> makeItemControl(EffectItemControlKind kind,
                                                           Effect::EffectItem& item) override;
    // Makes the rows anew: none while folded, else the second effect's items and then the effect's, which
    // then binds its own rows.
    void createItemControls();
    EffectItemBaseControl* findItemControl(const Effect::EffectItem& item) const;
    // The first row of a file or figure item, else null.
    EffectItemBaseControl* findFileItemControl() const;

    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onCaptureLost() override;
    void onContextMenu(int32_t x, int32_t y) override;
    bool onDragOver(int32_t x, int32_t y, Window::DropRecord& drop) override;
    bool onDrop(int32_t x, int32_t y, Window::DropRecord& drop) override;
    void procPaint() override;

    // The group whose text fields Tab cycles through: the rows made in one pass share it, the next pass
    // starts a new one.
    static std::shared_ptr<Control::EditFocusGroup::Members> getEditFocusGroup();
    // Clears the highlight of the selected block, if any.
    static void clearSelection();
    // The block whose effect is highlighted, or null.
    static EffectBlock* selectedBlock();

    const EffectHandle& effect() const { return effect_; }
    const EffectHandle& secondEffect() const { return second_; }
    const std::shared_ptr<Edit::Object>& object() const { return object_; }
    const std::vector<std::shared_ptr<EffectItemBaseControl>>& rows() const { return rows_; }
    EffectSettingHeader& header() { return header_; }
    SettingComponent& pane() const { return pane_; }
    bool selected() const { return selected_; }

private:
    void select();
    size_t index() const;
    // Which dragged file the file row would take, when the effect accepts it.
    EffectItemBaseControl* acceptingRow(const Window::DropRecord& drop) const;

    SettingComponent& pane_;
    std::shared_ptr<Edit::Object> object_;
    EffectHandle effect_;
    EffectHandle second_;
    Control::LayoutControl titleArea_;
    Control::RectControl gapLine_;
    EffectSettingHeader header_;
    std::vector<std::shared_ptr<EffectItemBaseControl>> rows_;
    EffectHandle creating_; // the effect whose rows are being made
    std::unique_ptr<FilterDrag> drag_;
    int32_t pressY_ = 0; // where the press was, in the pane's content
    bool selected_ = false;
};

// Makes the row of one kind for an item of the block's effect. The row kinds register their makers
// here at start-up; an item whose kind has no maker gets no row.
using RowMaker = std::function<std::shared_ptr<EffectItemBaseControl>(
    EffectBlock& block, const EffectHandle& effect, Effect::EffectItem& item)>;
std::map<EffectItemControlKind, RowMaker>& rowMakers();

} // namespace Component
