/*
 * Lets the user set the colour pane's colour by sliders and shows it beside the previous one. The
 * colour lives in the pane: a slider's change reaches takeValue, which builds a full colour from
 * the pane's state and the one new value, hands it back and has the pane apply it. The begin and
 * end callbacks enclose such changes in one gesture. The other way round, updateValue fills the
 * sliders from the pane, and the preview reads both colours at each paint.
 */
#include "panes/ColorInputs.h"

#include "media/Color.h"
#include "panes/ColorSettingComponent.h"
#include "panes/SettingComponent.h"

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

uint8_t toByte(float channel) {
    return uint8_t(std::clamp(std::lround(channel * 255.0f), 0L, 255L));
}

// The fourth component is left out on purpose of drawing: the preview's colours are always painted
// opaque.
Canvas::Color canvasColor(const ColorRgba& color) {
    return {color[0], color[1], color[2], 1.0f};
}

} // namespace

// ---- slider blocks ----

EffectColorInputBase::EffectColorInputBase(Window::ControlHost& host, EffectColorSettingComponent& pane,
                                           int32_t itemHeight)
    : WindowControlRenderTarget(host, 0, 0, 0, 0), pane_(pane),
      parts_(*host.owner, depth(), &visibleRect(), &fullRect()) {
    // Two pixels separate the rows: an item height of 20 puts them at 0, 22 and 44.
    const int32_t pitch = itemHeight + 2;
    auto group = std::make_shared<Control::EditFocusGroup::Members>();
    for (size_t i = 0; i < 3; ++i) {
        const int32_t y = int32_t(i) * pitch;
        labels_[i] = std::make_unique<Control::TextControl>(parts_, 0, y, itemHeight, itemHeight, u"",
                                                            Control::TextControl::Centred);
        sliders_[i] = std::make_unique<Control::SliderInputControl>(parts_, itemHeight, y, 0, itemHeight,
                                                                    pane.formats());
        Control::SliderInputControl& slider = *sliders_[i];
        slider.stepButtonsAlways = true;
        slider.edit.join(group);
        slider.beginEditCallback = [this](Control::SliderInputControl&) { pane_.beginGesture(); };
        slider.endEditCallback = [this](Control::SliderInputControl&) { pane_.endGesture(); };
        // The index is captured by value because the loop variable ends with the loop. takeValue
        // is pure in this class, so this callback must not fire before the derived constructor has
        // been entered.
        slider.changeCallback = [this, i](Control::SliderInputControl& s) { takeValue(i, s.getValue()); };
    }
    readSliderOptions();
}

EffectColorInputBase::~EffectColorInputBase() = default;

void EffectColorInputBase::setLabels(const char16_t* a, const char16_t* b, const char16_t* c) {
    labels_[0]->text = a;
    labels_[1]->text = b;
    labels_[2]->text = c;
}

// Runs at construction and at each updateValue, so a changed option takes effect with the next
// update. Without a setting component the sliders keep what they had. The marker option is stored
// as "hidden", hence the test for 0.
void EffectColorInputBase::readSliderOptions() {
    const std::unique_ptr<SettingComponent>& setting = SettingComponent::instance();
    if (!setting)
        return;
    for (const auto& slider : sliders_) {
        slider->hidePointerWhileDragging = setting->options.slideMouseHidden != 0;
        slider->positionMarker = setting->options.sliderCursorHidden == 0;
    }
}

void EffectColorInputBase::procPaint() {
    const Window::Rect& rect = fullRect();
    // The block is created with no size, so a paint that comes before its layout ends here.
    if (rect.width < 1 || rect.height < 1)
        return;
    auto scope = beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
    fillRectangle(resources().brush(Window::BrushSlot::Grouping));
    Window::WindowClient::paintControls(parts_);
}

void EffectColorInputBase::procMove() {
    Window::WindowClient::layoutControls(parts_);
}

EffectColorInputHSVControl::EffectColorInputHSVControl(Window::ControlHost& host,
                                                       EffectColorSettingComponent& pane, int32_t itemHeight)
    : EffectColorInputBase(host, pane, itemHeight) {
    setLabels(u"H", u"S", u"V");
    const ColorRgba& color = pane.currentColor();
    // Computed from RGB for the start values, whereas updateValue takes the pane's own three
    // numbers. Pure red gives 0, 100 and 100; a grey has no hue in its RGB, so there the two
    // sources may differ.
    const Media::HSV hsv = Media::Color::rgbToHsv(color[0], color[1], color[2]);
    slider(0).setParameter(hsv.h * 360.0, 0.0, 360.0, 0.1);
    slider(1).setParameter(hsv.s * 100.0, 0.0, 100.0, 0.1);
    slider(2).setParameter(hsv.v * 100.0, 0.0, 100.0, 0.1);
}

void EffectColorInputHSVControl::updateValue() {
    slider(0).setValue(pane_.hue() * 360.0);
    slider(1).setValue(pane_.saturation() * 100.0);
    slider(2).setValue(pane_.value() * 100.0);
    readSliderOptions();
}

void EffectColorInputHSVControl::takeValue(size_t i, double value) {
    // The two values not moved come from the pane and not from its RGB, because converting a grey
    // or black back would lose hue or saturation.
    std::array<float, 3> hsv{pane_.hue(), pane_.saturation(), pane_.value()};
    // Brings the slider's unit back to 0 to 1: a hue of 90 becomes 0.25, a saturation of 50
    // becomes 0.5.
    hsv[i] = std::clamp(float(value / (i == 0 ? 360.0 : 100.0)), 0.0f, 1.0f);
    pane_.setHsv(hsv[0], hsv[1], hsv[2]);
    pane_.applyColor();
}

EffectColorInputRGBControl::EffectColorInputRGBControl(Window::ControlHost& host,
                                                       EffectColorSettingComponent& pane, int32_t itemHeight)
    : EffectColorInputBase(host, pane, itemHeight) {
    setLabels(u"R", u"G", u"B");
    for (size_t i = 0; i < 3; ++i)
        slider(i).setParameter(toByte(pane.currentColor()[i]), 0.0, 255.0, 1.0);
}

void EffectColorInputRGBControl::updateValue() {
    for (size_t i = 0; i < 3; ++i)
        slider(i).setValue(toByte(pane_.currentColor()[i]));
    readSliderOptions();
}

void EffectColorInputRGBControl::takeValue(size_t i, double value) {
    // Starting from the whole colour keeps the other channels and the fourth component.
    ColorRgba color = pane_.currentColor();
    // Any fraction is cut off. A value of 128 is stored as about 0.502, which toByte turns back
    // into 128, so the slider does not drift when it is filled again.
    color[i] = float(int32_t(value)) / 255.0f;
    pane_.setColor(color);
    pane_.applyColor();
}

// ---- preview ----

EffectColorPreviewControl::EffectColorPreviewControl(Window::ControlHost& host,
                                                     EffectColorSettingComponent& pane)
    : WindowControlRenderTarget(host, 0, 0, 0, 0), pane_(pane) {
}

// The corner starts at three quarters of each side, at 150, 75 in a control of 200 by 100. It is
// kept in members so that the hit test and the paint use the same numbers.
void EffectColorPreviewControl::procMove() {
    cornerX_ = fullRect().width * 3 / 4;
    cornerY_ = fullRect().height * 3 / 4;
}

void EffectColorPreviewControl::onMouseMove(int32_t x, int32_t y) {
    const bool over = x >= cornerX_ && y >= cornerY_;
    // Paints only when the pointer enters or leaves the corner, not at each move.
    if (over == hover_)
        return;
    hover_ = over;
    procPaint();
}

void EffectColorPreviewControl::onMouseLeave() {
    if (!hover_)
        return;
    hover_ = false;
    procPaint();
}

// The click's own position is not used; hover_ from the last mouse move decides.
void EffectColorPreviewControl::onLButtonDown(int32_t, int32_t) {
    if (hover_)
        pane_.swapColors();
}

void EffectColorPreviewControl::procPaint() {
    const Window::Rect& rect = fullRect();
    if (rect.width < 1 || rect.height < 1)
        return;
    auto scope = beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
    const int32_t w = rect.width, h = rect.height;
    const auto grey = [](const ColorRgba& color) {
        const float g = contrastGrey(color);
        return Media::SolidColorBrush(Canvas::Color{g, g, g, 1.0f});
    };
    // The two areas overlap, so the previous colour has to be painted second. The current one
    // stops 3 pixels short of the right and bottom edges, and the corner reaches them, so it
    // stands out a little.
    fillRect(0, 0, w - 3, h - 3, Media::SolidColorBrush(canvasColor(pane_.currentColor())));
    drawRectangle(0, 0, w - 3, h - 3, grey(pane_.currentColor()), 1, nullptr);
    fillRect(cornerX_, cornerY_, w, h, Media::SolidColorBrush(canvasColor(pane_.previousColor())));
    // The outline is 1.5 pixels wide; whole pixels here round it up.
    drawRectangle(cornerX_, cornerY_, w, h, grey(pane_.previousColor()), 2, nullptr);
    if (!hover_)
        return;
    // The wider line goes first and the narrower one over it, which leaves a rim of the first
    // brush visible.
    drawRectangle(cornerX_ + 1, cornerY_ + 1, w - 1, h - 1, resources().brush(Window::BrushSlot::AnchorEdge),
                  3, nullptr);
    drawRectangle(cornerX_ + 1, cornerY_ + 1, w - 1, h - 1, resources().brush(Window::BrushSlot::AnchorHover),
                  2, nullptr);
}

} // namespace Component
