/*
 * Keeps the row of tabs over a group of docked panes and turns pointer input into showing or
 * reordering its members. GroupTabControl receives the mouse events and paints; GroupTabStrip
 * holds the state and decides, its answers telling the control when to repaint. Painting rebuilds
 * the member list from the layout first, and the pointer handlers work on the list that the last
 * rebuild left. While dragging_ is set, hovered_ is also the tab being dragged.
 */
#include "shell/GroupTab.h"

#include "controls/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Window {

int32_t GroupTabStrip::indexAt(int32_t x, int32_t width, int32_t count) {
    if (count <= 0 || width <= 0)
        return -1;
    // Widened to 64 bits so that the product cannot overflow. With three tabs on 300 columns, x
    // 150 gives 450 / 300, index 1; x 300 gives 3 and is clamped to 2, so a drag past an edge
    // stays on the end tab.
    const int64_t index = static_cast<int64_t>(x) * count / width;
    return static_cast<int32_t>(std::clamp<int64_t>(index, 0, count - 1));
}

void GroupTabStrip::rebuildMembers() {
    members_.clear();
    for (DockPane* pane : layout_.docked()) {
        if (pane->grouped() && pane->layout.area == pane_.layout.area)
            members_.push_back(pane);
    }
    // Stable, so members with equal numbers keep their docked order: 1, 1, 4 becomes 1, 2, 3.
    // Distinct numbers are what lets drag reorder by a swap.
    std::stable_sort(members_.begin(), members_.end(),
                     [](const DockPane* a, const DockPane* b) { return a->layout.group < b->layout.group; });
    int32_t order = 1;
    for (DockPane* pane : members_)
        pane->layout.group = order++;
    // A pane that left the group must not stay hovered. Only the pointer is compared here, not the
    // pane behind it.
    if (std::find(members_.begin(), members_.end(), hovered_) == members_.end())
        hovered_ = nullptr;
}

std::vector<GroupTabSpan> GroupTabStrip::tabs(int32_t width) const {
    std::vector<GroupTabSpan> spans;
    const int64_t count = static_cast<int64_t>(members_.size());
    // Each right edge is the next tab's left edge, so rounding leaves no gap: three tabs on 100
    // columns are 0 to 33, 33 to 66 and 66 to 100.
    for (int64_t i = 0; i < count; ++i) {
        spans.push_back({members_[i], static_cast<int32_t>(width * i / count),
                         static_cast<int32_t>(width * (i + 1) / count)});
    }
    return spans;
}

std::vector<GroupTabLook> GroupTabStrip::looks(int32_t width) const {
    std::vector<GroupTabLook> looks;
    for (const GroupTabSpan& span : tabs(width)) {
        GroupTabLook look;
        look.span = span;
        // Shown is tested first, so a shown member under the pointer keeps its selected fill.
        if (span.pane->shown()) {
            look.fill = BrushSlot::GroupingSelect;
            look.text = BrushSlot::Text;
        } else if (span.pane == hovered_) {
            look.fill = BrushSlot::GroupingHover;
        }
        if (dragging_ && span.pane == hovered_) {
            look.outline = BrushSlot::BorderFocus;
            look.outlineWidth = 2;
        }
        looks.push_back(look);
    }
    return looks;
}

bool GroupTabStrip::pointerMove(int32_t x, int32_t width) {
    lastX_ = x;
    const int32_t index = indexAt(x, width, static_cast<int32_t>(members_.size()));
    DockPane* now = index < 0 ? nullptr : members_[index];
    if (now == hovered_)
        return false;
    hovered_ = now;
    return true;
}

bool GroupTabStrip::pointerLeave() {
    hovered_ = nullptr;
    return true;
}

DockPane* GroupTabStrip::hoveredOrLast(int32_t width) {
    // Covers a press after the hover was cleared without a new move, as by pointerLeave or a
    // rebuild. lastX_ is -1 until the first move.
    if (!hovered_ && lastX_ >= 0)
        pointerMove(lastX_, width);
    return hovered_;
}

GroupTabStrip::Press GroupTabStrip::leftPress(int32_t width) {
    DockPane* member = hoveredOrLast(width);
    if (!member)
        return Press::Nothing;
    if (!member->shown()) {
        layout_.showPane(*member);
        return Press::Shown;
    }
    // hovered_ is this member now, and drag moves whatever hovered_ points to.
    dragging_ = true;
    return Press::DragStarted;
}

bool GroupTabStrip::drag(int32_t x, int32_t width) {
    if (!dragging_ || !hovered_)
        return false;
    const int32_t index = indexAt(x, width, static_cast<int32_t>(members_.size()));
    DockPane* under = index < 0 ? nullptr : members_[index];
    if (!under || under == hovered_)
        return false;
    // Dragging A over C in A 1, B 2, C 3 gives C 1, B 2, A 3. The rebuild sorts members_ anew
    // while hovered_ still points to A, so the drag goes on with the same pane.
    std::swap(under->layout.group, hovered_->layout.group);
    rebuildMembers();
    return true;
}

void GroupTabStrip::captureLost() {
    dragging_ = false;
}

GroupTabControl::GroupTabControl(HostWindow* window, DockLayout& layout, DockPane& pane,
                                 std::function<void()> repaint)
    : WindowMouse(window, &rect_, Depth), strip(layout, pane), repaint_(std::move(repaint)),
      font_([](std::shared_ptr<Media::WriteTextFormat>& result) {
          Resource::TextFormat::createFromSetting("Control", result);
      }) {
    receivesContextMenu = true;
}

void GroupTabControl::place(const Rect& paneRect, int32_t height) {
    rect_ = {paneRect.x, paneRect.y - height, paneRect.width, height};
}

void GroupTabControl::onMouseMove(int32_t x, int32_t y) {
    if (strip.pointerMove(x, rect_.width))
        repaint_();
}

void GroupTabControl::onMouseLeave() {
    strip.pointerLeave();
    repaint_();
}

void GroupTabControl::onLButtonDown(int32_t x, int32_t y) {
    if (strip.leftPress(rect_.width) != GroupTabStrip::Press::DragStarted)
        return;
    // The drag measures from the strip's left edge, so its displacement is the pointer's column.
    mouseService().startDrag(0, 0, Cursor::ScrollWE);
    repaint_();
}

void GroupTabControl::onMouseDrag(int32_t dx, int32_t dy) {
    if (strip.drag(dx, rect_.width))
        repaint_();
}

void GroupTabControl::onCaptureLost() {
    strip.captureLost();
    WindowMouseService& router = mouseService();
    // The drag asked for the ScrollWE cursor; this returns to the default one.
    router.cursor.asked = router.cursor.defaultCursor;
    router.updateWindowCursor();
    repaint_();
}

void GroupTabControl::onContextMenu(int32_t x, int32_t y) {
    DockPane* member = strip.hoveredOrLast(rect_.width);
    if (member && showMenu)
        showMenu(*member);
}

void GroupTabControl::paint(Media::RenderTarget& window, WindowResourceSet& resources) {
    if (!hitTestable || rect_.width < 1 || rect_.height < 1)
        return;
    auto scope = window.beginDraw(rect_.x, rect_.y, rect_.x + rect_.width, rect_.y + rect_.height, true);
    window.fillRectangle(resources.brush(BrushSlot::Grouping));
    strip.rebuildMembers();
    for (const GroupTabLook& look : strip.looks(rect_.width)) {
        const int32_t left = look.span.left, right = look.span.right;
        if (look.fill)
            window.fillRect(left, 0, right, rect_.height, resources.brush(*look.fill));
        const std::u16string title = titleOf ? titleOf(*look.span.pane) : std::u16string();
        if (!title.empty()) {
            const auto layout = Resource::TextLayout::create(font_, title);
            const Canvas::TextMetrics metrics = Resource::TextLayout::getMetrics(*layout);
            const float free = float(right - left) - metrics.width;
            // Centred, but at least 2 from the left edge: in a 100 wide tab a 60 wide title starts
            // at 20, and a 110 wide one at 2.
            const float x = float(left) + std::max(free / 2, 2.0f);
            const float y = std::floor((float(rect_.height) - metrics.height) / 2);
            window.drawTextLayout(*layout, x, y, resources.brush(look.text));
        }
        window.drawRectangle(left, 0, right, rect_.height, resources.brush(look.outline), look.outlineWidth,
                             nullptr);
    }
}

} // namespace Window
