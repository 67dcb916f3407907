#pragma once

#include "controls/WindowClient.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Window {

// Docking areas, in the order the layout pass shares the window among them.
enum DockArea : int32_t { AreaLeft = 0, AreaRight = 1, AreaTop = 2, AreaBottom = 3, AreaCentre = 4 };

// Fraction indices of a pane's rectangle.
enum Edge : int32_t { EdgeLeft = 0, EdgeTop = 1, EdgeRight = 2, EdgeBottom = 3 };

constexpr int32_t GroupFlag = 10000; // added to a pane's group when it is grouped

using Fractions = std::array<float, 4>;

// A pane as the layout sees it: its stored layout, the rectangle the layout gives it and the state of a
// separator drag. UI thread only.
class DockPane {
public:
    explicit DockPane(WindowClient::Layout& layout) : layout(layout) {}
    virtual ~DockPane() = default;
    DockPane(const DockPane&) = delete;
    DockPane& operator=(const DockPane&) = delete;

    // Called when the rectangle changed, or when the layout pass asks for it anyway.
    virtual void onLayoutMoved() {}

    bool shown() const { return layout.hide == 0; }
    bool grouped() const { return layout.group != 0; }
    float& edge(int32_t index);
    float edge(int32_t index) const { return fractions()[index]; }
    Fractions fractions() const { return {layout.left, layout.top, layout.right, layout.bottom}; }
    void setFractions(const Fractions& value);

    WindowClient::Layout& layout;
    Rect rect;
    Rect floatingClient;         // the client size of the floating frame while floating
    int32_t tabStripHeight = -1; // the group tab strip's height; -1 while the pane has none
    int32_t separatorEdge = -1;  // the edge lying on the dragged separator
    int32_t separatorFarEdge = -1;
};

// The sizes the layout pass works with, in pixels.
struct DockMetrics {
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    int32_t separatorSize = 5;
    int32_t footerHeight = 24;
    int32_t groupTabHeight = 20;

    int32_t layoutWidth() const { return clientWidth + separatorSize - 2; }
    int32_t layoutHeight() const { return clientHeight + separatorSize - footerHeight; }
};

// A separator found at a point: vertical ones lie between a left and a right pane, horizontal ones between
// an upper and a lower pane. `position` is a fraction of the layout width or height.
struct Separator {
    bool horizontal = false;
    float position = 0;
    DockPane* before = nullptr;
    DockPane* after = nullptr;
};

// What a separator drag shows.
enum class DragCursor { SizeWE, SizeNS, SwapWE, SwapNS };

struct DragStep {
    DragCursor cursor = DragCursor::SizeWE;
    bool ended = false;      // the drag stopped after an exchange that left no draggable separator
    bool pressMoved = false; // displacements are now measured from pressPoint
    int32_t pressX = 0;
    int32_t pressY = 0;
};

// The docked panes of the main window: their pixel rectangles, how the five areas share the window,
// docking, grouping, reordering and the separators between panes. The panes belong to their owners, who
// remove them before they go. UI thread only.
class DockLayout {
public:
    enum class Move { First, Up, Down, Last };

    static constexpr float Tolerance = 0.0001f;
    static constexpr float MinExtent = 0.001f;
    static constexpr int32_t MinDragPixels = 24;

    DockMetrics metrics;

    void addDocked(DockPane& pane);
    void removeDocked(DockPane& pane);
    const std::vector<DockPane*>& docked() const { return dockedPanes; }
    bool isDocked(const DockPane& pane) const;

    // The pane's pixel rectangle; tells the pane when it changed or when notify is set.
    void updateRect(DockPane& pane, bool notify) const;
    // The pane's pixel rectangle without the group tab strip, as the separators see it.
    Rect plainRect(const DockPane& pane) const;
    void layoutClients();

    void dockClient(DockPane& pane);
    void syncGroup(DockPane& pane);
    void setGroup(DockPane& pane, bool grouped);
    void moveToArea(DockPane& pane, int32_t area);
    void showPane(DockPane& pane);
    void hidePane(DockPane& pane);

    bool canMove(const DockPane& pane, Move move) const;
    void movePane(DockPane& pane, Move move);
    std::vector<DockPane*> stackingOrder(int32_t area) const;

    std::optional<Separator> hitSeparator(int32_t x, int32_t y) const;
    // Collects the panes along the whole separator; false when its two sides end at different places.
    bool beginDrag(const Separator& separator);
    // dx, dy: the pointer's displacement from the press point.
    DragStep drag(int32_t dx, int32_t dy);
    void endDrag();
    const std::vector<DockPane*>& dragPanes() const { return dragged; }

private:
    struct Box {
        float left = 0, top = 0, right = 0, bottom = 0;
    };

    std::vector<DockPane*> shownIn(int32_t area, const DockPane* except = nullptr) const;
    std::vector<DockPane*> groupedShownIn(int32_t area, const DockPane* except = nullptr) const;
    static std::optional<Box> boundingBox(const std::vector<DockPane*>& panes);
    static void normalise(DockPane& pane);
    // A pane that goes out of sight gives up its rectangle and tab strip at once.
    void setShow(DockPane& pane, bool show) const;
    void shareAreas();
    static void stack(std::vector<DockPane*>& panes, int32_t area, double left, double top, double right,
                      double bottom);
    bool collect(const Separator& separator);
    bool extendChains(std::vector<DockPane*>& before, std::vector<DockPane*>& after, bool towardEnd);
    DockPane* continuation(const std::vector<DockPane*>& side, float end, bool towardEnd) const;
    bool inDrag(const DockPane* pane) const;
    DragStep exchange(bool forward);
    void setDraggedEdges(float value);
    float farEdgeLimit(bool before) const;

    std::vector<DockPane*> dockedPanes;
    std::vector<DockPane*> dragged; // the two panes of the separator first, then those along its length
    bool dragHorizontal = false;
    float pressPosition = 0;
};

} // namespace Window
