#pragma once

#include "controls/ButtonText.h"

#include <string>

namespace Control {

// A text button with a second clickable part: a bitmap in a square of the button's height at its right
// end, with its own click and tooltip. The owner calls procMove after setting the icon. UI thread only.
class TextIconButtonControl : public ButtonControl {
public:
    // The icon part: a bare mouse target above the button that reports to it.
    class IconControl : public Window::WindowMouse {
    public:
        explicit IconControl(TextIconButtonControl& button);

        void onLButtonDown(int32_t x, int32_t y) override;
        void onMouseEnter() override { button_.procPaint(); }
        void onMouseLeave() override { button_.procPaint(); }
        void onCaptureLost() override { button_.procPaint(); }
        void onMouseHover() override;

        Window::Rect area;

    private:
        TextIconButtonControl& button_;
    };

    TextIconButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                          std::u16string label, Resource::TextFormatList& formats = paneFormats());

    void procPaint() override;
    // Places the icon part, or hides it while there is no icon.
    void procMove() override;

    Resource::TextFormat* textFormat;
    std::u16string label;
    std::u16string iconToolTipText;
    const Media::Bitmap* icon = nullptr;
    Callback iconClickCallback;
    IconControl iconPart{*this};

private:
    void drawIcon();
};

} // namespace Control
