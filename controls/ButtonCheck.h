#pragma once

#include "controls/ButtonControl.h"
#include "controls/ButtonText.h"

namespace Control {

// A button that keeps a checked state: its click inverts it before the check callback runs, so the
// callback reads the new state. UI thread only.
class CheckButtonControl : public ButtonControl {
public:
    CheckButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);
    // Placed in and clipped to a parent control, such as a strip of buttons.
    CheckButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;
    // Installs the click that inverts the state and then runs the handler.
    void setCheckHandler(Callback handler);

    bool checked = false;
    bool framed = true;
    const Media::Brush* idleBrush; // the window's "Grouping" unless the owner sets another
    Callback checkCallback;
    // Replaces the idle brush when set.
    std::function<const Media::Brush&()> idleBrushProvider;

protected:
    // The check mark, drawn only when checked.
    virtual void drawCheck();
};

// Shows one of two bitmaps by its state, unframed. UI thread only.
class CheckBitmapButtonControl : public CheckButtonControl {
public:
    CheckBitmapButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);
    CheckBitmapButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);

    const Media::Bitmap* checkedBitmap = nullptr;
    const Media::Bitmap* uncheckedBitmap = nullptr;

protected:
    void drawCheck() override;
};

// Shows its label in the text colour when checked and greyed when not. UI thread only.
class CheckTextButtonControl : public CheckButtonControl {
public:
    CheckTextButtonControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                           std::u16string label, Resource::TextFormatList& formats = paneFormats());

    Resource::TextFormat* textFormat;
    std::u16string label;

protected:
    void drawCheck() override;
};

} // namespace Control
