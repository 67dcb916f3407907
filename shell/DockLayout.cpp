#include "shell/DockLayout.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Window {

namespace {

constexpr PixelRect HiddenRect{65536, 65536, 0, 0};

bool near(float a, float b) {
    return std::fabs(a - b) < DockLayout::Tolerance;
}

// Left and right areas stack their panes from top to bottom, the others from left to right.
bool stacksVertically(int32_t area) {
    return area == AreaLeft || area == AreaRight;
}

float centre(const DockPane& pane, bool vertical) {
    return vertical ? (pane.fractions[EdgeTop] + pane.fractions[EdgeBottom]) / 2
                    : (pane.fractions[EdgeLeft] + pane.fractions[EdgeRight]) / 2;
}

} // namespace

void DockLayout::addDocked(DockPane& pane) {
    assert(!isDocked(pane));
    dockedPanes.push_back(&pane);
}

void DockLayout::removeDocked(DockPane& pane) {
    std::erase(dockedPanes, &pane);
    std::erase(dragged, &pane);
}

bool DockLayout::isDocked(const DockPane& pane) const {
    return std::find(dockedPanes.begin(), dockedPanes.end(), &pane) != dockedPanes.end();
}

PixelRect DockLayout::plainRect(const DockPane& pane) const {
    if (pane.floating)
        return {0, 0, pane.floatingClient.width, pane.floatingClient.height};
    const float width = static_cast<float>(metrics.layoutWidth());
    const float height = static_cast<float>(metrics.layoutHeight());
    const int32_t l = static_cast<int32_t>(width * pane.fractions[EdgeLeft]);
    const int32_t t = static_cast<int32_t>(height * pane.fractions[EdgeTop]);
    const int32_t r = static_cast<int32_t>(width * pane.fractions[EdgeRight]) - metrics.separatorSize;
    const int32_t b = static_cast<int32_t>(height * pane.fractions[EdgeBottom]) - metrics.separatorSize;
    const int32_t left = l + 1;
    const int32_t right = std::max(l, r) + 1;
    const int32_t bottom = std::max(t, b);
    return {left, t, right - left, bottom - t};
}

void DockLayout::updateRect(DockPane& pane, bool notify) const {
    PixelRect rect = HiddenRect;
    pane.tabStripHeight = -1;
    if (pane.shown()) {
        rect = plainRect(pane);
        if (pane.grouped() && !pane.floating) {
            pane.tabStripHeight = std::min(rect.height / 2, metrics.groupTabHeight);
            rect.y += pane.tabStripHeight;
            rect.height -= pane.tabStripHeight;
        }
    }
    const bool changed = rect != pane.rect;
    pane.rect = rect;
    if (changed || notify)
        pane.onLayoutMoved();
}

void DockLayout::normalise(DockPane& pane) {
    auto& f = pane.fractions;
    f[EdgeLeft] = std::clamp(f[EdgeLeft], 0.0f, 0.999f);
    f[EdgeTop] = std::clamp(f[EdgeTop], 0.0f, 0.999f);
    f[EdgeRight] = f[EdgeRight] > 1 ? 1.0f : std::max(f[EdgeRight], f[EdgeLeft]);
    f[EdgeBottom] = f[EdgeBottom] > 1 ? 1.0f : std::max(f[EdgeBottom], f[EdgeTop]);
}

std::vector<DockPane*> DockLayout::shownIn(int32_t area, const DockPane* except) const {
    std::vector<DockPane*> panes;
    for (DockPane* pane : dockedPanes) {
        if (pane != except && pane->area == area && pane->shown())
            panes.push_back(pane);
    }
    return panes;
}

std::vector<DockPane*> DockLayout::groupedShownIn(int32_t area, const DockPane* except) const {
    std::vector<DockPane*> panes = shownIn(area, except);
    std::erase_if(panes, [](const DockPane* pane) { return !pane->grouped(); });
    return panes;
}

std::optional<DockLayout::Box> DockLayout::boundingBox(const std::vector<DockPane*>& panes) {
    if (panes.empty())
        return std::nullopt;
    Box box{1e30f, 1e30f, -1e30f, -1e30f};
    for (const DockPane* pane : panes) {
        box.left = std::min(box.left, pane->fractions[EdgeLeft]);
        box.top = std::min(box.top, pane->fractions[EdgeTop]);
        box.right = std::max(box.right, pane->fractions[EdgeRight]);
        box.bottom = std::max(box.bottom, pane->fractions[EdgeBottom]);
    }
    return box;
}

void DockLayout::layoutClients() {
    for (DockPane* pane : dockedPanes)
        normalise(*pane);
    shareAreas();
    for (DockPane* pane : dockedPanes) {
        if (pane->shown())
            updateRect(*pane, true);
    }
}

void DockLayout::shareAreas() {
    double left = 0, top = 0, right = 1, bottom = 1; // what the areas before have left over
    for (int32_t area = AreaLeft; area <= AreaCentre; ++area) {
        std::vector<DockPane*> panes = shownIn(area);
        if (panes.empty())
            continue;
        Box own = *boundingBox(panes);
        if (own.right <= own.left || own.bottom <= own.top)
            own = {0, 0, MinExtent, MinExtent};
        std::vector<DockPane*> later;
        for (DockPane* pane : dockedPanes) {
            if (pane->area > area && pane->shown())
                later.push_back(pane);
        }
        const std::optional<Box> rest = boundingBox(later);
        const bool across = area == AreaLeft || area == AreaRight;
        const double ownLength = std::max(across ? own.right - own.left : own.bottom - own.top, 0.0f);
        const double restLength =
            rest ? std::max(across ? rest->right - rest->left : rest->bottom - rest->top, 0.0f) : 0.0;
        const double free = across ? right - left : bottom - top;
        const double share = restLength > 0 ? free * ownLength / (restLength + ownLength) : free;
        switch (area) {
        case AreaLeft:
            stack(panes, area, left, top, left + share, bottom);
            left += share;
            break;
        case AreaRight:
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
            stack(panes, area, left, top, right, bottom);
            break;
        }
    }
}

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
        extents.push_back(std::max(pane->fractions[farEdge] - pane->fractions[nearEdge], MinExtent));
        total += extents.back();
    }
    const double start = vertical ? top : left;
    const double length = vertical ? bottom - top : right - left;
    double sum = 0;
    for (size_t i = 0; i < panes.size(); ++i) {
        auto& f = panes[i]->fractions;
        f[EdgeLeft] = static_cast<float>(left);
        f[EdgeTop] = static_cast<float>(top);
        f[EdgeRight] = static_cast<float>(right);
        f[EdgeBottom] = static_cast<float>(bottom);
        f[nearEdge] = static_cast<float>(start + length * sum / total);
        sum += extents[i];
        f[farEdge] = static_cast<float>(start + length * sum / total);
    }
}

void DockLayout::dockClient(DockPane& pane) {
    const std::vector<DockPane*> panes = shownIn(pane.area, &pane);
    auto& own = pane.fractions;
    if (panes.empty()) {
        // Compress every shown pane away from the area's side; the pane fills the freed strip.
        const float w = std::max(own[EdgeRight] - own[EdgeLeft], MinExtent);
        const float h = std::max(own[EdgeBottom] - own[EdgeTop], MinExtent);
        for (DockPane* other : dockedPanes) {
            if (other == &pane || !other->shown())
                continue;
            auto& f = other->fractions;
            for (int32_t edge = 0; edge < 4; ++edge) {
                const bool x = edge == EdgeLeft || edge == EdgeRight;
                if (pane.area == AreaLeft && x)
                    f[edge] = (f[edge] - 1) * (1 - w) + 1;
                else if (pane.area == AreaRight && x)
                    f[edge] = f[edge] * (1 - w);
                else if (pane.area == AreaTop && !x)
                    f[edge] = (f[edge] - 1) * (1 - h) + 1;
                else if (pane.area == AreaBottom && !x)
                    f[edge] = f[edge] * (1 - h);
            }
        }
        return;
    }
    const bool vertical = stacksVertically(pane.area);
    const int32_t nearEdge = vertical ? EdgeTop : EdgeLeft;
    const int32_t farEdge = vertical ? EdgeBottom : EdgeRight;
    const Box box = *boundingBox(panes);
    const float boxNear = vertical ? box.top : box.left;
    const float boxFar = vertical ? box.bottom : box.right;
    if (vertical) {
        own[EdgeLeft] = box.left;
        own[EdgeRight] = box.right;
    } else {
        own[EdgeTop] = box.top;
        own[EdgeBottom] = box.bottom;
    }
    const float length = std::max(boxFar - boxNear, MinExtent);
    const float newLength = std::max(own[farEdge] - own[nearEdge], MinExtent);
    const float scale = (length - newLength) / length;
    if (scale <= 0)
        return;
    const float newCentre = centre(pane, vertical);
    for (DockPane* other : panes) {
        const float anchor = centre(*other, vertical) < newCentre ? boxNear : boxFar;
        for (int32_t edge : {nearEdge, farEdge})
            other->fractions[edge] = (other->fractions[edge] - anchor) * scale + anchor;
    }
}

void DockLayout::syncGroup(DockPane& pane) {
    for (DockPane* other : groupedShownIn(pane.area, &pane)) {
        pane.fractions = other->fractions;
        setShow(*other, false);
    }
}

void DockLayout::setGroup(DockPane& pane, bool grouped) {
    if (!grouped) {
        pane.group = 0;
        setShow(pane, true);
        if (groupedShownIn(pane.area).empty()) {
            for (DockPane* other : dockedPanes) {
                if (other->area == pane.area && other->grouped()) {
                    setShow(*other, true);
                    break;
                }
            }
        }
    } else {
        pane.group += GroupFlag;
        setShow(pane, true);
        for (DockPane* other : groupedShownIn(pane.area, &pane))
            setShow(*other, false);
    }
    layoutClients();
}

void DockLayout::moveToArea(DockPane& pane, int32_t area) {
    if (!pane.grouped() || pane.floating) {
        pane.area = area;
        if (!pane.floating)
            layoutClients();
        return;
    }
    if (pane.shown()) {
        // The old group keeps one visible member.
        for (DockPane* heir : dockedPanes) {
            if (heir == &pane || heir->area != pane.area || !heir->grouped())
                continue;
            for (DockPane* member : groupedShownIn(pane.area)) {
                heir->fractions = member->fractions;
                setShow(*member, false);
            }
            setShow(*heir, true);
            break;
        }
    }
    pane.area = area;
    pane.group = GroupFlag;
    syncGroup(pane);
    setShow(pane, true);
    layoutClients();
}

void DockLayout::showPane(DockPane& pane) {
    if (!pane.shown() && !pane.floating) {
        if (pane.grouped())
            syncGroup(pane);
        else
            dockClient(pane);
    }
    setShow(pane, true);
    layoutClients();
}

void DockLayout::setShow(DockPane& pane, bool show) const {
    pane.hide = show ? 0 : 1;
    if (!show)
        updateRect(pane, false);
}

void DockLayout::hidePane(DockPane& pane) {
    setShow(pane, false);
    layoutClients();
}

std::vector<DockPane*> DockLayout::stackingOrder(int32_t area) const {
    std::vector<DockPane*> panes = shownIn(area);
    const int32_t edge = stacksVertically(area) ? EdgeTop : EdgeLeft;
    std::stable_sort(panes.begin(), panes.end(), [edge](const DockPane* a, const DockPane* b) {
        return a->fractions[edge] < b->fractions[edge];
    });
    return panes;
}

bool DockLayout::canMove(const DockPane& pane, Move move) const {
    const std::vector<DockPane*> panes = stackingOrder(pane.area);
    const auto found = std::find(panes.begin(), panes.end(), &pane);
    if (panes.size() < 2 || found == panes.end())
        return false;
    const size_t index = found - panes.begin();
    if (move == Move::First || move == Move::Up)
        return index >= 1;
    return index + 1 < panes.size();
}

void DockLayout::movePane(DockPane& pane, Move move) {
    if (!canMove(pane, move))
        return;
    const std::vector<DockPane*> panes = stackingOrder(pane.area);
    const size_t index = std::find(panes.begin(), panes.end(), &pane) - panes.begin();
    auto& own = pane.fractions;
    const float w = own[EdgeRight] - own[EdgeLeft];
    const float h = own[EdgeBottom] - own[EdgeTop];
    const Box box = *boundingBox(panes);
    switch (move) {
    case Move::Up:
        std::swap(own, panes[index - 1]->fractions);
        break;
    case Move::Down:
        std::swap(own, panes[index + 1]->fractions);
        break;
    case Move::First:
        for (DockPane* other : panes) {
            auto& f = other->fractions;
            if (other == &pane)
                continue;
            if (f[EdgeLeft] < own[EdgeLeft] - Tolerance)
                f[EdgeLeft] += w, f[EdgeRight] += w;
            if (f[EdgeTop] < own[EdgeTop] - Tolerance)
                f[EdgeTop] += h, f[EdgeBottom] += h;
        }
        own = {box.left, box.top, box.left + w, box.top + h};
        break;
    case Move::Last:
        for (DockPane* other : panes) {
            auto& f = other->fractions;
            if (other == &pane)
                continue;
            if (f[EdgeRight] > own[EdgeRight] + Tolerance)
                f[EdgeLeft] -= w, f[EdgeRight] -= w;
            if (f[EdgeBottom] > own[EdgeBottom] + Tolerance)
                f[EdgeTop] -= h, f[EdgeBottom] -= h;
        }
        own = {box.right - w, box.bottom - h, box.right, box.bottom};
        break;
    }
    layoutClients();
}

std::optional<Separator> DockLayout::hitSeparator(int32_t x, int32_t y) const {
    struct Distance {
        int32_t d;
        DockPane* pane;
    };
    std::vector<Distance> distances;
    for (DockPane* pane : dockedPanes) {
        int32_t d = 65536;
        if (pane->shown()) {
            const PixelRect r = plainRect(*pane);
            d = std::max({r.x - x, x - (r.x + r.width), r.y - y, y - (r.y + r.height)});
        }
        distances.push_back({d, pane});
    }
    std::stable_sort(distances.begin(), distances.end(),
                     [](const Distance& a, const Distance& b) { return a.d < b.d; });
    if (distances.size() < 2 || distances[1].d > metrics.separatorSize)
        return std::nullopt;
    DockPane* c1 = distances[0].pane;
    DockPane* c2 = distances[1].pane;
    const auto& f1 = c1->fractions;
    const auto& f2 = c2->fractions;
    if (near(f1[EdgeRight], f2[EdgeLeft]))
        return Separator{false, f1[EdgeRight], c1, c2};
    if (near(f1[EdgeBottom], f2[EdgeTop]))
        return Separator{true, f1[EdgeBottom], c1, c2};
    if (near(f2[EdgeRight], f1[EdgeLeft]))
        return Separator{false, f2[EdgeRight], c2, c1};
    if (near(f2[EdgeBottom], f1[EdgeTop]))
        return Separator{true, f2[EdgeBottom], c2, c1};
    return std::nullopt;
}

bool DockLayout::beginDrag(const Separator& separator) {
    endDrag();
    if (collect(separator))
        return true;
    endDrag();
    return false;
}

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

DockPane* DockLayout::continuation(const std::vector<DockPane*>& side, float end, bool towardEnd) const {
    const int32_t sideEdge = side.front()->separatorEdge;
    const int32_t meetEdge =
        dragHorizontal ? (towardEnd ? EdgeLeft : EdgeRight) : (towardEnd ? EdgeTop : EdgeBottom);
    for (DockPane* pane : dockedPanes) {
        if (!pane->shown() || inDrag(pane))
            continue;
        if (near(pane->fractions[sideEdge], pressPosition) && near(pane->fractions[meetEdge], end))
            return pane;
    }
    return nullptr;
}

bool DockLayout::extendChains(std::vector<DockPane*>& before, std::vector<DockPane*>& after, bool towardEnd) {
    const int32_t nearEdge = dragHorizontal ? EdgeLeft : EdgeTop;
    const int32_t farEdge = dragHorizontal ? EdgeRight : EdgeBottom;
    auto chainEnd = [&](const std::vector<DockPane*>& side) {
        float value = towardEnd ? side.front()->fractions[farEdge] : side.front()->fractions[nearEdge];
        for (const DockPane* pane : side)
            value = towardEnd ? std::max(value, pane->fractions[farEdge])
                              : std::min(value, pane->fractions[nearEdge]);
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
            if (!nextBefore || !nextAfter)
                return true;
            if (nextBefore->area != before.back()->area && nextAfter->area != after.back()->area)
                return true;
            add(after, nextAfter);
            continue;
        }
        const bool afterShorter = towardEnd ? b < a : b > a;
        std::vector<DockPane*>& side = afterShorter ? after : before;
        DockPane* next = afterShorter ? nextAfter : nextBefore;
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
        pane->fractions[pane->separatorEdge] = value;
}

// The nearest the separator may come to the far edges of the panes on one side.
float DockLayout::farEdgeLimit(bool before) const {
    const int32_t beforeEdge = dragHorizontal ? EdgeBottom : EdgeRight;
    float limit = before ? -1e30f : 1e30f;
    for (const DockPane* pane : dragged) {
        if ((pane->separatorEdge == beforeEdge) != before)
            continue;
        const float far = pane->fractions[pane->separatorFarEdge];
        limit = before ? std::max(limit, far) : std::min(limit, far);
    }
    return limit;
}

DragStep DockLayout::drag(int32_t dx, int32_t dy) {
    DragStep step;
    step.cursor = dragHorizontal ? DragCursor::SizeNS : DragCursor::SizeWE;
    if (dragged.size() < 2)
        return step;
    const float length = static_cast<float>(dragHorizontal ? metrics.layoutHeight() : metrics.layoutWidth());
    const float minimum = MinDragPixels / length;
    const float d = static_cast<float>(dragHorizontal ? dy : dx) / length;
    float target = pressPosition + d;
    if (dragged.size() == 2 && dragged[0]->area == dragged[1]->area && d != 0) {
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
    float movement = target - pressPosition;
    if ((d < 0 && movement > 0) || (d > 0 && movement < 0))
        movement = 0;
    if (movement == 0)
        return step;
    setDraggedEdges(pressPosition + movement);
    layoutClients();
    return step;
}

DragStep DockLayout::exchange(bool forward) {
    DragStep step;
    step.cursor = dragHorizontal ? DragCursor::SwapNS : DragCursor::SwapWE;
    DockPane* before = dragged[0];
    DockPane* after = dragged[1];
    const std::vector<DockPane*> panes = stackingOrder(after->area);
    const auto found = std::find(panes.begin(), panes.end(), after);
    if (forward && (found == panes.end() || found + 1 == panes.end()))
        return step;
    setDraggedEdges(pressPosition);
    DockPane* first = before;
    DockPane* second = after;
    if (forward)
        first = after, second = *(found + 1);
    std::swap(first->fractions, second->fractions);
    layoutClients();

    // The separator between the exchanged panes, at the middle of its new place.
    DockPane* upper = first->fractions[EdgeTop] + first->fractions[EdgeLeft] <
                              second->fractions[EdgeTop] + second->fractions[EdgeLeft]
                          ? first
                          : second;
    const PixelRect r = plainRect(*upper);
    const int32_t x = dragHorizontal ? r.x + r.width / 2 : r.x + r.width + metrics.separatorSize / 2;
    const int32_t y = dragHorizontal ? r.y + r.height + metrics.separatorSize / 2 : r.y + r.height / 2;
    endDrag();
    const std::optional<Separator> next = hitSeparator(x, y);
    if (next && collect(*next) && dragged.size() == 2 && dragged[0]->area == dragged[1]->area) {
        step.pressMoved = true;
        step.pressX = x;
        step.pressY = y;
        return step;
    }
    endDrag();
    step.ended = true;
    step.cursor = dragHorizontal ? DragCursor::SizeNS : DragCursor::SizeWE;
    return step;
}

} // namespace Window
