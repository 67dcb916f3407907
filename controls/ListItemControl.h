#pragma once

#include "controls/ScrollBar.h"
#include "controls/WindowRenderTarget.h"

#include <cstdint>
#include <vector>

namespace Control {

class ListItemControl;

// What a row control adds as its second base to be shown in a list: its order and whether it may be
// moved. UI thread only.
class ListItemBase {
public:
    ListItemBase(ListItemControl& list, Window::WindowControl& control) : list(&list), control(&control) {}
    virtual ~ListItemBase() = default;
    virtual int orderKey() const { return 0; }
    virtual void setOrderKey(int key) {}
    virtual bool movable() const { return false; }

    ListItemControl* list;
    Window::WindowControl* control; // the row itself, made in the list's row host
};

// A vertically scrolling stack of rows, scrolled by the wheel, by its scroll bar and by dragging with the
// right button. The bar, "ScrollBarSize" wide at the right edge, shows only while the rows do not fit. UI
// thread only.
class ListItemControl : public Window::WindowControlRenderTarget {
public:
    ListItemControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);

    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onRButtonDown(int32_t x, int32_t y) override;
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procPaint() override;
    void procMove() override;

    // Stacks the rows from the top in order, each as high as its layout says.
    void updateLayout();
    int indexOf(const ListItemBase& row) const;
    // Exchanges the order keys of two movable rows and shows the rows in their new order.
    void moveItem(ListItemBase& a, ListItemBase& b);
    // Shows the rows from the offset, kept between 0 and the last full page.
    void scroll(int32_t offset);

    int32_t start() const { return rowHost.originY; }
    bool barShown() const { return barShown_; }

    int32_t contentHeight = 0;
    int32_t panBase = 0;
    Window::ControlHost barHost;
    Window::ControlHost rowHost;     // the rows' host; its origin is the scroll offset
    std::vector<ListItemBase*> rows; // not owned; owners add and remove rows, then lay the list out
    ScrollBarControl scrollBar;      // one wheel notch or arrow click moves two average rows

private:
    void relayout();
    void showRows(int32_t offset);

    bool barShown_ = false;
};

} // namespace Control
