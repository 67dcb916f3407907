#include "controls/ListItemControl.h"

#include "controls/WindowClient.h"
#include "controls/WindowMouseService.h"
#include "core/SettingValue.h"

#include <algorithm>

namespace Control {

namespace {

constexpr int32_t WheelNotch = 120;

} // namespace

ListItemControl::ListItemControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(host, x, y, w, h),
      rowHost(*host.owner, depth(), &visibleRect(), &fullRect()) {
    receivesWheel = true;
    receivesRButton = true;
}

void ListItemControl::updateLayout() {
    rowHost.updateReference();
    const int32_t width = barShown_ ? -Setting::ScrollBarSize : 0;
    int32_t y = 0;
    for (ListItemBase* row : rows) {
        Window::WindowControl& control = *row->control;
        const int32_t height = control.layout.height;
        control.setLayout(0, y, width, height);
        control.updateRect();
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
    std::stable_sort(rows.begin(), rows.end(), [](const ListItemBase* x, const ListItemBase* y) {
        return x->orderKey() < y->orderKey();
    });
    updateLayout();
    procMove();
    procPaint();
}

void ListItemControl::scroll(int32_t offset) {
    const int32_t height = fullRect().height;
    rowHost.originY = std::clamp(offset, 0, std::max(contentHeight - height, 0));
    barShown_ = contentHeight > height;
    lineStep_ = rows.empty() ? 1 : 2 * contentHeight / static_cast<int32_t>(rows.size());
    updateLayout();
}

void ListItemControl::relayout() {
    scroll(start());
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
    scroll(panBase - dy);
    Window::WindowClient::layoutControls(rowHost);
    procPaint();
}

void ListItemControl::onMouseWheel(int32_t x, int32_t y, int32_t delta) {
    scroll(start() - delta * lineStep_ / WheelNotch);
    Window::WindowClient::layoutControls(rowHost);
    procPaint();
}

void ListItemControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    if (contentHeight < full.height)
        fillRect(0, contentHeight, full.width, full.height, resources().brush(Window::BrushSlot::Background));
    paintBar();
    for (Window::WindowControl* row : rowHost.controls)
        row->procPaint();
}

// The visible part of the content as a thumb in the strip at the right edge.
void ListItemControl::paintBar() {
    if (!barShown_)
        return;
    const Window::Rect& full = fullRect();
    const int32_t left = full.width - Setting::ScrollBarSize;
    Window::WindowResourceSet& set = resources();
    fillRect(left, 0, full.width, full.height, set.brush(Window::BrushSlot::Background));
    const int64_t top = int64_t(start()) * full.height / contentHeight;
    const int64_t bottom = int64_t(start() + full.height) * full.height / contentHeight;
    fillRect(left + 2, int32_t(top), full.width - 2, int32_t(bottom),
             set.brush(Window::BrushSlot::ButtonBody));
}

} // namespace Control
