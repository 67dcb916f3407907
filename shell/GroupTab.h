#pragma once

#include "controls/WindowResourceSet.h"
#include "media/RenderTarget.h"
#include "media/TextFormat.h"
#include "shell/DockLayout.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Window {

// One tab of a group strip: its member and its columns [left, right) in the strip's coordinates.
struct GroupTabSpan {
    DockPane* pane = nullptr;
    int32_t left = 0;
    int32_t right = 0;
};

// How one tab is drawn: an optional fill, the title's colour and the outline.
struct GroupTabLook {
    GroupTabSpan span;
    std::optional<BrushSlot> fill;
    BrushSlot text = BrushSlot::TextDisable;
    BrushSlot outline = BrushSlot::WindowBorder;
    int32_t outlineWidth = 1;
};

// The tab strip above a group of docked panes that share one place: the members in tab order, the tab
// under the pointer, and pressing or dragging a tab. The tab order is the members' "group" values. The
// layout and its panes outlive the strip. UI thread only.
class GroupTabStrip {
public:
    // What a left press did.
    enum class Press { Nothing, Shown, DragStarted };

    GroupTabStrip(DockLayout& layout, DockPane& pane) : layout_(layout), pane_(pane) {}

    // The member under a strip column: (x × count) / width clamped to the members; -1 without members.
    static int32_t indexAt(int32_t x, int32_t width, int32_t count);

    // Every docked, grouped pane of the strip pane's area, shown or hidden, sorted by "group", which is
    // then renumbered 1, 2, 3 … in that order.
    void rebuildMembers();
    const std::vector<DockPane*>& members() const { return members_; }
    std::vector<GroupTabSpan> tabs(int32_t width) const;
    // The tabs as painted over the strip's "Grouping" fill: the shown member selected, a hidden member
    // under the pointer lit, the dragged member outlined in the focus colour.
    std::vector<GroupTabLook> looks(int32_t width) const;

    // The handlers return whether the strip must repaint; x is in the strip's coordinates.
    bool pointerMove(int32_t x, int32_t width);
    bool pointerLeave();
    // A press on a hidden member's tab shows it in place of the shown one; on the shown member's tab it
    // starts dragging that tab.
    Press leftPress(int32_t width);
    // Moves the dragged tab to the member under x, exchanging their order.
    bool drag(int32_t x, int32_t width);
    void captureLost();

    DockPane* hovered() const { return hovered_; }
    bool dragging() const { return dragging_; }
    // The member that a press or context menu at the last pointer place concerns; null without one.
    DockPane* hoveredOrLast(int32_t width);

private:
    DockLayout& layout_;
    DockPane& pane_;
    std::vector<DockPane*> members_;
    DockPane* hovered_ = nullptr;
    int32_t lastX_ = -1;
    bool dragging_ = false;
};

// The strip as a target of its window's router, directly above its pane and one level deeper than the
// pane's group container. UI thread only.
class GroupTabControl : public WindowMouse {
public:
    static constexpr uint32_t Depth = 201;

    // repaint draws the strip again.
    GroupTabControl(HostWindow* window, DockLayout& layout, DockPane& pane, std::function<void()> repaint);

    // {pane x, pane y - height, pane width, height}.
    void place(const Rect& paneRect, int32_t height);

    void onMouseMove(int32_t x, int32_t y) override;
    void onMouseLeave() override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onCaptureLost() override;
    // The tab menu of the member under the pointer, through showMenu.
    void onContextMenu(int32_t x, int32_t y) override;

    // Draws the strip into its window's picture over the "Grouping" fill: each tab filled as its look
    // says, its member's title centred in "Text" or "TextDisable", then outlined.
    void paint(Media::RenderTarget& window, WindowResourceSet& resources);

    GroupTabStrip strip;
    // Shows the tab menu for a member; set by the owner of the strip.
    std::function<void(DockPane& member)> showMenu;
    // The member's title as the tab shows it; without one the tab has no title.
    std::function<std::u16string(DockPane& member)> titleOf;

private:
    Rect rect_;
    std::function<void()> repaint_;
    Resource::TextFormat font_;
};

} // namespace Window
