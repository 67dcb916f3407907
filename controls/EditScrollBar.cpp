/*
 * Ties a scroll bar and an editor together in both directions. A layout change in the editor
 * recomputes the bar's range, and a move of the bar sets the editor's scroll offset and repaints
 * it. Both paths end in updateRange, which reads height, text height and offset from the editor
 * afresh.
 */
#include "controls/EditScrollBar.h"

#include "controls/EditControl.h"

#include <algorithm>

namespace Control {

namespace {

// The text sits this far inside the editor's edges.
constexpr int32_t kInset = 4;

} // namespace

EditScrollBarControl::EditScrollBarControl(Window::ControlHost& host, int32_t x, int32_t width,
                                           EditControl& edit)
    : ScrollBarControl(host, x, 0, width, 0), edit_(edit) {
    bind();
}

EditScrollBarControl::EditScrollBarControl(Window::WindowControl& parent, int32_t x, int32_t width,
                                           EditControl& edit)
    : ScrollBarControl(parent, x, 0, width, 0), edit_(edit) {
    bind();
}

EditScrollBarControl::~EditScrollBarControl() {
    edit_.bindScrollBar(nullptr);
    // The callback holds this bar's address, so it has to go before the bar does.
    edit_.onLayoutChanged = nullptr;
}

void EditScrollBarControl::bind() {
    edit_.bindScrollBar(this);
    lineStep = 2 * edit_.lineHeight();
    edit_.onLayoutChanged = [this](EditControl&, int32_t, int32_t) { updateRange(); };
    onChange = [this](ScrollBarControl&, int32_t start) {
        edit_.setScrollY(start);
        edit_.procPaint();
        updateRange();
    };
}

void EditScrollBarControl::updateRange() {
    const int32_t height = edit_.fullRect().height;
    const int32_t page = std::max(height - 2 * kInset, 0);
    const int32_t content = page == 0 ? 0 : edit_.layoutHeight() + std::min(height / 4, edit_.lineHeight());
    minimum = std::min(content, 0);
    maximum = std::max(content, 0);
    const int32_t offset = std::clamp(edit_.scrollY(), minimum, maximum);
    setPosition(offset, offset + page);
    procPaint();
}

} // namespace Control
