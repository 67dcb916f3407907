#pragma once

#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Control {

using Window::BrushSlot;

// The body brush of a button's look: disabled wins over pressed, pressed over hovered.
BrushSlot stateBrush(const Window::WindowMouse& button);

// A custom-drawn button of a pane: clicks on the press (no drag threshold) and stays drawn pressed until
// the press ends; shows its tooltip when the pointer rests on it. It points to brushes and bitmaps of the
// window's resource set or of the pane and owns none. UI thread only.
class ButtonControl : public Window::WindowControlRenderTarget {
public:
    using Callback = std::function<void(ButtonControl&)>;

    ButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);
    // Placed in and clipped to a parent control, such as a strip of buttons.
    ButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);

    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseEnter() override { procPaint(); }
    void onMouseLeave() override { procPaint(); }
    void onCaptureLost() override { procPaint(); }
    void onMouseHover() override;

    Callback clickCallback;
    std::u16string toolTipText;

protected:
    // Nothing shows of a hidden control or one narrower or lower than a pixel.
    bool paintable() const;
    // Clipped to the visible part; originAtCorner then moves the origin to the control's top-left corner,
    // which differs when the control is clipped on the left or top.
    [[nodiscard]] DrawScope clipToVisible();
    void originAtCorner();
    Media::Brush& brush(BrushSlot slot) const { return resources().brush(slot); }
    void strokeFrame(int32_t strokeWidth);
    // Takes the press in the router, dragging at once so that no threshold applies.
    void claimPress();
};

// Shows a window bitmap stretched over the button, optionally framed. UI thread only.
class BitmapButtonControl : public ButtonControl {
public:
    BitmapButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);
    BitmapButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;

    const Media::Bitmap* bitmap = nullptr;
    bool framed = false;
    const Media::Brush* backgroundBrush; // the window's "Background" unless the owner sets another
};

// Draws one of the vector icons over the whole button. Without an icon brush a flat button takes its icon
// colour from the body brushes, so that it changes under the mouse. UI thread only.
class IconButtonControl : public ButtonControl {
public:
    IconButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                      const Media::IconShape* shape);
    IconButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h,
                      const Media::IconShape* shape);

    void procPaint() override;

    const Media::IconShape* shape;
    bool framed = false;
    const Media::Brush* backgroundBrush = nullptr;
    const Media::Brush* iconBrush = nullptr;

private:
    const Media::Brush* bodyBrush();
    const Media::Brush& shapeBrush();
};

} // namespace Control
