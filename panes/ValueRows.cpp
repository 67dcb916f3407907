/*
 * Builds the setting rows for check, integer, layer range, string, text and button items, and
 * writes their edits back to the items. makeValueRow() picks the class for a kind; each row here
 * places its controls in a RowContent and hands layout and painting on to it. A value edit opens
 * an update scope, marks what has to be refreshed, writes the item and ends the scope. Check,
 * string and text edits first end a live edit running elsewhere, while integer rows are live edits
 * themselves: a begin, a number of changes and an end.
 */
#include "panes/ValueRows.h"

#include "controls/Shortcut.h"
#include "controls/ToolTips.h"
#include "controls/WindowMouseService.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/TranslateService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "panes/NumberRow.h"
#include "panes/SettingComponent.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <cassert>
#include <cmath>
#include <limits>

namespace Component {

namespace {

constexpr int32_t kCursorHeight = 32;

Edit::EditService& editService() {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "rows edit through the edit service");
    return *edit;
}

// The flags of one change of the focused object's parameters.
void markObjectChange(Edit::UpdateSection& scope, const std::shared_ptr<Edit::Object>& object) {
    scope.notifyObject = true;
    scope.refreshTimeSetting = true;
    scope.object = object;
}

// The text of one change with its undo step: ends a live edit of another row first. A multi-line text
// also refreshes the text pane and tells the effect when the item asks for it.
template <class Item> void writeText(EffectItemControl& row, const std::u16string& text, bool multiLine) {
    // Another row's live edit is ended before this scope opens, so the two changes do not share
    // one scope or undo step.
    EffectItemControl::endActiveLiveEdit();
    Edit::UpdateSection scope = editService().beginUpdate();
    markObjectChange(scope, row.object());
    scope.refreshTextSetting = multiLine;
    // The undo step is added while the item still holds the old text, so this has to stay above
    // the assignment. Without an undo service the text is written all the same.
    if (Undo::UndoService* undo = Undo::UndoService::instance()) {
        undo->beginRecord(scope);
        undo->add<Effect::EffectUndoUpdate>(row.effect());
    }
    // The cast is unchecked: Item must be the item's real class, which each caller names from its
    // own constructor's parameter.
    static_cast<Item&>(*row.getItem()).text = text;
    // A single-line text stops here even if its item asks to be notified.
    if (!multiLine || !row.getItem()->notifies()) {
        scope.end();
        return;
    }
    Effect::EffectEventRecord record;
    record.kind = Effect::EffectEventRecord::kItemChanged;
    // The event is handled before the scope ends and carries it, so what the effect changes in
    // response can join the same update.
    record.scope = &scope;
    record.object = row.object();
    record.firstEffect = row.effect();
    record.item = row.getItem();
    row.effect()->handleEvent(record);
    scope.end();
}

} // namespace

std::u16string shownItemName(const Effect::EffectItem& item) {
    const Translate::TranslateService* translation = Translate::TranslateService::instance();
    // The stored name is shown as it is when there is no translation service or translation is
    // turned off.
    if (!translation || !Translate::isEnabled())
        return item.name();
    return translation->translate(Translate::Map::Effect, item.name().c_str());
}

// ---- RowContent ----

RowContent::RowContent(EffectItemBaseControl& row, int32_t marginWidth)
    : children_(*row.host().owner, row.depth(), &row.visibleRect(), &row.fullRect()),
      area_(children_, 0, 0, 0, 0),
      host_(*row.host().owner, area_.depth(), &area_.visibleRect(), &area_.fullRect()) {
    // Each level is built on the one before: children_ uses the row's rectangles, area_ sits in
    // children_, and host_ uses area_'s rectangles. The value controls go into host_ and so are
    // placed within the area that contentLayout() gives.
    const Window::Rect spec = row.contentLayout(marginWidth);
    area_.setLayout(spec.x, spec.y, spec.width, spec.height);
    // A press between the value controls belongs to the row.
    area_.mouseService().unregisterMouse(area_);
}

void RowContent::layout() {
    // Outer level first: host_ points at area_'s rectangles, which the first call sets.
    Window::WindowClient::layoutControls(children_);
    Window::WindowClient::layoutControls(host_);
}

void RowContent::paint() {
    Window::WindowClient::paintControls(host_);
}

void prepareSlider(Control::SliderInputControl& slider, const SettingComponent& pane, bool cursorOption) {
    slider.hidePointerWhileDragging = pane.options.slideMouseHidden != 0;
    slider.stepButtonsHidden = pane.options.sliderButtonHidden != 0;
    // Without cursorOption the marker keeps the slider's own setting. The option says hidden and
    // the field says shown, hence the comparison with 0.
    if (cursorOption)
        slider.positionMarker = pane.options.sliderCursorHidden == 0;
}

// Silent outside text mode and for an empty box, so a tip appears only when there is text that
// parseUnits() cannot read.
void warnUnreadableText(Control::SliderInputControl& slider) {
    if (!slider.textMode() || slider.edit.text().empty())
        return;
    if (Control::parseUnits(slider.edit.text(), slider.unitsPerOne()))
        return;
    Window::ToolTips::showBeside(slider, kInvalidValueText);
}

// ---- check ----

EffectItemCheckControl::EffectItemCheckControl(Window::WindowControl& parent,
                                               std::shared_ptr<Effect::EffectBase> effect,
                                               Effect::EffectItemCheck& item,
                                               std::shared_ptr<Edit::Object> object,
                                               Resource::TextFormatList& formats)
    : EffectItemControl(parent, std::move(effect), item, std::move(object), Setting::SettingItemRowHeight),
      content_(*this, RowMetrics::read().marginWidth) {
    // A plain check item gets a square box, as wide as the row is high, with its name in a label
    // beside it. A check button carries the name itself, and label_ stays null.
    if (item.typeCode() != Effect::kItemCheckButton) {
        const int32_t side = Setting::SettingItemRowHeight;
        check_ = std::make_unique<Control::CheckButtonControl>(content_.host(), 0, 0, side, 0);
        label_ =
            std::make_unique<Control::TextControl>(content_.host(), side + RowMetrics::read().marginWidth, 0,
                                                   0, 0, shownItemName(item), Control::TextControl::Left);
    } else {
        check_ = std::make_unique<Control::CheckTextButtonControl>(content_.host(), 0, 0, 0, 0,
                                                                   shownItemName(item), formats);
    }
    check_->setCheckHandler([this](Control::ButtonControl&) {
        // The state is copied before any other call and captured by value, as updateValue() writes
        // the same field from the item.
        const bool checked = check_->checked;
        EffectItemControl::endActiveLiveEdit();
        Edit::UpdateSection scope = editService().beginUpdate();
        setItemValue<Effect::EffectItemCheck>(
            scope, [checked](Effect::EffectItemCheck& target) { target.value = checked; });
        scope.end();
    });
    // Anything that runs clickAction goes the same way as a press of the button.
    clickAction = [this] { check_->clickCallback(*check_); };
    check_->checked = item.value;
}

// Sets the field directly and not through the check handler, so showing a value does not write it
// back as an edit.
void EffectItemCheckControl::updateValue() {
    check_->checked = static_cast<Effect::EffectItemCheck&>(*getItem()).value;
    check_->procPaint();
}

void EffectItemCheckControl::procMove() {
    content_.layout();
}

void EffectItemCheckControl::procPaint() {
    content_.paint();
}

// ---- integer and layer range ----

EffectItemIntegerControl::EffectItemIntegerControl(Window::WindowControl& parent,
                                                   std::shared_ptr<Effect::EffectBase> effect,
                                                   Effect::EffectItemInteger& item,
                                                   std::shared_ptr<Edit::Object> object,
                                                   const SettingComponent& pane, bool layerRange,
                                                   Resource::TextFormatList& formats)
    : EffectItemControl(parent, std::move(effect), item, std::move(object), Setting::SettingItemRowHeight),
      item_(item), layerRange_(layerRange), content_(*this, RowMetrics::read().marginWidth) {
    const RowMetrics metrics = RowMetrics::read();
    label_ = std::make_unique<Control::TextControl>(content_.host(), 0, 0, metrics.headerWidth, 0,
                                                    shownItemName(item), Control::TextControl::Centred);
    slider_ = std::make_unique<Control::SliderInputControl>(
        content_.host(), metrics.headerWidth + metrics.marginWidth, 0, 0, 0, formats);
    prepareSlider(*slider_, pane, !layerRange);
    // The layer range shows its dashes whatever its item says.
    if (layerRange)
        slider_->zeroText = u"---";
    else if (item.zeroText)
        slider_->zeroText = effectText(item.zeroText);
    slider_->setParameter(item.defaultValue, item.minimum, item.maximum, 1.0);
    slider_->setValue(item.value);
    // An edit comes as begin, changes, end: change() writes values without recording undo, which
    // captureLiveUndo() does for the live edit as a whole, and unreadable text is pointed out when
    // editing is over.
    slider_->beginEditCallback = [this](Control::SliderInputControl&) { beginLiveEdit(); };
    slider_->changeCallback = [this](Control::SliderInputControl&) { change(); };
    slider_->endEditCallback = [this](Control::SliderInputControl& slider) {
        endLiveEdit();
        warnUnreadableText(slider);
    };
}

void EffectItemIntegerControl::captureLiveUndo(Undo::UndoService& undo, Edit::UpdateSection&) {
    // A layer range is undone through the object, another integer through the effect that owns it.
    if (layerRange_)
        undo.add<Edit::ObjectUndoLayerRange>(object());
    else
        undo.add<Effect::EffectUndoUpdate>(effect());
}

void EffectItemIntegerControl::change() {
    const double value = slider_->getValue();
    // An infinite or NaN value leaves the item as it was and opens no scope.
    if (!std::isfinite(value))
        return;
    // Clamped before rounding, since a value beyond int32_t could not be converted: 3000000000
    // becomes 2147483647. The std::lround() below takes halves away from zero, so 2.5 gives 3 and
    // -2.5 gives -3.
    const double held = std::clamp(value, double(std::numeric_limits<int32_t>::min()),
                                   double(std::numeric_limits<int32_t>::max()));
    Edit::UpdateSection scope = editService().beginUpdate();
    markObjectChange(scope, object());
    // A layer range also affects how objects are laid out, so the scope asks for that and the slot
    // of the object's layer is flagged too. When markableSlot() gives null, just the scope's flags
    // are set.
    if (layerRange_) {
        scope.layoutObjects = true;
        if (Edit::LayerSlot* slot = Edit::LayerObjectManager::markableSlot(*scope.scene, object()->layer))
            slot->needControlList = true;
    }
    item_.value = int32_t(std::lround(held));
    scope.end();
}

void EffectItemIntegerControl::updateValue() {
    slider_->setValue(item_.value);
    slider_->procPaint();
}

void EffectItemIntegerControl::joinFocusGroup(
    const std::shared_ptr<Control::EditFocusGroup::Members>& group) {
    slider_->edit.join(group);
}

void EffectItemIntegerControl::procMove() {
    content_.layout();
}

void EffectItemIntegerControl::procPaint() {
    content_.paint();
}

// ---- string ----

EffectItemStringControl::EffectItemStringControl(Window::WindowControl& parent,
                                                 std::shared_ptr<Effect::EffectBase> effect,
                                                 Effect::EffectItemString& item,
                                                 std::shared_ptr<Edit::Object> object)
    : EffectItemControl(parent, std::move(effect), item, std::move(object), Setting::SettingItemRowHeight),
      item_(item), content_(*this, RowMetrics::read().marginWidth) {
    const RowMetrics metrics = RowMetrics::read();
    label_ = std::make_unique<Control::TextControl>(content_.host(), 0, 0, metrics.headerWidth, 0,
                                                    shownItemName(item), Control::TextControl::Left);
    editor_ = std::make_unique<Control::EditControl>(content_.host());
    editor_->setLayout(metrics.headerWidth + metrics.marginWidth, 0, 0, 0);
    editor_->setInputFilter(Control::InputFilters::singleLine);
    editor_->background = Window::BrushSlot::Grouping;
    // The text is filled in before onTextChanged is set, so building the row records no edit.
    editor_->setText(item.text);
    editor_->onTextChanged = [this](Control::EditControl& editor) {
        // Passing false marks a single line: the text pane is not refreshed and the effect gets no
        // event.
        writeText<Effect::EffectItemString>(*this, editor.text(), false);
    };
}

void EffectItemStringControl::updateValue() {
    editor_->setText(item_.text);
    editor_->updateLayout();
    editor_->procPaint();
}

void EffectItemStringControl::procMove() {
    content_.layout();
}

void EffectItemStringControl::procPaint() {
    content_.paint();
}

// ---- text ----

EffectItemTextControl::EffectItemTextControl(Window::WindowControl& parent,
                                             std::shared_ptr<Effect::EffectBase> effect,
                                             Effect::EffectItemText& item,
                                             std::shared_ptr<Edit::Object> object)
    : EffectItemControl(parent, std::move(effect), item, std::move(object),
                        4 * Setting::SettingItemRowHeight),
      item_(item), content_(*this, RowMetrics::read().marginWidth) {
    const int32_t bar = Setting::ScrollBarSize;
    editor_ = std::make_unique<Control::EditControl>(content_.host());
    editor_->setLayout(0, 0, -bar, 0);
    editor_->setInputFilter(Control::InputFilters::noVariationSelector);
    editor_->setText(item.text);
    scrollBar_ = std::make_unique<Control::EditScrollBarControl>(content_.host(), -bar, bar, *editor_);
    editor_->background = Window::BrushSlot::Grouping;
    scrollBar_->setBackground(Window::BrushSlot::Grouping);
    editor_->onTextChanged = [this](Control::EditControl& editor) {
        writeText<Effect::EffectItemText>(*this, editor.text(), true);
    };
    // onKey() returns true only for a key it used for undo or redo; other keys give false.
    editor_->keyHook = [this](uint32_t& key) { return onKey(key); };
    // The row has no label, so the item's name is shown as a tip at the pointer.
    editor_->onHover = [this] {
        Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, shownItemName(item_), 0);
    };
}

bool EffectItemTextControl::onKey(uint32_t key) {
    const Window::WindowMouseService& router = mouseService();
    uint32_t modifiers = 0;
    if (router.isKeyHeld(Platform::Ui::Key::Control))
        modifiers |= Window::KeyCode::Ctrl;
    if (router.isKeyHeld(Platform::Ui::Key::Shift))
        modifiers |= Window::KeyCode::Shift;
    if (router.isKeyHeld(Platform::Ui::Key::Menu))
        modifiers |= Window::KeyCode::Alt;
    // Without the shell's key table the keys are their own commands.
    const Window::ShortcutRegistry* shortcuts = System::findService<Window::ShortcutRegistry>();
    // The registry turns the key and its modifiers into a command, so the check below compares
    // commands and not fixed keys.
    const uint32_t command = shortcuts ? shortcuts->getKeyCommand(key, modifiers) : (key | modifiers);
    Undo::UndoService* undo = Undo::UndoService::instance();
    // Undo and redo are taken over here because they act on this item's text alone, through
    // undoText() and redoText().
    if (!undo || (command != Window::KeyCode::Undo && command != Window::KeyCode::Redo))
        return false;
    EffectItemControl::endActiveLiveEdit();
    if (command == Window::KeyCode::Undo)
        undo->undoText(item_);
    else
        undo->redoText(item_);
    // The undo changes item_, not the editor, so the new text has to be fetched.
    reloadText();
    return true;
}

void EffectItemTextControl::reloadText() {
    // Equal text is left alone: procPaint() calls this each time, and the editor should not be
    // reset by a mere repaint.
    if (editor_->text() == item_.text)
        return;
    editor_->setText(item_.text);
    editor_->updateLayout();
}

void EffectItemTextControl::procMove() {
    content_.layout();
}

void EffectItemTextControl::procPaint() {
    // Picks up a text that changed in the item without going through this editor, before it is
    // drawn.
    reloadText();
    content_.paint();
}

// ---- button ----

EffectItemButtonControl::EffectItemButtonControl(Window::WindowControl& parent,
                                                 std::shared_ptr<Effect::EffectBase> effect,
                                                 Effect::EffectItemButton& item,
                                                 std::shared_ptr<Edit::Object> object,
                                                 Resource::TextFormatList& formats)
    : EffectItemControl(parent, std::move(effect), item, std::move(object), Setting::SettingItemRowHeight),
      content_(*this, RowMetrics::read().marginWidth) {
    button_ = std::make_unique<Control::TextButtonControl>(content_.host(), 0, 0, 0, 0, shownItemName(item),
                                                           formats);
    // The callback holds item by reference, so the item has to outlive the button. An item without
    // an action ignores the press.
    button_->clickCallback = [&item](Control::ButtonControl&) {
        if (item.action)
            item.action();
    };
}

void EffectItemButtonControl::procMove() {
    content_.layout();
}

void EffectItemButtonControl::procPaint() {
    content_.paint();
}

// Both shared pointers are taken by value and moved into the one row that is made. The item is
// cast by reference, so a kind that does not fit the item's class throws std::bad_cast. A kind
// without a case gives an empty pointer, which the caller has to expect.
std::shared_ptr<EffectItemBaseControl> makeValueRow(EffectItemControlKind kind, Window::WindowControl& parent,
                                                    std::shared_ptr<Effect::EffectBase> effect,
                                                    Effect::EffectItem& item,
                                                    std::shared_ptr<Edit::Object> object,
                                                    const SettingComponent& pane,
                                                    Resource::TextFormatList& formats) {
    using Kind = EffectItemControlKind;
    switch (kind) {
    // CheckButton needs no flag: the row reads the item's typeCode() itself.
    case Kind::Check:
    case Kind::CheckButton:
        return std::make_shared<EffectItemCheckControl>(parent, std::move(effect),
                                                        dynamic_cast<Effect::EffectItemCheck&>(item),
                                                        std::move(object), formats);
    case Kind::Number:
        return std::make_shared<EffectItemNumberControl>(parent, std::move(effect),
                                                         dynamic_cast<Effect::EffectItemNumber&>(item),
                                                         std::move(object), pane, formats);
    // One class serves both kinds; the flag picks the undo record, the dashes and the layout
    // refresh of a layer range.
    case Kind::Integer:
    case Kind::LayerRange:
        return std::make_shared<EffectItemIntegerControl>(
            parent, std::move(effect), dynamic_cast<Effect::EffectItemInteger&>(item), std::move(object),
            pane, kind == Kind::LayerRange, formats);
    case Kind::String:
        return std::make_shared<EffectItemStringControl>(
            parent, std::move(effect), dynamic_cast<Effect::EffectItemString&>(item), std::move(object));
    case Kind::Text:
        return std::make_shared<EffectItemTextControl>(
            parent, std::move(effect), dynamic_cast<Effect::EffectItemText&>(item), std::move(object));
    case Kind::Button:
        return std::make_shared<EffectItemButtonControl>(parent, std::move(effect),
                                                         dynamic_cast<Effect::EffectItemButton&>(item),
                                                         std::move(object), formats);
    default:
        return {};
    }
}

} // namespace Component
