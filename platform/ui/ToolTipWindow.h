#pragma once

#include "platform/ui/Message.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Platform::Ui {

// The frameless label of the program's one tooltip. UI thread only.
class ToolTipWindow {
public:
    virtual ~ToolTipWindow() = default;
    // Sizes the label to the text.
    virtual void setText(const std::u16string& text) = 0;
    virtual int32_t width() const = 0;
    // Places the label's top-left corner at a screen point.
    virtual void moveTo(Point screen) = 0;
    virtual void setVisible(bool visible) = 0;
    // One past the right edge of the rightmost screen.
    virtual int32_t virtualScreenRight() const = 0;
};

// Null without a GUI application.
std::unique_ptr<ToolTipWindow> createToolTipWindow();

} // namespace Platform::Ui
