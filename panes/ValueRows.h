#pragma once

#include "controls/ButtonCheck.h"
#include "controls/ButtonText.h"
#include "controls/EditControl.h"
#include "controls/EditScrollBar.h"
#include "controls/LayoutControl.h"
#include "controls/SliderInput.h"
#include "controls/TextControl.h"
#include "effect/EffectItem.h"
#include "panes/EffectItemControl.h"
#include "panes/RowParts.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {
class EffectItemButton;
class EffectItemCheck;
class EffectItemInteger;
class EffectItemString;
class EffectItemText;
} // namespace Effect

namespace Component {

class SettingComponent;

// The label column and the margins of a row, from style.conf [Layout]; a missing or non-numeric value
// fails with the settings file's error.
// An item's name as the rows show it: through the Effect map while a language is on.
std::u16string shownItemName(const Effect::EffectItem& item);

// The controls of a row: a content area inside the row's margins, which the value controls fill.
// UI thread only.
class RowContent {
public:
    RowContent(EffectItemBaseControl& row, int32_t marginWidth);

    // Lays the content area and then the value controls out again.
    void layout();
    void paint();
    Window::ControlHost& host() { return host_; }
    const Window::Rect& area() const { return area_.fullRect(); }

private:
    Window::ControlHost children_;
    Control::LayoutControl area_;
    Window::ControlHost host_;
};

// Gives a row's slider the pane's slider options (the position marker only when cursorOption).
void prepareSlider(Control::SliderInputControl& slider, const SettingComponent& pane, bool cursorOption);

// For the end of a slider's gesture: when the text typed last could not be read, the slider keeps its last
// good value and this says so beside it.
void warnUnreadableText(Control::SliderInputControl& slider);

// The text shown beside a slider whose typed text could not be read.
inline constexpr char16_t kInvalidValueText[] = u"値が不正です";

// A check box and its label, or for a check-button item one check text button across the row; a press
// anywhere on the row toggles it. One undo step per toggle, written into the matching item of every
// selected object.
class EffectItemCheckControl : public EffectItemControl {
public:
    EffectItemCheckControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                           Effect::EffectItemCheck& item, std::shared_ptr<Edit::Object> object,
                           Resource::TextFormatList& formats = Control::paneFormats());

    void updateValue() override;
    void procMove() override;
    void procPaint() override;

    Control::CheckButtonControl& check() { return *check_; }

private:
    RowContent content_;
    std::unique_ptr<Control::CheckButtonControl> check_;
    std::unique_ptr<Control::TextControl> label_;
};

// A whole number on a slider; a drag or a typing run is one undo step of this object's item only.
// The layer-range row shows 0 as "---", records the object's layer range and lays the objects out again.
class EffectItemIntegerControl : public EffectItemControl {
public:
    EffectItemIntegerControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                             Effect::EffectItemInteger& item, std::shared_ptr<Edit::Object> object,
                             const SettingComponent& pane, bool layerRange,
                             Resource::TextFormatList& formats = Control::paneFormats());

    void updateValue() override;
    void procMove() override;
    void procPaint() override;

    Control::SliderInputControl& slider() { return *slider_; }
    void joinFocusGroup(const std::shared_ptr<Control::EditFocusGroup::Members>& group) override;

protected:
    void captureLiveUndo(Undo::UndoService& undo, Edit::UpdateSection& scope) override;

private:
    void change();

    Effect::EffectItemInteger& item_;
    const bool layerRange_;
    RowContent content_;
    std::unique_ptr<Control::TextControl> label_;
    std::unique_ptr<Control::SliderInputControl> slider_;
};

// One line of text; every change is one undo step. Line breaks never get in.
class EffectItemStringControl : public EffectItemControl {
public:
    EffectItemStringControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                            Effect::EffectItemString& item, std::shared_ptr<Edit::Object> object);

    void updateValue() override;
    void procMove() override;
    void procPaint() override;

    Control::EditControl& editor() { return *editor_; }

private:
    Effect::EffectItemString& item_;
    RowContent content_;
    std::unique_ptr<Control::TextControl> label_;
    std::unique_ptr<Control::EditControl> editor_;
};

// Several lines of text, four rows high; every change is one undo step, and the undo and redo keys step
// only this item's own typing.
class EffectItemTextControl : public EffectItemControl {
public:
    EffectItemTextControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                          Effect::EffectItemText& item, std::shared_ptr<Edit::Object> object);

    void procMove() override;
    // Takes the item's text first when it differs from the editor's.
    void procPaint() override;

    Control::EditControl& editor() { return *editor_; }
    Control::EditScrollBarControl& scrollBar() { return *scrollBar_; }
    // What the paint does before drawing.
    void reloadText();

private:
    bool onKey(uint32_t key);

    Effect::EffectItemText& item_;
    RowContent content_;
    std::unique_ptr<Control::EditControl> editor_;
    std::unique_ptr<Control::EditScrollBarControl> scrollBar_;
};

// A push button that runs the item's action; it changes no value itself.
class EffectItemButtonControl : public EffectItemControl {
public:
    EffectItemButtonControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                            Effect::EffectItemButton& item, std::shared_ptr<Edit::Object> object,
                            Resource::TextFormatList& formats = Control::paneFormats());

    void procMove() override;
    void procPaint() override;

    Control::TextButtonControl& button() { return *button_; }

private:
    RowContent content_;
    std::unique_ptr<Control::TextButtonControl> button_;
};

// The row of one of the kinds above, or a number row (NumberRow.h), for the item; none for other kinds.
std::shared_ptr<EffectItemBaseControl>
makeValueRow(EffectItemControlKind kind, Window::WindowControl& parent,
             std::shared_ptr<Effect::EffectBase> effect, Effect::EffectItem& item,
             std::shared_ptr<Edit::Object> object, const SettingComponent& pane,
             Resource::TextFormatList& formats = Control::paneFormats());

} // namespace Component
