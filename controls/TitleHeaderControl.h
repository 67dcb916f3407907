#pragma once

#include "controls/WindowRenderTarget.h"
#include "media/TextFormat.h"

#include <string>

namespace Control {

// The title strip across the top of a list pane, "TitleHeaderHeight" + 2 high; it takes no input and
// stays empty in a pane that floats in a window of its own. UI thread only.
class TitleHeaderControl : public Window::WindowControlRenderTarget {
public:
    TitleHeaderControl(Window::ControlHost& host, std::u16string title);

    void procPaint() override;
    // What it takes at the top of its pane: nothing in a floating window.
    int32_t height() const { return fullRect().height; }

    std::u16string title; // translated when drawn
    std::u16string note;  // drawn after the title when not empty

private:
    Resource::TextFormat format_; // "Control" at 0.8 of its size
};

} // namespace Control
