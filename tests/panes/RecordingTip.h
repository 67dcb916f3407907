#pragma once

#include "platform/ui/ToolTipWindow.h"

#include <string>

namespace TestSupport {

// A tooltip window that shows nothing and keeps the last text it was given.
class RecordingTip : public Platform::Ui::ToolTipWindow {
public:
    void setText(const std::u16string& value) override { text = value; }
    int32_t width() const override { return 10; }
    void moveTo(Platform::Ui::Point) override {}
    void setVisible(bool) override {}
    int32_t virtualScreenRight() const override { return 1920; }

    std::u16string text;
};

} // namespace TestSupport
