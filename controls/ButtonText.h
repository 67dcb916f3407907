#pragma once

#include "controls/ButtonControl.h"
#include "media/ResourceHolder.h"
#include "media/TextFormat.h"

#include <functional>
#include <string>

namespace Control {

// How a text button places its label.
enum class LabelStyle : int32_t {
    Centred = 0,
    LeftWithDropMark = 1, // a menu opener: left label and a downward mark at the right
    CentredTrimmed = 2,   // trimmed with the format's sign to the width less 4
};

// The top-left corner of a label measured labelWidth by labelHeight (both rounded up) in a button of the
// given size; both offsets are at least 3.
Canvas::Point labelOffset(LabelStyle style, int32_t width, int32_t height, float labelWidth,
                          float labelHeight);

// The pane formats, the drawing resources' unless a caller brings its own.
Resource::TextFormatList& paneFormats();

// A button with a text label in the "Control" format, always framed. UI thread only.
class TextButtonControl : public ButtonControl {
public:
    TextButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                      std::u16string label, Resource::TextFormatList& formats = paneFormats());

    void procPaint() override;

    Resource::TextFormat* textFormat;
    std::u16string label;
    LabelStyle labelStyle = LabelStyle::Centred;

private:
    void drawDropMark(float labelHeight);
};

// A text button that also takes the mouse wheel while the pointer is over it and a wheel callback is set;
// the predicate, when set, may still refuse it. UI thread only.
class TextButtonWheelControl : public TextButtonControl {
public:
    using TextButtonControl::TextButtonControl;

    void onMouseEnter() override;
    void onMouseLeave() override;
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    bool canReceiveWheel() override;

    std::function<void(TextButtonWheelControl&, int32_t delta)> wheelCallback;
    std::function<bool(TextButtonWheelControl&)> wheelPredicate;
};

} // namespace Control
