/*
 * Shows a numeric effect item as a row with a name button and one or two sliders for the values
 * around the current point. Whether there are two follows from the pane's section view mode and
 * the number of values, and layout, indexing and value updates all ask the same test. Slider
 * changes go through a live edit into the item, while the movement menu's choices are recorded as
 * an undo step over all target objects. Ending such an update rebuilds the setting pane, so the
 * row must not touch its own members afterwards.
 */
#include "panes/NumberRow.h"

#include "controls/WindowMenu.h"
#include "controls/WindowResourceSet.h"
#include "core/Log.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/MenuDefine.h"
#include "effect/MovementBase.h"
#include "panes/RegistryMenus.h"
#include "panes/SettingComponent.h"
#include "panes/TimeSettingComponent.h"
#include "platform/ui/Menu.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Component {

// One mode shows a pair as soon as there are two values, the other only when there are exactly
// two.
bool showsValuePair(int32_t sectionViewMode, int32_t valueCount) {
    return (sectionViewMode == kSectionShown && valueCount >= 2) ||
           (sectionViewMode == kSectionBetweenPoints && valueCount == 2);
}

// The index of the value on the start slider. A pair stops one earlier so that the end slider
// still has a value: with 5 values and section 7 the result is 3 for a pair and 4 for a single
// slider. An empty list gives at most 0; a negative section index passes through unchanged.
int32_t currentValueIndex(int32_t sectionViewMode, int32_t valueCount, int32_t sectionIndex) {
    const int32_t last = std::max(valueCount - (showsValuePair(sectionViewMode, valueCount) ? 2 : 1), 0);
    return std::min(last, sectionIndex);
}

// Two equal sliders share what three margins and the header leave: a row of 400 with margins of 4
// and a header of 100 gives 288 / 2 - 1 = 143. A row that is too narrow still gives 1.
int32_t valuePairWidth(int32_t rowWidth, int32_t marginWidth, int32_t headerWidth) {
    return std::max((rowWidth - 3 * marginWidth - headerWidth) / 2 - 1, 1);
}

namespace {

// Falls back to the movement's own name when there is no translation service or translation is
// off.
std::u16string translatedMovementName(const Effect::MovementBase& movement) {
    const Translate::TranslateService* translation = Translate::TranslateService::instance();
    if (!translation || !Translate::isEnabled())
        return movement.name();
    return translation->translate(Translate::Map::Effect, movement.name());
}

bool hasParameters(const Effect::MovementBase& movement) {
    return !movement.options().defaultParams.empty();
}

// " : " and the first parameter value, when the item holds one.
std::u16string firstParameterText(const Effect::EffectItemNumber& item) {
    if (item.movementParams.empty())
        return {};
    return u" : " + System::toShortDecimalString(item.movementParams.front());
}

// The item, or every member of its group while the group moves as one.
std::vector<Effect::EffectItemNumber*> movedTogether(Effect::EffectItemNumber& item) {
    if (item.group && item.group->grouped)
        return item.group->members;
    return {&item};
}

// Points the time setting pane, when there is one, at the item.
void showTimeTarget(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item) {
    // The pane is optional; without one the call does nothing.
    if (const auto& pane = EffectTimeSettingComponent::instance())
        pane->showTarget(object, &item);
}

Undo::UndoService& undoService() {
    Undo::UndoService* undo = Undo::UndoService::instance();
    assert(undo && "movement changes are recorded");
    return *undo;
}

} // namespace

EffectItemNumberControl::EffectItemNumberControl(
    Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect, Effect::EffectItemNumber& item,
    std::shared_ptr<Edit::Object> object, const SettingComponent& pane, Resource::TextFormatList& formats)
    : EffectItemControl(parent, std::move(effect), item, std::move(object), Setting::SettingItemRowHeight),
      item_(item), pane_(pane), metrics_(RowMetrics::read()), valueCount_(int32_t(item.values.size())),
      content_(*this, metrics_.marginWidth) {
    nameButton_ = std::make_unique<Control::TextIconButtonControl>(
        content_.host(), 0, 0, metrics_.headerWidth, 0, shownItemName(item), formats);
    nameButton_->clickCallback = [this](Control::ButtonControl&) { showMovementMenu(); };
    const int32_t sliderX = metrics_.headerWidth + metrics_.marginWidth;
    startSlider_ = std::make_unique<Control::SliderInputControl>(content_.host(), sliderX, 0, 0, 0, formats);
    // Made even when a single slider is shown, and parked at -1 until procMove gives it a place,
    // so a change of mode needs a new layout but no new control.
    endSlider_ = std::make_unique<Control::SliderInputControl>(content_.host(), -1, -1, -1, -1, formats);
    for (Control::SliderInputControl* slider : {startSlider_.get(), endSlider_.get()}) {
        prepareSlider(*slider, pane_, true);
        if (item.zeroText)
            slider->zeroText = effectText(item.zeroText);
    }
    connectSlider(*startSlider_, 0);
    connectSlider(*endSlider_, 1);
    // The range goes in before the first value, and currentIndex_ must be set before updateValue,
    // which reads it.
    setSliderParameters();
    updateNameButton();
    currentIndex_ = computeCurrentIndex();
    updateValue();
}

bool EffectItemNumberControl::pairShown() const {
    return showsValuePair(pane_.options.sectionViewMode, valueCount_);
}

int32_t EffectItemNumberControl::computeCurrentIndex() const {
    return currentValueIndex(pane_.options.sectionViewMode, valueCount_, pane_.currentPoint);
}

void EffectItemNumberControl::updateNameButton() {
    const Effect::EffectItemNumber& item = item_;
    const Effect::MovementBase& movement = *item.movement;
    nameButton_->toolTipText = translatedMovementName(movement);
    if (hasParameters(movement))
        nameButton_->toolTipText += firstParameterText(item);
    // Cleared first, since a movement with neither time control nor parameters takes no branch
    // below and would keep the icon of an earlier call.
    nameButton_->icon = nullptr;
    nameButton_->iconClickCallback = nullptr;
    // There is one icon, and time control wins it: the parameters of such a movement are then
    // reached through the menu only.
    if (movement.hasTimeControl()) {
        nameButton_->icon = &resources().bitmap(Window::BitmapSlot::Clock);
        nameButton_->iconToolTipText = u"時間制御を編集";
        nameButton_->iconClickCallback = [this](Control::ButtonControl&) { showTimeTarget(object(), item_); };
    } else if (hasParameters(movement)) {
        nameButton_->icon = &resources().bitmap(Window::BitmapSlot::Gear);
        nameButton_->iconToolTipText = u"設定値を変更";
        nameButton_->iconClickCallback = [this](Control::ButtonControl&) {
            Edit::EditCommand::inputMovementSettings(object(), item_);
        };
    }
}

// Converts the item's limits to the units shown. With a scale of 100, a maximum of 10000 becomes
// 100 and the step 0.01. The scale is held as a double so that whole numbers do not lose their
// fraction.
void EffectItemNumberControl::setSliderParameters() {
    const Effect::EffectItemNumber& item = item_;
    const double scale = item.scale;
    for (Control::SliderInputControl* slider : {startSlider_.get(), endSlider_.get()})
        slider->setParameter(item.defaultValue / scale, item.minimum / scale, item.maximum / scale,
                             1.0 / scale);
}

void EffectItemNumberControl::connectSlider(Control::SliderInputControl& slider, int32_t offset) {
    slider.beginEditCallback = [this](Control::SliderInputControl&) { beginLiveEdit(); };
    slider.changeCallback = [this, offset](Control::SliderInputControl& changed) {
        // Worked out at each change, so the sliders follow the current point without being
        // connected again. With 5 values at index 3 the end slider writes value 4. A negative
        // index counts as 0, and the result stays within the last value.
        const int32_t index = std::min(valueCount_ - 1, std::max(currentIndex_, 0) + offset);
        setIndexValue(index, changed.getValue());
    };
    slider.endEditCallback = [this](Control::SliderInputControl& ended) {
        // The live edit is closed before the user is told about text that could not be read.
        endLiveEdit();
        warnUnreadableText(ended);
    };
}

void EffectItemNumberControl::setIndexValue(int32_t index, double value) {
    // Stops NaN and infinity before they reach any item.
    if (!std::isfinite(value))
        return;
    const Effect::EffectItemNumber& own = item_;
    const Effect::MovementBase* movement = own.movement;
    const size_t count = own.values.size();
    // The first function writes the value, the second selects the items it may be written to: an
    // index means the same point only where the movement and the number of values match this
    // row's. Both capture plain copies, so neither depends on the row.
    changeLive<Effect::EffectItemNumber>(
        [index, value](Effect::EffectItemNumber& item) {
            item.storeValue(value, item.clampValueIndex(index));
        },
        [movement, count](Effect::EffectItemNumber& item) {
            return item.movement == movement && item.values.size() == count;
        });
}

void EffectItemNumberControl::setValueMap(ValueMap forward, ValueMap inverse, double step) {
    for (Control::SliderInputControl* slider : {startSlider_.get(), endSlider_.get()}) {
        slider->valueMapped = true;
        slider->valueMap = forward;
        slider->inverseMap = inverse;
        slider->mappedStep = step;
    }
    // Range and value are set again so that both sliders take them with the new maps in place.
    setSliderParameters();
    updateValue();
}

void EffectItemNumberControl::updateValue() {
    const Effect::EffectItemNumber& item = item_;
    const int32_t k = item.clampValueIndex(currentIndex_);
    // The marks tell that the slider stands at the first or the last value; a single value sets
    // both.
    startSlider_->leftMark = k == 0;
    startSlider_->rightMark = k + 1 == valueCount_;
    startSlider_->setValue(item.valueAt(k));
    // The end slider keeps its old value while it is not shown.
    if (!pairShown())
        return;
    endSlider_->leftMark = k + 1 == 0;
    endSlider_->rightMark = k + 2 == valueCount_;
    endSlider_->setValue(item.valueAt(std::min(k + 1, valueCount_ - 1)));
}

void EffectItemNumberControl::updateFrame() {
    const int32_t index = computeCurrentIndex();
    // The index changes only when the current point does, so most frames end here without a
    // repaint.
    if (index == currentIndex_)
        return;
    currentIndex_ = index;
    updateValue();
    startSlider_->procPaint();
    if (pairShown())
        endSlider_->procPaint();
}

void EffectItemNumberControl::procMove() {
    const int32_t sliderX = metrics_.headerWidth + metrics_.marginWidth;
    if (pairShown()) {
        // The end slider is placed from the right edge by its negative x, the start slider from
        // the header.
        const int32_t half = valuePairWidth(fullRect().width, metrics_.marginWidth, metrics_.headerWidth);
        startSlider_->setLayout(sliderX, 0, half, 0);
        endSlider_->setLayout(-half, 0, half, 0);
    } else {
        startSlider_->setLayout(sliderX, 0, 0, 0);
        endSlider_->setLayout(-1, -1, -1, -1);
    }
    // Comes last so that it works from the slider layouts just set.
    content_.layout();
}

void EffectItemNumberControl::joinFocusGroup(const std::shared_ptr<Control::EditFocusGroup::Members>& group) {
    // The end slider, hidden in one-slider mode, cannot take the focus then.
    startSlider_->edit.join(group);
    endSlider_->edit.join(group);
}

void EffectItemNumberControl::procPaint() {
    content_.paint();
}

void EffectItemNumberControl::showMovementMenu() {
    Window::PopupMenu menu;
    fillMovementMenu(menu);
    menu.show();
}

// Builds up to four groups: the movements, the flags the current movement supports, its parameters
// and the item's group. A group that does not apply leaves no separator behind.
void EffectItemNumberControl::fillMovementMenu(Window::BaseMenu& menu) {
    Effect::EffectItemNumber& item = item_;
    const Effect::MovementBase& current = *item.movement;
    // The filler may be empty, in which case the menu offers no movements to choose from.
    if (const MovementMenuFiller& filler = movementMenuFiller()) {
        filler(menu, item,
               [this](const Effect::MovementDefine& define) { updateMovement(*define.prototype()); });
    }
    const Effect::MovementBase::Options& options = current.options();
    bool separated = false;
    // Adds the separator just before the first flag, so a movement without flags gets none. The
    // callback refers to the movement the menu was built for; updateMovementFlag uses it to skip
    // items that move differently.
    const auto flagItem = [&](const char16_t* text, uint32_t bit) {
        if (!separated)
            menu.insertSeparator();
        separated = true;
        const Window::MenuItem entry =
            menu.insertItem(text, [this, &current, bit] { updateMovementFlag(current, bit); });
        entry.menu->setItemChecked(entry.id, (item.flags & bit) != 0);
    };
    if (options.acceleration >= 0)
        flagItem(u"加速", Effect::kFlagAcceleration);
    if (options.deceleration >= 0)
        flagItem(u"減速", Effect::kFlagDeceleration);
    // Offered only where the movement leaves the number of values open, as ignoring the middle
    // points means nothing to one that fixes it.
    if (!current.fixesValueCount() && options.twoPoint <= 1)
        flagItem(u"中間点無視", Effect::kFlagIgnoreSections);
    if (hasParameters(current)) {
        menu.insertSeparator();
        menu.insertItem(u"設定" + firstParameterText(item),
                        [this] { Edit::EditCommand::inputMovementSettings(object(), item_); });
    }
    if (item.group) {
        menu.insertSeparator();
        Effect::EffectItemNumberGroup& group = *item.group;
        const Window::MenuItem entry =
            menu.insertItem(u"グループ化 " + group.getMemberNameList(), [this, &group] {
                Edit::EditCommand::toggleMovementGroup(object(), group, item_);
            });
        entry.menu->setItemChecked(entry.id, group.grouped);
    }
}

// Fills in the scope before beginRecord receives it. It must run before the first undo section is
// added.
void EffectItemNumberControl::recordMovementChange(Edit::UpdateSection& scope) {
    scope.rebuildSetting = true;
    scope.refreshTimeSetting = true;
    scope.refreshColorSetting = true;
    scope.refreshTextSetting = true;
    scope.notifyObject = true;
    scope.object = object();
    undoService().beginRecord(scope);
}

void EffectItemNumberControl::updateMovement(const Effect::MovementBase& movement) {
    System::Log::info("Component::EffectItemNumberControl::updateMovement",
                      u"set move type [%s] layer=%d frame=%d", movement.name(), object()->layer,
                      object()->start);
    // Closes a slider edit still in progress first, so that it does not run into this change.
    EffectItemControl::endActiveLiveEdit();
    Edit::UpdateSection scope = Edit::EditService::instance()->beginUpdate();
    recordMovementChange(scope);
    forEachTarget([&movement](const std::shared_ptr<Edit::Object>& target,
                              const std::shared_ptr<Effect::EffectBase>&, Effect::EffectItem& found) {
        auto& item = static_cast<Effect::EffectItemNumber&>(found);
        // Movements are compared by address. A target that already has this one is left alone and
        // gets no undo section.
        if (item.movement == &movement)
            return;
        // Recorded before the change below, so that undo returns to the old movement and values.
        undoService().add<Edit::ObjectUndoSection>(target);
        const int32_t points = int32_t(target->sections.size());
        for (Effect::EffectItemNumber* member : movedTogether(item)) {
            member->setMovement(movement);
            // Asks for one value per section point plus the start and the end: 3 points give 5.
            // The movement is set first, so the resize and the flag update both see the new one.
            member->resizeValues(points + 2);
            member->updateMovementFlags(points);
        }
    });
    // The pane is rebuilt as the scope ends: this row goes with it.
    const std::shared_ptr<Edit::Object> shown = object();
    // Taken before scope.end(), because item_ and object() belong to a row that may no longer
    // exist after it. The shared pointer above keeps the object alive for the time pane.
    Effect::EffectItemNumber& item = item_;
    scope.end();
    const auto& timePane = EffectTimeSettingComponent::instance();
    // Opens the new movement in the time setting pane only if that pane exists and its own setting
    // asks for it.
    if (movement.hasTimeControl() && timePane && timePane->showWindowTargetMovement != 0)
        showTimeTarget(shown, item);
}

void EffectItemNumberControl::updateMovementFlag(const Effect::MovementBase& movement, uint32_t bit) {
    System::Log::info("Component::EffectItemNumberControl::updateMovementFlag",
                      "toggle move flag [%d] layer=%d frame=%d", int(bit), object()->layer, object()->start);
    EffectItemControl::endActiveLiveEdit();
    Edit::UpdateSection scope = Edit::EditService::instance()->beginUpdate();
    recordMovementChange(scope);
    // Decided once from this row's item, so all targets end up alike instead of each flipping its
    // own state. If the bit is clear here and set in another item, the other one is left as it is.
    const bool wanted = (item_.flags & bit) == 0;
    forEachTarget([&movement, bit, wanted](const std::shared_ptr<Edit::Object>& target,
                                           const std::shared_ptr<Effect::EffectBase>&,
                                           Effect::EffectItem& found) {
        auto& item = static_cast<Effect::EffectItemNumber&>(found);
        // A flag is changed only in items with the movement the menu was opened for.
        if (item.movement != &movement)
            return;
        undoService().add<Edit::ObjectUndoSection>(target);
        const int32_t points = int32_t(target->sections.size());
        for (Effect::EffectItemNumber* member : movedTogether(item)) {
            if (((member->flags & bit) != 0) == wanted)
                continue;
            // The state is known to differ from the wanted one here, so flipping the bit sets it
            // right. The values are resized afterwards because a flag such as the one for ignoring
            // sections bears on how many are needed.
            member->flags ^= bit;
            member->resizeValues(points + 2);
        }
    });
    scope.end();
}

} // namespace Component
