#pragma once

#include "controls/ButtonControl.h"
#include "controls/ButtonText.h"
#include "controls/EditControl.h"
#include "controls/TextModeEdit.h"
#include "controls/WindowRenderTarget.h"
#include "media/TextFormat.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Control {

// A button showing a text that turns into a text field on a press; what is typed may be held to a
// filter. The owner hears of every change and of the begin and end of each typing run. UI thread only.
class ButtonInputControl : public Window::WindowControlRenderTarget {
public:
    using Callback = std::function<void(ButtonInputControl&)>;
    // Admits or refuses a whole text.
    using Filter = bool (*)(const std::u16string& text);

    // Shows the text; a press turns it into the field.
    class Button : public ButtonControl {
    public:
        explicit Button(ButtonInputControl& owner);

        void onLButtonDown(int32_t x, int32_t y) override;
        void procPaint() override;

    private:
        ButtonInputControl& owner_;
    };

    // The field shown while the text is typed.
    using Edit = TextModeEdit<ButtonInputControl>;

    ButtonInputControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                       Resource::TextFormatList& formats = paneFormats());

    // With a filter a refused text becomes the default text.
    void setText(const std::u16string& value, bool updateEdit, bool notify);
    // Shows the field in place of the button, with the focus.
    void enterTextMode();
    bool textMode() const { return edit.shown; }
    void setEnabled(bool value);

    void procPaint() override;
    void procMove() override;

    const std::u16string& text() const { return text_; }
    bool editing() const { return editing_; }

    std::u16string defaultText;
    std::u16string placeholderText; // shown while the text is empty
    Filter filter = nullptr;
    Callback changeCallback;
    Callback beginEditCallback;
    Callback endEditCallback;

    Window::ControlHost parts;
    Button button;
    Edit edit;

private:
    friend class TextModeEdit<ButtonInputControl>;
    void applyTypedText();
    void leaveTextMode();
    void beginEdit();
    void endEdit();

    Resource::TextFormat* textFormat_;
    std::u16string text_;
    bool editing_ = false;
};

} // namespace Control
