#pragma once

#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"
#include "media/TextFormat.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Control {

// A static text label in the "Control" format; it takes no input. UI thread only.
class TextControl : public Window::WindowControlRenderTarget {
public:
    enum Alignment : int32_t { Left = 0, Centred = 1, LeftTrimmed = 2 };

    TextControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h, std::u16string text,
                Alignment alignment);
    TextControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h,
                std::u16string text, Alignment alignment);

    void procPaint() override;

    std::u16string text;
    Alignment alignment;
    Window::BrushSlot textBrush = Window::BrushSlot::Text;
    std::optional<Window::BrushSlot> backgroundBrush;
    std::optional<Window::BrushSlot> frameBrush; // stroked 2 wide; the text moves in by 2

private:
    void leaveRouter();

    Resource::TextFormat format_; // "Control"
};

} // namespace Control
