/*
 * Stacks rows in a host of their own and scrolls them by moving that host's origin. The bar and
 * the right-button drag lead to showRows(), which sets the offset through scroll(), lays the rows
 * out and repaints. scroll() itself only updates the bar, the origin and the row layouts, so its
 * callers must do the rest.
 */
#include "controls/ListItemControl.h"

#include "controls/WindowClient.h"
#include "controls/WindowMouseService.h"
#include "core/SettingValue.h"

#include <algorithm>

namespace Control {

namespace {

// Out of the list's rectangle: no size, no input.
constexpr Window::Rect kHiddenBar{-1, -1, -1, -1};

} // namespace

// Both hosts refer to this control's own rectangles. The bar is built inside barHost, so barHost
// has to be declared before it.
ListItemControl::ListItemControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(host, x, y, w, h), barHost(*host.owner, depth(), &visibleRect(), &fullRect()),
      rowHost(*host.owner, depth(), &visibleRect(), &fullRect()),
      scrollBar(barHost, kHiddenBar.x, kHiddenBar.y, kHiddenBar.width, kHiddenBar.height) {
    receivesWheel = true;
    receivesRButton = true;
    scrollBar.onChange = [this](ScrollBarControl&, int32_t start) { showRows(start); };
}

void ListItemControl::updateLayout() {
    rowHost.updateReference();
    // While the bar shows, the rows give up its width.
    const int32_t width = barShown_ ? -Setting::ScrollBarSize : 0;
    int32_t y = 0;
    for (ListItemBase* row : rows) {
        Window::WindowControl& control = *row->control;
        const int32_t height = control.layout.height;
        control.setLayout(0, y, width, height);
        control.updateRect();
        // Rows of 20, 30 and 20 start at 0, 20 and 50 and leave a content height of 70.
        y += height;
    }
    contentHeight = y;
}

int ListItemControl::indexOf(const ListItemBase& row) const {
    const auto found = std::find(rows.begin(), rows.end(), &row);
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

void ListItemControl::moveItem(ListItemBase& a, ListItemBase& b) {
    if (!a.movable() || !b.movable())
        return;
    const int key = a.orderKey();
    a.setOrderKey(b.orderKey());
    b.setOrderKey(key);
    // Stable, so rows with equal keys, such as the default 0, keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const ListItemBase* x, const ListItemBase* y) {
        return x->orderKey() < y->orderKey();
    });
    updateLayout();
    procMove();
    procPaint();
}

void ListItemControl::scroll(int32_t offset) {
    const int32_t height = fullRect().height;
    // Uses the content height of the last updateLayout(), which must run first when rows have
    // changed. With 500 of content in 200 of height, an offset of 350 becomes 300; content that
    // fits gives 0.
    const int32_t start = std::clamp(offset, 0, std::max(contentHeight - height, 0));
    scrollBar.minimum = 0;
    scrollBar.maximum = contentHeight;
    scrollBar.setPosition(start, start + height);
    rowHost.originY = start;
    barShown_ = contentHeight > height;
    if (barShown_) {
        scrollBar.setLayout(-Setting::ScrollBarSize, 0, Setting::ScrollBarSize, 0);
        // Ten rows with 500 of content give 100, twice the average row. The test for no rows
        // avoids a division by zero.
        scrollBar.lineStep = rows.empty() ? 1 : 2 * contentHeight / static_cast<int32_t>(rows.size());
    } else {
        scrollBar.setLayout(kHiddenBar.x, kHiddenBar.y, kHiddenBar.width, kHiddenBar.height);
    }
    // Follows the choice of barShown_, on which the row width depends.
    updateLayout();
}

void ListItemControl::showRows(int32_t offset) {
    scroll(offset);
    Window::WindowClient::layoutControls(rowHost);
    procPaint();
}

void ListItemControl::relayout() {
    // Setting the present offset again pulls it back into range when the control has grown or the
    // content has shrunk.
    scroll(start());
    Window::WindowClient::layoutControls(barHost);
    Window::WindowClient::layoutControls(rowHost);
}

void ListItemControl::procMove() {
    relayout();
}

void ListItemControl::onRButtonDown(int32_t x, int32_t y) {
    mouseService().startDrag(x, y, Window::Cursor::SizeAll);
    panBase = start();
}

void ListItemControl::onMouseDrag(int32_t dx, int32_t dy) {
    // The distance is counted from the press, so it is taken from the offset saved then; moving
    // down 30 from 100 shows 70.
    showRows(panBase - dy);
}

void ListItemControl::onMouseWheel(int32_t x, int32_t y, int32_t delta) {
    scrollBar.onMouseWheel(x, y, delta);
}

void ListItemControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    // Only the space below the last row is filled here; the rows paint themselves.
    if (contentHeight < full.height)
        fillRect(0, contentHeight, full.width, full.height, resources().brush(Window::BrushSlot::Background));
    scrollBar.procPaint();
    for (Window::WindowControl* row : rowHost.controls)
        row->procPaint();
}

} // namespace Control
