#pragma once

#include "controls/ButtonControl.h"
#include "controls/LayoutControl.h"
#include "controls/TextControl.h"
#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Component {

// The title bar of a setting pane: its icon, its title and a strip of buttons growing leftward from the
// right edge. A press runs the click callback; in a floating frame it moves the frame instead, and the
// click runs on release only when the frame stayed. The icon opens the pane's window menu. UI thread only.
class WindowTitleControl : public Window::WindowControlRenderTarget {
public:
    WindowTitleControl(Window::ControlHost& parent, int32_t height, std::u16string title,
                       Window::BitmapSlot icon);

    void onLButtonDown(int32_t x, int32_t y) override;
    void onLButtonUp(int32_t x, int32_t y) override;
    void onCaptureLost() override;
    void onMouseEnter() override;
    void onMouseLeave() override;
    void onPickColor(const Window::Rgb* color) override;
    void procPaint() override;
    void procMove() override;

    // The label shows the translated title.
    void updateTitle();
    // A button at the left end of the strip, which grows leftward by one title height.
    Control::BitmapButtonControl& addBitmapButton(const Media::Bitmap* bitmap);
    Control::IconButtonControl& addIconButton(const Media::IconShape* shape);
    // A cross that hides the pane while it is shown and has the window laid out again.
    Control::IconButtonControl& addCloseButton(Window::WindowClient& pane);

    std::u16string title;
    Window::BitmapSlot icon;
    int32_t buttonCount = 0;
    std::function<void(WindowTitleControl& control)> onClick;
    std::function<void(const Window::Rgb* color)> onPick;
    Window::ControlHost children;
    Control::BitmapButtonControl iconButton; // opens the pane's window menu
    Control::TextControl label;
    Control::LayoutControl strip; // where the buttons go
    std::vector<std::unique_ptr<Control::BitmapButtonControl>> bitmapButtons;
    std::vector<std::unique_ptr<Control::IconButtonControl>> iconButtons;

private:
    // Makes room for one more button in the strip; answers its x within the strip.
    int32_t growStrip();
    void showIconMenu();
    void endPress();
    Window::WindowClient& pane() const { return *host().owner; }

    int32_t height_;
    std::optional<Window::Rect> frameAtPress_; // set while a floating frame's press waits for its end
};

} // namespace Component
