#pragma once

#include "controls/EditControl.h"
#include "controls/SliderInput.h"
#include "controls/TextControl.h"
#include "controls/WindowRenderTarget.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Component {

class EffectColorSettingComponent;

// Three labelled sliders of the colour pane, one row each; a slider drag or typing run is one undo step.
// UI thread only.
class EffectColorInputBase : public Window::WindowControlRenderTarget {
public:
    EffectColorInputBase(Window::ControlHost& host, EffectColorSettingComponent& pane, int32_t itemHeight);
    ~EffectColorInputBase() override;

    // The sliders from the pane, without their callbacks; the slider options read again.
    virtual void updateValue() = 0;

    void procPaint() override;
    void procMove() override;

    Control::SliderInputControl& slider(size_t i) { return *sliders_.at(i); }
    Control::TextControl& label(size_t i) { return *labels_.at(i); }

protected:
    // The pane takes the slider's value; i is the row.
    virtual void takeValue(size_t i, double value) = 0;
    void setLabels(const char16_t* a, const char16_t* b, const char16_t* c);
    void readSliderOptions();

    EffectColorSettingComponent& pane_;

private:
    Window::ControlHost parts_;
    std::array<std::unique_ptr<Control::TextControl>, 3> labels_;
    std::array<std::unique_ptr<Control::SliderInputControl>, 3> sliders_;
};

// Hue in degrees, saturation and value in percent; the hue stays while value or saturation reach 0.
class EffectColorInputHSVControl : public EffectColorInputBase {
public:
    EffectColorInputHSVControl(Window::ControlHost& host, EffectColorSettingComponent& pane,
                               int32_t itemHeight);
    void updateValue() override;

protected:
    void takeValue(size_t i, double value) override;
};

// Red, green and blue as bytes.
class EffectColorInputRGBControl : public EffectColorInputBase {
public:
    EffectColorInputRGBControl(Window::ControlHost& host, EffectColorSettingComponent& pane,
                               int32_t itemHeight);
    void updateValue() override;

protected:
    void takeValue(size_t i, double value) override;
};

// The current colour with the previous one in its corner; a click on the corner swaps them. UI thread only.
class EffectColorPreviewControl : public Window::WindowControlRenderTarget {
public:
    EffectColorPreviewControl(Window::ControlHost& host, EffectColorSettingComponent& pane);

    void onMouseMove(int32_t x, int32_t y) override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseLeave() override;
    void procPaint() override;
    void procMove() override;

    bool hover() const { return hover_; }
    int32_t cornerX() const { return cornerX_; }
    int32_t cornerY() const { return cornerY_; }

private:
    EffectColorSettingComponent& pane_;
    int32_t cornerX_ = 0;
    int32_t cornerY_ = 0;
    bool hover_ = false;
};

} // namespace Component
