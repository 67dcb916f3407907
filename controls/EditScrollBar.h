#pragma once

#include "controls/ScrollBar.h"

#include <cstdint>

namespace Control {

class EditControl;

// The vertical scroll bar of a text editor: it follows the editor's layout and scrolls it by whole
// lines. The editor must outlive the bar. UI thread only.
class EditScrollBarControl : public ScrollBarControl {
public:
    // A column at x of the parent's full height, bound to the editor at once.
    EditScrollBarControl(Window::ControlHost& host, int32_t x, int32_t width, EditControl& edit);
    EditScrollBarControl(Window::WindowControl& parent, int32_t x, int32_t width, EditControl& edit);
    ~EditScrollBarControl() override;

    // The range becomes the editor's text height and the visible part its page at its scroll offset.
    void updateRange();

    EditControl& edit() const { return edit_; }

private:
    void bind();

    EditControl& edit_;
};

} // namespace Control
