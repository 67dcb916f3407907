#pragma once

#include "controls/EditControl.h"
#include "controls/EditScrollBar.h"
#include "controls/LayoutControl.h"
#include "controls/WindowRenderTarget.h"
#include "controls/WindowTitleControl.h"
#include "core/Config.h"
#include "core/EventService.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "media/TextFormat.h"
#include "panes/TextTags.h"
#include "timeline/EditTargets.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Window {
class BaseMenu;
}

namespace Edit {
class Object;
class UpdateSection;
} // namespace Edit

namespace Effect {
class EffectBase;
class EffectItem;
class EffectItemText;
} // namespace Effect

namespace Component {

// The text item a text pane edits, with the object and effect holding it; a null item is no target.
struct TextItemTarget {
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemText* item = nullptr;
};

// The first text item of an object whose first effect is the built-in text input; else an empty target.
TextItemTarget makeTextTarget(const std::shared_ptr<Edit::Object>& object);
// Tells the effect that its item changed, when the item asks for it, inside the open scope, whose refresh
// flags it may add to.
void notifyItemChanged(Effect::EffectBase& effect, Edit::UpdateSection& scope,
                       const std::shared_ptr<Edit::Object>& object,
                       const std::shared_ptr<Effect::EffectBase>& effectHandle, Effect::EffectItem& item);

// The text pane's editor: every change goes into the item as one undo step; Ctrl+Space completes tags
// and words, Ctrl+arrows and Ctrl+keypad +/- nudge the selection with tags, the undo and redo keys stay
// inside the text, and a dropped .txt file goes in at the caret. UI thread only.
class EffectTextSettingControl : public Control::EditControl {
public:
    // A column of the parent's full height, width as the controls take it (below 1: to the far edge
    // plus the width).
    EffectTextSettingControl(Window::WindowControl& parent, int32_t width);

    bool hasTarget() const { return target_.item != nullptr; }
    const TextItemTarget& target() const { return target_; }
    // A new target fills the editor with its text, caret at 0; the same target changes nothing.
    void setTarget(const TextItemTarget& target);
    // False when there was no target; otherwise empties and disables the editor.
    bool clearTarget();
    // The item's text again, the caret and the selection held inside it; without a valid target, cleared.
    void refreshFromItem();
    void applyText();

    bool handleKey(uint32_t key);
    void showWordMenu();
    // The word list, read from the word file while it is empty.
    const std::vector<TextTags::WordEntry>& loadWordList();

    bool onDragOver(int32_t x, int32_t y, Window::DropRecord& drop) override;
    bool onDrop(int32_t x, int32_t y, Window::DropRecord& drop) override;

private:
    TextTags::TextState state() const;
    // Takes an edited state back and writes it to the item.
    void applyState(const TextTags::TextState& state);
    // Re-measures, keeps the caret in view and repaints after the pane's own insertions, then applyText.
    void textChanged();
    void complete();
    void showFieldMenu(const TextTags::Completion& completion);
    void chooseField(const std::u16string& value);
    bool isCommand(uint32_t key, uint32_t command) const;
    bool targetInScene() const;
    void hidePointer();

    TextItemTarget target_;
    std::vector<TextTags::WordEntry> wordList_;
    Resource::TextFormat format_;
};

// The dockable pane "テキスト編集": a title bar and a large editor of the focused text object's text.
// One instance, made by start-up and held by instance(). UI thread only.
class EffectTextSettingComponent : public Event::EventInstance,
                                   public Window::WindowClientRenderTarget,
                                   public Edit::TextSettingView {
public:
    EffectTextSettingComponent();
    ~EffectTextSettingComponent() override;

    static std::unique_ptr<EffectTextSettingComponent>& instance();

    // The object's text item while the pane is shown; otherwise, or without one, no target.
    void setTargetObject(const std::shared_ptr<Edit::Object>& object);
    bool clearTarget();
    // The end of an update scope.
    void refreshTextSetting() override;

    void setShow(bool show) override;
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    void recreateClient() override;
    // The "オプション" submenu.
    void appendOptionsMenu(Window::BaseMenu& menu);

    EffectTextSettingControl& editor() { return *editor_; }
    WindowTitleControl& titleBar() { return *title_; }
    // The title drawn enabled (a target) or disabled.
    void drawTitle(bool enabled);

    int32_t showWindowFocusTextObject = 0;

private:
    void registerListeners();
    void onFocusObject(const std::shared_ptr<Edit::Object>& object);

    System::Config group_{"Window.setting.text"};
    System::Config::Int showWindowFocusTextObjectParameter_{group_, "ShowWindowFocusTextObject",
                                                            &showWindowFocusTextObject, 0};
    std::shared_ptr<System::IniFile> document_;
    std::optional<System::Config::Binding> binding_;
    int32_t itemHeight_;
    Window::ControlHost host_;
    std::unique_ptr<WindowTitleControl> title_;
    std::unique_ptr<Control::LayoutControl> layout_;
    std::unique_ptr<EffectTextSettingControl> editor_;
    std::unique_ptr<Control::EditScrollBarControl> scrollBar_;
    System::Provider<Edit::TextSettingView> view_{*this};
};

} // namespace Component
