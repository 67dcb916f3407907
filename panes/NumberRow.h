#pragma once

#include "controls/ButtonTextIcon.h"
#include "controls/SliderInput.h"
#include "panes/EffectItemControl.h"
#include "panes/ValueRows.h"

#include <cstdint>
#include <memory>

namespace Effect {
class EffectItemNumber;
class MovementBase;
} // namespace Effect

namespace Window {
class BaseMenu;
}

namespace Component {

class SettingComponent;

// Whether a number row shows the value pair of a section (start and end) rather than one value: with
// sections shown whenever there are two values or more, between two points only with exactly two.
bool showsValuePair(int32_t sectionViewMode, int32_t valueCount);

// The value the start slider shows, for the pane's current section index.
int32_t currentValueIndex(int32_t sectionViewMode, int32_t valueCount, int32_t sectionIndex);

// The width of each slider of a pair (at least 1).
int32_t valuePairWidth(int32_t rowWidth, int32_t marginWidth, int32_t headerWidth);

// The row of a number parameter: its name button opens the movement menu, one slider shows the value at
// the current section point and, in pair mode, a second one the next value. A drag or a typing run is one
// undo step over the matching items of every selected object that move the same way with as many values.
// UI thread only.
class EffectItemNumberControl : public EffectItemControl {
public:
    using ValueMap = Control::SliderInputControl::ValueMap;

    EffectItemNumberControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                            Effect::EffectItemNumber& item, std::shared_ptr<Edit::Object> object,
                            const SettingComponent& pane,
                            Resource::TextFormatList& formats = Control::paneFormats());

    void updateValue() override;
    // Follows the pane's current section after a cursor move.
    void updateFrame() override;
    // Places one slider, or the pair.
    void procMove() override;
    void joinFocusGroup(const std::shared_ptr<Control::EditFocusGroup::Members>& group) override;
    void procPaint() override;

    // Shows the values through a mapping, such as positions by frame.
    void setValueMap(ValueMap forward, ValueMap inverse, double step);
    // Built at the moment of the click, with the focused object of that moment.
    void showMovementMenu();
    void fillMovementMenu(Window::BaseMenu& menu);
    // One undo step each; the pane is rebuilt afterwards.
    void updateMovement(const Effect::MovementBase& movement);
    void updateMovementFlag(const Effect::MovementBase& movement, uint32_t bit);

    int32_t valueCount() const { return valueCount_; }
    int32_t currentIndex() const { return currentIndex_; }
    bool pairShown() const;
    Control::TextIconButtonControl& nameButton() { return *nameButton_; }
    Control::SliderInputControl& startSlider() { return *startSlider_; }
    Control::SliderInputControl& endSlider() { return *endSlider_; }

private:
    int32_t computeCurrentIndex() const;
    void setIndexValue(int32_t index, double value);
    void connectSlider(Control::SliderInputControl& slider, int32_t offset);
    void setSliderParameters();
    void updateNameButton();
    // A movement change rebuilds the pane and records one step.
    void recordMovementChange(Edit::UpdateSection& scope);

    Effect::EffectItemNumber& item_;
    const SettingComponent& pane_;
    const RowMetrics metrics_;
    const int32_t valueCount_;
    int32_t currentIndex_ = 0;
    RowContent content_;
    std::unique_ptr<Control::TextIconButtonControl> nameButton_;
    std::unique_ptr<Control::SliderInputControl> startSlider_;
    std::unique_ptr<Control::SliderInputControl> endSlider_;
};

} // namespace Component
