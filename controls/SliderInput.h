#pragma once

#include "controls/ButtonControl.h"
#include "controls/ButtonRepeat.h"
#include "controls/ButtonText.h"
#include "controls/EditControl.h"
#include "controls/TextModeEdit.h"
#include "controls/WindowRenderTarget.h"
#include "media/TextFormat.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Control {

// The slider options of the object setting pane's group "Setting", read at every use.
struct SliderOptions {
    int32_t moveMode =
        1; // 0: a whole unit per pixel; 1: the screen width spans the range; else the control's
    int32_t moveRatio = 100; // percent of the mode's rate
    int32_t directMove = 0;  // 0: Alt drags to the pointer; 1: every drag without Shift does
};

SliderOptions readSliderOptions();

// How a drag moves a slider: units per pixel, the multiple a normal drag moves by, and the units per pixel
// while Shift is held.
struct DragRates {
    float pixelRate = 1.0f;
    int32_t snapStep = 1;
    int32_t slowStep = 1;
};

DragRates computeDragRates(int32_t minimum, int32_t maximum, int32_t unitsPerOne,
                           const SliderOptions& options, int32_t screenWidth, int32_t controlWidth);

// The fewest digits after the point that show every multiple of 1 / unitsPerOne exactly, or as many as
// its order of magnitude when none do.
int32_t decimalDigits(int32_t unitsPerOne);

// value / unitsPerOne with exactly digits digits after the point.
std::u16string formatUnits(int32_t value, int32_t unitsPerOne, int32_t digits);

// The number that a typed text starts with, in units (held to the 32-bit range); nothing when the text
// does not start with a number.
std::optional<int32_t> parseUnits(std::u16string_view text, int32_t unitsPerOne);

// The numeric input of number parameters: shows its value as text, changes it by dragging across it or
// with the step buttons at its ends, and turns into a text field on a click. The value is a whole number of
// units of the step. The owner hears of every change and of the begin and end of each gesture. UI thread
// only.
class SliderInputControl : public Window::WindowControlRenderTarget {
public:
    using Callback = std::function<void(SliderInputControl&)>;
    using ValueMap = std::function<double(double value, bool flag)>;

    // The drag surface that shows the text.
    class SliderButton : public ButtonControl {
    public:
        explicit SliderButton(SliderInputControl& owner);

        void onMouseMove(int32_t x, int32_t y) override;
        void onMouseDrag(int32_t dx, int32_t dy) override;
        bool onDragKeyDown(uint32_t key) override;
        void onLButtonDown(int32_t x, int32_t y) override;
        void onLButtonUp(int32_t x, int32_t y) override;
        void onCaptureLost() override;
        void procPaint() override;

    private:
        struct Modifiers {
            bool slow = false;
            bool direct = false;
            bool operator==(const Modifiers&) const = default;
        };

        Modifiers readModifiers() const;
        int32_t directValue(int32_t pointerX) const;
        void drawMarks(int32_t w, int32_t h);
        void drawPosition(int32_t w, int32_t h);
        void drawText(int32_t w, int32_t h);

        SliderInputControl& owner_;
        int64_t baseValue_ = 0; // units; arrow keys may move it past the range
        Modifiers modifiers_;
    };

    // The text field shown while a value is typed.
    class SliderEdit : public TextModeEdit<SliderInputControl> {
    public:
        explicit SliderEdit(SliderInputControl& owner);

        void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
        bool procFocusIme(Window::ImeState& state) override { return false; }
    };

    SliderInputControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                       Resource::TextFormatList& formats = paneFormats());
    ~SliderInputControl() override;

    void setParameter(double value, double minimum, double maximum, double step);
    // Sets the value without telling the owner.
    void setValue(double value);
    double getValue() const;
    void updateText();
    // Takes the text format again and measures the widest text.
    void updateFont();
    // Shows the text field in place of the drag surface, with the focus.
    void enterTextMode();
    bool textMode() const { return edit.shown; }
    // Enables or disables the control with its parts.
    void setEnabled(bool value);

    void procPaint() override;
    void procMove() override;

    int32_t value() const { return value_; }
    int32_t givenValue() const { return givenValue_; }
    int32_t minimum() const { return minimum_; }
    int32_t maximum() const { return maximum_; }
    int32_t unitsPerOne() const { return unitsPerOne_; }
    int32_t digits() const { return digits_; }
    const DragRates& rates() const { return rates_; }
    const std::u16string& text() const { return text_; }
    bool editing() const { return editing_; }
    bool stepButtonsShown() const { return stepButtonsShown_; }
    int32_t widestTextWidth() const { return widestTextWidth_; }

    bool hidePointerWhileDragging = false;
    bool stepButtonsHidden = false;
    bool stepButtonsAlways = false;
    std::u16string zeroText; // shown instead of the value 0 when set
    bool leftMark = false;
    bool rightMark = false;
    bool positionMarker = true;
    bool valueMapped = false;
    double mappedStep = 1.0;
    ValueMap valueMap;
    ValueMap inverseMap;
    Callback changeCallback;
    Callback beginEditCallback;
    Callback endEditCallback;

    Window::ControlHost parts;
    RepeatClickButtonControl stepDown;
    RepeatClickButtonControl stepUp;
    SliderButton button;
    SliderEdit edit;

private:
    friend class TextModeEdit<SliderInputControl>;
    void beginEdit();
    void endEdit();
    // Stores a changed value held to the range, shows it and tells the owner; false when it stayed. A
    // typed value leaves the field's text as it is.
    bool applyValue(int64_t units, bool typed = false);
    void applyTypedText();
    void wheelInEdit(int32_t delta);
    void leaveTextMode();
    // The field shows the value's text with the caret at its end.
    void copyTextToEdit();
    void stepBy(int32_t units);
    void updateRates();
    void showStepButtons(bool shown);
    bool flagOfValue() const { return rightMark && !leftMark; }

    Resource::TextFormatList* formats_;
    Resource::TextFormat* textFormat_;
    int32_t widestTextWidth_ = 0;
    int32_t value_ = 0;
    int32_t givenValue_ = 0;
    int32_t minimum_ = 0;
    int32_t maximum_ = 0;
    int32_t unitsPerOne_ = 1;
    int32_t digits_ = 0;
    DragRates rates_;
    std::u16string text_;
    bool editing_ = false;
    bool stepButtonsShown_ = true;
};

} // namespace Control
