/*
 * Places docked panes by edges given as fractions of the layout area and turns these into pixel
 * rectangles. Docking, grouping, moving and dragging change fractions or the shown state;
 * layoutClients then clamps the edges, shares the space area by area and tells the shown panes.
 * The pane list holds plain pointers, so a pane has to leave through removeDocked before it is
 * destroyed. A separator drag is a session: hitSeparator finds the separator, beginDrag collects
 * the panes along it, drag moves it or exchanges panes, and endDrag clears the marks.
 */
#include "shell/DockLayout.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Window {

namespace {

// Given to hidden panes: without size and far from the origin, so it covers no pixel.
constexpr Rect HiddenRect{65536, 65536, 0, 0};

// Edges that should coincide may differ in their last bits after float arithmetic, so they are
// compared with a tolerance.
bool near(float a, float b) {
    return std::fabs(a - b) < DockLayout::Tolerance;
}

// Left and right areas stack their panes from top to bottom, the others from left to right.
bool stacksVertically(int32_t area) {
    return area == AreaLeft || area == AreaRight;
}

float centre(const DockPane& pane, bool vertical) {
    return vertical ? (pane.edge(EdgeTop) + pane.edge(EdgeBottom)) / 2
                    : (pane.edge(EdgeLeft) + pane.edge(EdgeRight)) / 2;
}

void swapFractions(DockPane& a, DockPane& b) {
    const Fractions kept = a.fractions();
    a.setFractions(b.fractions());
    b.setFractions(kept);
}

} // namespace

// Returns a reference, so callers can change an edge in place. Without asserts, an index other
// than the first three gives the bottom edge.
float& DockPane::edge(int32_t index) {
    switch (index) {
    case EdgeLeft:
        return layout.left;
    case EdgeTop:
        return layout.top;
    case EdgeRight:
        return layout.right;
    default:
        assert(index == EdgeBottom);
        return layout.bottom;
    }
}

void DockPane::setFractions(const Fractions& value) {
    layout.left = value[EdgeLeft];
    layout.top = value[EdgeTop];
    layout.right = value[EdgeRight];
    layout.bottom = value[EdgeBottom];
}

void DockLayout::addDocked(DockPane& pane) {
    // A pane listed twice would claim its space twice when an area is shared out.
    assert(!isDocked(pane));
    dockedPanes.push_back(&pane);
}

void DockLayout::removeDocked(DockPane& pane) {
    std::erase(dockedPanes, &pane);
    // A running drag must forget the pane too. With fewer than two panes left in it, drag does
    // nothing.
    std::erase(dragged, &pane);
}

bool DockLayout::isDocked(const DockPane& pane) const {
    return std::find(dockedPanes.begin(), dockedPanes.end(), &pane) != dockedPanes.end();
}

// The rectangle before a tab strip is cut off; a floating pane fills its own window's client area.
// With a layout width of 1000 and a separator of 4, a pane from 0 to 0.5 covers x 1 to 497 and its
// neighbour starts at 501, which leaves the 4 pixels between them.
Rect DockLayout::plainRect(const DockPane& pane) const {
    if (pane.layout.floating)
        return {0, 0, pane.floatingClient.width, pane.floatingClient.height};
    const float width = static_cast<float>(metrics.layoutWidth());
    const float height = static_cast<float>(metrics.layoutHeight());
    const int32_t l = static_cast<int32_t>(width * pane.edge(EdgeLeft));
    const int32_t t = static_cast<int32_t>(height * pane.edge(EdgeTop));
    const int32_t r = static_cast<int32_t>(width * pane.edge(EdgeRight)) - metrics.separatorSize;
    const int32_t b = static_cast<int32_t>(height * pane.edge(EdgeBottom)) - metrics.separatorSize;
    const int32_t left = l + 1;
    // A pane narrower than the separator gets width 0 instead of a negative one; the height is
    // guarded likewise.
    const int32_t right = std::max(l, r) + 1;
    const int32_t bottom = std::max(t, b);
    return {left, t, right - left, bottom - t};
}

void DockLayout::updateRect(DockPane& pane, bool notify) const {
    Rect rect = HiddenRect;
    // -1 means that the pane has no tab strip.
    pane.tabStripHeight = -1;
    if (pane.shown()) {
        rect = plainRect(pane);
        if (pane.grouped() && !pane.layout.floating) {
            // The strip takes half the height at most: in a pane 30 high, a strip of 24 is cut to
            // 15.
            pane.tabStripHeight = std::min(rect.height / 2, metrics.groupTabHeight);
            rect.y += pane.tabStripHeight;
            rect.height -= pane.tabStripHeight;
        }
    }
    const bool changed = rect != pane.rect;
    // Stored before the callback, so that a handler reading the pane's rectangle sees the new one.
    pane.rect = rect;
    if (changed || notify)
        pane.onLayoutMoved();
}

void DockLayout::normalise(DockPane& pane) {
    DockPane& f = pane;
    f.edge(EdgeLeft) = std::clamp(f.edge(EdgeLeft), 0.0f, 0.999f);
    f.edge(EdgeTop) = std::clamp(f.edge(EdgeTop), 0.0f, 0.999f);
    f.edge(EdgeRight) = f.edge(EdgeRight) > 1 ? 1.0f : std::max(f.edge(EdgeRight), f.edge(EdgeLeft));
    f.edge(EdgeBottom) = f.edge(EdgeBottom) > 1 ? 1.0f : std::max(f.edge(EdgeBottom), f.edge(EdgeTop));
}

// The result keeps the docking order, which later breaks ties in the stable sorts. A null except
// leaves nobody out.
std::vector<DockPane*> DockLayout::shownIn(int32_t area, const DockPane* except) const {
    std::vector<DockPane*> panes;
    for (DockPane* pane : dockedPanes) {
        if (pane != except && pane->layout.area == area && pane->shown())
            panes.push_back(pane);
    }
    return panes;
}

std::vector<DockPane*> DockLayout::groupedShownIn(int32_t area, const DockPane* except) const {
    std::vector<DockPane*> panes = shownIn(area, except);
    std::erase_if(panes, [](const DockPane* pane) { return !pane->grouped(); });
    return panes;
}

// The start values lie beyond real fractions, so the first pane replaces all four. Callers that
// dereference the result have checked that the list isn't empty.
std::optional<DockLayout::Box> DockLayout::boundingBox(const std::vector<DockPane*>& panes) {
    if (panes.empty())
        return std::nullopt;
    Box box{1e30f, 1e30f, -1e30f, -1e30f};
    for (const DockPane* pane : panes) {
        box.left = std::min(box.left, pane->edge(EdgeLeft));
        box.top = std::min(box.top, pane->edge(EdgeTop));
        box.right = std::max(box.right, pane->edge(EdgeRight));
        box.bottom = std::max(box.bottom, pane->edge(EdgeBottom));
    }
    return box;
}

// Edges must be in range before the areas are measured, and shared out before rectangles are
// computed. Hidden panes are clamped too but take no space.
void DockLayout::layoutClients() {
    for (DockPane* pane : dockedPanes)
        normalise(*pane);
    shareAreas();
    for (DockPane* pane : dockedPanes) {
        // Notifies even when the rectangle stays the same.
        if (pane->shown())
            updateRect(*pane, true);
    }
}

// Each area in turn cuts its part from what is left, in proportion to its own extent against that
// of all later areas together. If the left area spans 0.5 and the rest 0.7 of a free width of 1,
// it gets 0.5 / 1.2, about 0.417. Overlaps and gaps in the old fractions vanish this way.
void DockLayout::shareAreas() {
    double left = 0, top = 0, right = 1, bottom = 1; // what the areas before have left over
    for (int32_t area = AreaLeft; area <= AreaCentre; ++area) {
        std::vector<DockPane*> panes = shownIn(area);
        if (panes.empty())
            continue;
        Box own = *boundingBox(panes);
        // A collapsed area is measured as a minimal box, so that it still gets a share.
        if (own.right <= own.left || own.bottom <= own.top)
            own = {0, 0, MinExtent, MinExtent};
        std::vector<DockPane*> later;
        for (DockPane* pane : dockedPanes) {
            // Hidden panes are left out, so the space they had goes to the others.
            if (pane->layout.area > area && pane->shown())
                later.push_back(pane);
        }
        const std::optional<Box> rest = boundingBox(later);
        const bool across = area == AreaLeft || area == AreaRight;
        const double ownLength = std::max(across ? own.right - own.left : own.bottom - own.top, 0.0f);
        const double restLength =
            rest ? std::max(across ? rest->right - rest->left : rest->bottom - rest->top, 0.0f) : 0.0;
        const double free = across ? right - left : bottom - top;
        // With nothing shown in later areas, this one takes all the free length.
        const double share = restLength > 0 ? free * ownLength / (restLength + ownLength) : free;
        switch (area) {
        case AreaLeft:
            stack(panes, area, left, top, left + share, bottom);
            left += share;
            break;
        case AreaRight:
            // Right and bottom areas are cut from the far side, so it is the far limit that moves
            // inward.
            stack(panes, area, right - share, top, right, bottom);
            right -= share;
            break;
        case AreaTop:
            stack(panes, area, left, top, right, top + share);
            top += share;
            break;
        case AreaBottom:
            stack(panes, area, left, bottom - share, right, bottom);
            bottom -= share;
            break;
        default:
            // The last area takes the whole remainder, whatever its share came to.
            stack(panes, area, left, top, right, bottom);
            break;
        }
    }
}

// Fills the given box with the panes of one area, in the order of their centres and in proportion
// to their extents. Extents 0.2 and 0.6 in a length of 1 become 0 to 0.25 and 0.25 to 1. Across
// the stack each pane spans the whole box.
void DockLayout::stack(std::vector<DockPane*>& panes, int32_t area, double left, double top, double right,
                       double bottom) {
    const bool vertical = stacksVertically(area);
    std::stable_sort(panes.begin(), panes.end(), [vertical](const DockPane* a, const DockPane* b) {
        return centre(*a, vertical) < centre(*b, vertical);
    });
    const int32_t nearEdge = vertical ? EdgeTop : EdgeLeft;
    const int32_t farEdge = vertical ? EdgeBottom : EdgeRight;
    std::vector<double> extents;
    double total = 0;
    for (const DockPane* pane : panes) {
        // A pane squeezed to nothing counts with the minimum, so it comes back into view.
        extents.push_back(std::max(pane->edge(farEdge) - pane->edge(nearEdge), MinExtent));
        total += extents.back();
    }
    const double start = vertical ? top : left;
    const double length = vertical ? bottom - top : right - left;
    double sum = 0;
    for (size_t i = 0; i < panes.size(); ++i) {
        DockPane& f = *panes[i];
        f.edge(EdgeLeft) = static_cast<float>(left);
        f.edge(EdgeTop) = static_cast<float>(top);
        f.edge(EdgeRight) = static_cast<float>(right);
        f.edge(EdgeBottom) = static_cast<float>(bottom);
        // The same expression with the same sum gave the previous pane's far edge, so the two
        // edges are equal to the last bit and no gap opens.
        f.edge(nearEdge) = static_cast<float>(start + length * sum / total);
        sum += extents[i];
        f.edge(farEdge) = static_cast<float>(start + length * sum / total);
    }
}

// Makes room for a pane about to be shown, which is why it is left out of the search. The new
// places are approximate; the caller's layoutClients makes them exact.
void DockLayout::dockClient(DockPane& pane) {
    const std::vector<DockPane*> panes = shownIn(pane.layout.area, &pane);
    DockPane& own = pane;
    if (panes.empty()) {
        // Compress every shown pane away from the area's side; the pane fills the freed strip.
        const float w = std::max(own.edge(EdgeRight) - own.edge(EdgeLeft), MinExtent);
        const float h = std::max(own.edge(EdgeBottom) - own.edge(EdgeTop), MinExtent);
        for (DockPane* other : dockedPanes) {
            if (other == &pane || !other->shown())
                continue;
            DockPane& f = *other;
            for (int32_t edge = 0; edge < 4; ++edge) {
                const bool x = edge == EdgeLeft || edge == EdgeRight;
                if (pane.layout.area == AreaLeft && x)
                    f.edge(edge) = (f.edge(edge) - 1) * (1 - w) + 1;
                else if (pane.layout.area == AreaRight && x)
                    f.edge(edge) = f.edge(edge) * (1 - w);
                else if (pane.layout.area == AreaTop && !x)
                    f.edge(edge) = (f.edge(edge) - 1) * (1 - h) + 1;
                else if (pane.layout.area == AreaBottom && !x)
                    f.edge(edge) = f.edge(edge) * (1 - h);
            }
        }
        return;
    }
    const bool vertical = stacksVertically(pane.layout.area);
    const int32_t nearEdge = vertical ? EdgeTop : EdgeLeft;
    const int32_t farEdge = vertical ? EdgeBottom : EdgeRight;
    // The area has shown panes here, so the box exists. Across the stack the pane takes over their
    // extent.
    const Box box = *boundingBox(panes);
    const float boxNear = vertical ? box.top : box.left;
    const float boxFar = vertical ? box.bottom : box.right;
    if (vertical) {
        own.edge(EdgeLeft) = box.left;
        own.edge(EdgeRight) = box.right;
    } else {
        own.edge(EdgeTop) = box.top;
        own.edge(EdgeBottom) = box.bottom;
    }
    const float length = std::max(boxFar - boxNear, MinExtent);
    const float newLength = std::max(own.edge(farEdge) - own.edge(nearEdge), MinExtent);
    const float scale = (length - newLength) / length;
    // A pane as long as the whole stack can't be fitted by compressing. All keep their edges, and
    // stack shares the length: two panes of full length get half each.
    if (scale <= 0)
        return;
    const float newCentre = centre(pane, vertical);
    // Panes before the new centre shrink toward the near end, the others toward the far end. With
    // panes 0 to 0.5 and 0.5 to 1 and a new one of 0.25 centred at 0.5, they become 0 to 0.375 and
    // 0.625 to 1, leaving exactly 0.25 between.
    for (DockPane* other : panes) {
        const float anchor = centre(*other, vertical) < newCentre ? boxNear : boxFar;
        for (int32_t edge : {nearEdge, farEdge})
            other->edge(edge) = (other->edge(edge) - anchor) * scale + anchor;
    }
}

// The pane takes the place of the group member now shown in its area and hides it. Showing the
// pane itself is left to the caller.
void DockLayout::syncGroup(DockPane& pane) {
    for (DockPane* other : groupedShownIn(pane.layout.area, &pane)) {
        pane.setFractions(other->fractions());
        setShow(*other, false);
    }
}

void DockLayout::setGroup(DockPane& pane, bool grouped) {
    if (!grouped) {
        pane.layout.group = 0;
        setShow(pane, true);
        // If the leaving pane was the visible member, the first remaining one is shown, or the
        // group would vanish from the screen.
        if (groupedShownIn(pane.layout.area).empty()) {
            for (DockPane* other : dockedPanes) {
                if (other->layout.area == pane.layout.area && other->grouped()) {
                    setShow(*other, true);
                    break;
                }
            }
        }
    } else {
        // The flag is added to the number, so the pane must not be grouped yet.
        pane.layout.group += GroupFlag;
        setShow(pane, true);
        for (DockPane* other : groupedShownIn(pane.layout.area, &pane))
            setShow(*other, false);
    }
    layoutClients();
}

void DockLayout::moveToArea(DockPane& pane, int32_t area) {
    // A floating pane merely remembers the new area, since it takes no part in the layout.
    if (!pane.grouped() || pane.layout.floating) {
        pane.layout.area = area;
        if (!pane.layout.floating)
            layoutClients();
        return;
    }
    if (pane.shown()) {
        // The old group keeps one visible member.
        for (DockPane* heir : dockedPanes) {
            if (heir == &pane || heir->layout.area != pane.layout.area || !heir->grouped())
                continue;
            // The list includes the moving pane itself, so the heir gets its place and the pane is
            // hidden until the end of the move.
            for (DockPane* member : groupedShownIn(pane.layout.area)) {
                heir->setFractions(member->fractions());
                setShow(*member, false);
            }
            setShow(*heir, true);
            break;
        }
    }
    // The area changes after the heir is found, because the search above goes by the old one. From
    // here syncGroup works on the new area.
    pane.layout.area = area;
    pane.layout.group = GroupFlag;
    syncGroup(pane);
    setShow(pane, true);
    layoutClients();
}

void DockLayout::showPane(DockPane& pane) {
    // Room is made just for a docked pane that is hidden; doing it for a shown one would compress
    // the others again at each call.
    if (!pane.shown() && !pane.layout.floating) {
        if (pane.grouped())
            syncGroup(pane);
        else
            dockClient(pane);
    }
    setShow(pane, true);
    layoutClients();
}

// Hiding takes effect at once, with the rectangle and callback. Showing sets the flag alone, and
// the rectangle follows at the next layoutClients, which callers must run.
void DockLayout::setShow(DockPane& pane, bool show) const {
    pane.layout.hide = show ? 0 : 1;
    if (!show)
        updateRect(pane, false);
}

// The hidden pane keeps its fractions, so a later showPane starts from its old size, while the
// layout gives its space to the rest.
void DockLayout::hidePane(DockPane& pane) {
    setShow(pane, false);
    layoutClients();
}

std::vector<DockPane*> DockLayout::stackingOrder(int32_t area) const {
    std::vector<DockPane*> panes = shownIn(area);
    const int32_t edge = stacksVertically(area) ? EdgeTop : EdgeLeft;
    std::stable_sort(panes.begin(), panes.end(),
                     [edge](const DockPane* a, const DockPane* b) { return a->edge(edge) < b->edge(edge); });
    return panes;
}

// False for a hidden pane, which isn't in the list, and for a pane alone in its area.
bool DockLayout::canMove(const DockPane& pane, Move move) const {
    const std::vector<DockPane*> panes = stackingOrder(pane.layout.area);
    const auto found = std::find(panes.begin(), panes.end(), &pane);
    if (panes.size() < 2 || found == panes.end())
        return false;
    const size_t index = found - panes.begin();
    if (move == Move::First || move == Move::Up)
        return index >= 1;
    return index + 1 < panes.size();
}

void DockLayout::movePane(DockPane& pane, Move move) {
    // Guarantees the neighbour indexed below and a box that isn't empty.
    if (!canMove(pane, move))
        return;
    const std::vector<DockPane*> panes = stackingOrder(pane.layout.area);
    const size_t index = std::find(panes.begin(), panes.end(), &pane) - panes.begin();
    DockPane& own = pane;
    const float w = own.edge(EdgeRight) - own.edge(EdgeLeft);
    const float h = own.edge(EdgeBottom) - own.edge(EdgeTop);
    const Box box = *boundingBox(panes);
    switch (move) {
    case Move::Up:
        // Whole places are exchanged, so the pane also takes its neighbour's size; First and Last
        // keep its own.
        swapFractions(own, *panes[index - 1]);
        break;
    case Move::Down:
        swapFractions(own, *panes[index + 1]);
        break;
    case Move::First:
        // The panes ahead shift back by the pane's size. With others at 0 to 0.3 and 0.3 to 0.5
        // and the pane at 0.5 to 1, they go to 0.5 to 0.8 and 0.8 to 1, and the pane gets 0 to
        // 0.5. The tolerance leaves the axis on which all are aligned alone.
        for (DockPane* other : panes) {
            DockPane& f = *other;
            if (other == &pane)
                continue;
            if (f.edge(EdgeLeft) < own.edge(EdgeLeft) - Tolerance)
                f.edge(EdgeLeft) += w, f.edge(EdgeRight) += w;
            if (f.edge(EdgeTop) < own.edge(EdgeTop) - Tolerance)
                f.edge(EdgeTop) += h, f.edge(EdgeBottom) += h;
        }
        own.setFractions({box.left, box.top, box.left + w, box.top + h});
        break;
    case Move::Last:
        for (DockPane* other : panes) {
            DockPane& f = *other;
            if (other == &pane)
                continue;
            if (f.edge(EdgeRight) > own.edge(EdgeRight) + Tolerance)
                f.edge(EdgeLeft) -= w, f.edge(EdgeRight) -= w;
            if (f.edge(EdgeBottom) > own.edge(EdgeBottom) + Tolerance)
                f.edge(EdgeTop) -= h, f.edge(EdgeBottom) -= h;
        }
        own.setFractions({box.right - w, box.bottom - h, box.right, box.bottom});
        break;
    }
    layoutClients();
}

// Takes the two shown panes nearest to the point and asks whether they share an edge. The result
// names the left or upper pane as before.
std::optional<Separator> DockLayout::hitSeparator(int32_t x, int32_t y) const {
    struct Distance {
        int32_t d;
        DockPane* pane;
    };
    std::vector<Distance> distances;
    for (DockPane* pane : dockedPanes) {
        int32_t d = 65536;
        if (pane->shown()) {
            const Rect r = plainRect(*pane);
            // The largest of the four overshoots: negative inside the rectangle, positive outside.
            // Halfway across a gap of 4 both neighbours give 2.
            d = std::max({r.x - x, x - (r.x + r.width), r.y - y, y - (r.y + r.height)});
        }
        distances.push_back({d, pane});
    }
    std::stable_sort(distances.begin(), distances.end(),
                     [](const Distance& a, const Distance& b) { return a.d < b.d; });
    // Sorted by distance, so if the second pane is near enough the first is too.
    if (distances.size() < 2 || distances[1].d > metrics.separatorSize)
        return std::nullopt;
    DockPane* c1 = distances[0].pane;
    DockPane* c2 = distances[1].pane;
    const DockPane& f1 = *c1;
    const DockPane& f2 = *c2;
    if (near(f1.edge(EdgeRight), f2.edge(EdgeLeft)))
        return Separator{false, f1.edge(EdgeRight), c1, c2};
    if (near(f1.edge(EdgeBottom), f2.edge(EdgeTop)))
        return Separator{true, f1.edge(EdgeBottom), c1, c2};
    if (near(f2.edge(EdgeRight), f1.edge(EdgeLeft)))
        return Separator{false, f2.edge(EdgeRight), c2, c1};
    if (near(f2.edge(EdgeBottom), f1.edge(EdgeTop)))
        return Separator{true, f2.edge(EdgeBottom), c2, c1};
    return std::nullopt;
}

bool DockLayout::beginDrag(const Separator& separator) {
    endDrag();
    if (collect(separator))
        return true;
    // A failed collect leaves panes marked, so the marks are cleared before reporting.
    endDrag();
    return false;
}

// Marks which edge of each pane lies on the separator and which is opposite, then follows the line
// both ways. Fails when the two sides can't be brought to a common end.
bool DockLayout::collect(const Separator& separator) {
    dragHorizontal = separator.horizontal;
    pressPosition = separator.position;
    separator.before->separatorEdge = dragHorizontal ? EdgeBottom : EdgeRight;
    separator.before->separatorFarEdge = dragHorizontal ? EdgeTop : EdgeLeft;
    separator.after->separatorEdge = dragHorizontal ? EdgeTop : EdgeLeft;
    separator.after->separatorFarEdge = dragHorizontal ? EdgeBottom : EdgeRight;
    dragged = {separator.before, separator.after};
    std::vector<DockPane*> before{separator.before};
    std::vector<DockPane*> after{separator.after};
    return extendChains(before, after, false) && extendChains(before, after, true);
}

// Finds the pane that carries one side on: its edge lies on the separator and it begins where the
// chain ends. For an upright line followed downward, its top must meet the chain's bottom.
DockPane* DockLayout::continuation(const std::vector<DockPane*>& side, float end, bool towardEnd) const {
    const int32_t sideEdge = side.front()->separatorEdge;
    const int32_t meetEdge =
        dragHorizontal ? (towardEnd ? EdgeLeft : EdgeRight) : (towardEnd ? EdgeTop : EdgeBottom);
    for (DockPane* pane : dockedPanes) {
        if (!pane->shown() || inDrag(pane))
            continue;
        if (near(pane->edge(sideEdge), pressPosition) && near(pane->edge(meetEdge), end))
            return pane;
    }
    return nullptr;
}

// Lengthens the shorter side until both end at the same point, so that the edge can move without
// cutting into a pane that stays. With one pane from 0 to 1 facing one from 0 to 0.5, the pane
// from 0.5 to 1 is added. Each further pass adds a pane not yet in the drag, so the loop ends.
bool DockLayout::extendChains(std::vector<DockPane*>& before, std::vector<DockPane*>& after, bool towardEnd) {
    const int32_t nearEdge = dragHorizontal ? EdgeLeft : EdgeTop;
    const int32_t farEdge = dragHorizontal ? EdgeRight : EdgeBottom;
    auto chainEnd = [&](const std::vector<DockPane*>& side) {
        float value = towardEnd ? side.front()->edge(farEdge) : side.front()->edge(nearEdge);
        for (const DockPane* pane : side)
            value = towardEnd ? std::max(value, pane->edge(farEdge)) : std::min(value, pane->edge(nearEdge));
        return value;
    };
    auto add = [&](std::vector<DockPane*>& side, DockPane* pane) {
        pane->separatorEdge = side.front()->separatorEdge;
        pane->separatorFarEdge = side.front()->separatorFarEdge;
        side.push_back(pane);
        dragged.push_back(pane);
    };
    for (;;) {
        const float a = chainEnd(before);
        const float b = chainEnd(after);
        DockPane* nextBefore = continuation(before, a, towardEnd);
        DockPane* nextAfter = continuation(after, b, towardEnd);
        if (near(a, b)) {
            // A common end is enough unless the line runs on along both sides. It then stops where
            // both next panes belong to other areas.
            if (!nextBefore || !nextAfter)
                return true;
            if (nextBefore->layout.area != before.back()->layout.area &&
                nextAfter->layout.area != after.back()->layout.area)
                return true;
            // Makes this side the longer one; the next pass extends the other.
            add(after, nextAfter);
            continue;
        }
        const bool afterShorter = towardEnd ? b < a : b > a;
        std::vector<DockPane*>& side = afterShorter ? after : before;
        DockPane* next = afterShorter ? nextAfter : nextBefore;
        // The shorter side has no pane to go on with, so this line can't be dragged.
        if (!next)
            return false;
        add(side, next);
    }
}

bool DockLayout::inDrag(const DockPane* pane) const {
    return std::find(dragged.begin(), dragged.end(), pane) != dragged.end();
}

void DockLayout::endDrag() {
    for (DockPane* pane : dragged) {
        pane->separatorEdge = -1;
        pane->separatorFarEdge = -1;
    }
    dragged.clear();
}

void DockLayout::setDraggedEdges(float value) {
    for (DockPane* pane : dragged)
        pane->edge(pane->separatorEdge) = value;
}

// The nearest the separator may come to the far edges of the panes on one side.
float DockLayout::farEdgeLimit(bool before) const {
    const int32_t beforeEdge = dragHorizontal ? EdgeBottom : EdgeRight;
    float limit = before ? -1e30f : 1e30f;
    for (const DockPane* pane : dragged) {
        // The marked edge tells the side: panes before the separator carry their right or bottom
        // edge.
        if ((pane->separatorEdge == beforeEdge) != before)
            continue;
        const float far = pane->edge(pane->separatorFarEdge);
        // The tightest pane decides: with panes before the line starting at 0 and 0.2, the limit
        // is 0.2.
        limit = before ? std::max(limit, far) : std::min(limit, far);
    }
    return limit;
}

// dx and dy count from the press point, not from the last call, because pressPosition stays fixed
// while the separator moves.
DragStep DockLayout::drag(int32_t dx, int32_t dy) {
    DragStep step;
    step.cursor = dragHorizontal ? DragCursor::SizeNS : DragCursor::SizeWE;
    if (dragged.size() < 2)
        return step;
    const float length = static_cast<float>(dragHorizontal ? metrics.layoutHeight() : metrics.layoutWidth());
    const float minimum = MinDragPixels / length;
    const float d = static_cast<float>(dragHorizontal ? dy : dx) / length;
    float target = pressPosition + d;
    // Two panes of one area can change places. If the far edge is at 0.8 and the minimum is 0.02,
    // a target of 0.79 shows the swap cursor and moves nothing, and one beyond 0.8 exchanges.
    if (dragged.size() == 2 && dragged[0]->layout.area == dragged[1]->layout.area && d != 0) {
        const bool forward = d > 0;
        const float far = forward ? farEdgeLimit(false) : farEdgeLimit(true);
        if (forward ? target > far : target < far)
            return exchange(forward);
        if (forward ? target > far - minimum : target < far + minimum) {
            step.cursor = dragHorizontal ? DragCursor::SwapNS : DragCursor::SwapWE;
            return step;
        }
    }
    if (d < 0)
        target = std::max(target, farEdgeLimit(true) + minimum);
    else
        target = std::min(target, farEdgeLimit(false) - minimum);
    // When a pane is already below the minimum, the limit may lie behind the press point. At press
    // 0.5, far edge 0.51 and minimum 0.02, a small pull forward gives 0.49; the separator then
    // stays instead of moving against the mouse.
    float movement = target - pressPosition;
    if ((d < 0 && movement > 0) || (d > 0 && movement < 0))
        movement = 0;
    if (movement == 0)
        return step;
    setDraggedEdges(pressPosition + movement);
    layoutClients();
    return step;
}

// Backward the two panes at the separator change places; forward the second one does so with the
// pane following it, and nothing happens if there is none.
DragStep DockLayout::exchange(bool forward) {
    DragStep step;
    step.cursor = dragHorizontal ? DragCursor::SwapNS : DragCursor::SwapWE;
    DockPane* before = dragged[0];
    DockPane* after = dragged[1];
    const std::vector<DockPane*> panes = stackingOrder(after->layout.area);
    const auto found = std::find(panes.begin(), panes.end(), after);
    if (forward && (found == panes.end() || found + 1 == panes.end()))
        return step;
    // Undoes the movement so far, so that the panes trade the sizes they had at the press.
    setDraggedEdges(pressPosition);
    DockPane* first = before;
    DockPane* second = after;
    if (forward)
        first = after, second = *(found + 1);
    swapFractions(*first, *second);
    layoutClients();

    // The separator between the exchanged panes, at the middle of its new place.
    DockPane* upper =
        first->edge(EdgeTop) + first->edge(EdgeLeft) < second->edge(EdgeTop) + second->edge(EdgeLeft)
            ? first
            : second;
    const Rect r = plainRect(*upper);
    const int32_t x = dragHorizontal ? r.x + r.width / 2 : r.x + r.width + metrics.separatorSize / 2;
    const int32_t y = dragHorizontal ? r.y + r.height + metrics.separatorSize / 2 : r.y + r.height / 2;
    // The old marks go before the new separator is collected, or a pane that drops out would keep
    // them.
    endDrag();
    const std::optional<Separator> next = hitSeparator(x, y);
    // The drag continues if the new separator again lies between just two panes of one area. The
    // caller must then measure from the press point given here.
    if (next && collect(*next) && dragged.size() == 2 && dragged[0]->layout.area == dragged[1]->layout.area) {
        step.pressMoved = true;
        step.pressX = x;
        step.pressY = y;
        return step;
    }
    // Otherwise the session is over, and the caller learns it from ended.
    endDrag();
    step.ended = true;
    step.cursor = dragHorizontal ? DragCursor::SizeNS : DragCursor::SizeWE;
    return step;
}

} // namespace Window
