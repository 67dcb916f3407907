/*
 * Builds the list of preview anchors for a frame and turns them into something the mouse can hit
 * and drag. The add methods project local points to clip space, mostly drop what is not in front
 * of the camera, and store normalised view points together with the transform and local start
 * point a drag needs. AnchorItem::updateScreenPoints later maps those view points to pixels and
 * enlarges handles that are too small, and hitTest reads only that pixel result, so it has to run
 * second. On a press, fromItem copies the anchor into an event record, screenToLocal turns the
 * mouse offset back into local space, and AnchorList::find locates the record's anchor in a list
 * again.
 */
#include "render/AnchorList.h"

#include "core/Provider.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Anchor {

namespace {

// Hit radii in pixels by kind.
float hitRadius(int32_t kind) {
    switch (kind) {
    case kKindPointLarge:
        return 36.0f;
    case kKindPointMedium:
        return 20.0f;
    case kKindPointSmall:
        return 10.0f;
    case kKindAxisEnd:
        return 5.0f;
    default:
        return 0.0f;
    }
}

// The perspective divide needs w other than 0. A point that passed inFrontOfCamera meets this,
// because its w / z is above 1.
Point2 toView(const Point4& clip) {
    return {clip[0] / clip[3], clip[1] / clip[3]};
}

float length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

float distance(const Point2& a, const Point2& b) {
    return length(a[0] - b[0], a[1] - b[1]);
}

bool insideCircle(const Point2& centre, float radius, float x, float y) {
    const float dx = x - centre[0];
    const float dy = y - centre[1];
    return dx * dx + dy * dy <= radius * radius;
}

// Non-zero winding, edges taken from (last, first) on.
bool insidePolygon(const std::vector<Point2>& polygon, float x, float y) {
    int32_t count = 0;
    // Counts the edges that cross the horizontal line through y to the right of x, upward and
    // downward with opposite signs. For the square (0,0), (10,0), (10,10), (0,10) and the point
    // (5,5), only the edge at x = 10 counts, so the result is 1. An empty polygon never enters the
    // loop, so the wrapped j is not used.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point2& a = polygon[j];
        const Point2& b = polygon[i];
        // A horizontal edge has no single crossing and would divide by zero below.
        if (a[1] == b[1])
            continue;
        const float xe = a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]);
        // The interval includes the lower y and excludes the upper one, so a vertex shared by two
        // edges is not counted twice.
        if (a[1] <= y && y < b[1] && xe > x)
            ++count;
        else if (b[1] <= y && y < a[1] && xe > x)
            --count;
    }
    return count != 0;
}

// A lever keeps a fixed length on screen: the tip moves to one unit reference from the origin.
void adjustLever(AnchorItem& item) {
    auto& p = item.screenPoints;
    if (p.size() < 3)
        return;
    // The reference lies 1 / w view units from the origin, so dividing by its pixel distance
    // cancels the depth scaling. With origin (100,100), tip (300,100) and reference (150,100), d
    // is 50 and the tip moves to (104,100).
    const float d = distance(p[2], p[0]);
    if (d > 0.0f)
        p[1] = {p[0][0] + (p[1][0] - p[0][0]) / d, p[0][1] + (p[1][1] - p[0][1]) / d};
    else
        p[1] = p[0];
    // The factor that stretches the adjusted lever to 40 pixels: a lever of 4 pixels gives 10.
    item.auxiliary[0] = 40.0f / distance(p[0], p[1]);
}

// A corner handle keeps about 16 pixels from its neighbours; one on top of a neighbour stays put.
void adjustCorner(std::vector<Point2>& p) {
    if (p.size() < 3)
        return;
    // Both distances and the corner are taken before the first push, so the second push does not
    // depend on the first.
    const float d1 = distance(p[0], p[1]);
    const float d2 = distance(p[0], p[2]);
    const Point2 corner = p[0];
    // Moves by half of the missing distance, since addScaleCorners gives the neighbour a handle of
    // its own that backs away by the other half. Two corners 4 pixels apart each move 6, which
    // makes 16. A distance of 0 has no direction to push in.
    if (16.0f - d1 > 0.0f && d1 > 0.0f) {
        p[0][0] += (corner[0] - p[1][0]) / d1 * (16.0f - d1) * 0.5f;
        p[0][1] += (corner[1] - p[1][1]) / d1 * (16.0f - d1) * 0.5f;
    }
    if (16.0f - d2 > 0.0f && d2 > 0.0f) {
        p[0][0] += (corner[0] - p[2][0]) / d2 * (16.0f - d2) * 0.5f;
        p[0][1] += (corner[1] - p[2][1]) / d2 * (16.0f - d2) * 0.5f;
    }
}

// Measures to the infinite line through a and b, not to the segment; when both ends coincide it
// falls back to the distance from that point.
float lineDistance(const Point2& a, const Point2& b, const Point2& point) {
    const float d = distance(a, b);
    if (d == 0.0f)
        return distance(a, point);
    return std::abs((b[0] - a[0]) * (point[1] - a[1]) - (b[1] - a[1]) * (point[0] - a[0])) / d;
}

// The centre must be at least 8 pixels from each edge line, which makes a rectangle less than 16
// pixels across too thin. The vertex test catches polygons that have shrunk to almost a point.
bool tooThin(const std::vector<Point2>& p, const Point2& centre) {
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if (distance(p[i], centre) < 1.0f || lineDistance(p[j], p[i], centre) < 8.0f)
            return true;
    }
    return false;
}

// A polygon too thin to grab becomes a box of at least 16 x 16 pixels in its longest edge's direction.
void widenPolygon(std::vector<Point2>& p, const Point2& centre) {
    float longest = -1.0f;
    Point2 direction{};
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const Point2 edge{p[i][0] - p[j][0], p[i][1] - p[j][1]};
        const float squared = edge[0] * edge[0] + edge[1] * edge[1];
        if (squared > longest) {
            longest = squared;
            direction = edge;
        }
    }
    // The value is still a squared length here. Below one pixel no edge gives a usable direction,
    // so the box is aligned with the screen.
    if (longest < 1.0f) {
        p = {{centre[0] - 8, centre[1] - 8},
             {centre[0] + 8, centre[1] - 8},
             {centre[0] + 8, centre[1] + 8},
             {centre[0] - 8, centre[1] + 8}};
        return;
    }
    const float size = std::sqrt(longest);
    const float c = direction[0] / size;
    const float s = direction[1] / size;
    float minU = INFINITY, maxU = -INFINITY, minV = INFINITY, maxV = -INFINITY;
    for (const Point2& point : p) {
        // Rotates the point into axes along (u) and across (v) the longest edge, where the extents
        // are plain minima and maxima.
        const float u = point[0] * c + point[1] * s;
        const float v = -point[0] * s + point[1] * c;
        minU = std::min(minU, u), maxU = std::max(maxU, u);
        minV = std::min(minV, v), maxV = std::max(maxV, v);
    }
    // Each side grows by half of what is missing from 16. A strip of 40 x 4 pixels gets growU 0
    // and growV 6 and becomes 40 x 16; an extent of 16 or more is left as it is.
    const float growU = std::max(0.0f, 16.0f - (maxU - minU)) * 0.5f;
    const float growV = std::max(0.0f, 16.0f - (maxV - minV)) * 0.5f;
    minU -= growU, maxU += growU, minV -= growV, maxV += growV;
    const auto back = [&](float u, float v) { return Point2{u * c - v * s, u * s + v * c}; };
    // The result has four corners whatever the count before, because it is the bounding box
    // rotated back to screen axes.
    p = {back(minU, minV), back(maxU, minV), back(maxU, maxV), back(minU, maxV)};
}

void adjustPolygon(AnchorItem& item) {
    auto& p = item.screenPoints;
    if (!p.empty() && tooThin(p, item.centre))
        widenPolygon(p, item.centre);
    // Measured after the widening, so the radius covers the polygon that hitTest uses.
    item.radius = 0.0f;
    for (const Point2& point : p)
        item.radius = std::max(item.radius, distance(point, item.centre));
}

// Where the edge a-b crosses the camera plane w = z, for one end in front and one not.
std::optional<Point4> planeCrossing(const Point4& a, const Point4& b) {
    const float fa = a[3] - a[2];
    const float fb = b[3] - b[2];
    if (fa == fb)
        return std::nullopt;
    // w - z changes linearly along the edge in clip space, so the zero can be interpolated
    // directly. With fa = 3 and fb = -1, t is 0.75. This has to happen before the divide by w,
    // after which the depths no longer interpolate this way.
    const float t = fa / (fa - fb);
    Point4 p;
    for (size_t k = 0; k < 4; ++k)
        p[k] = a[k] + (b[k] - a[k]) * t;
    return p;
}

// The part of a polygon in front of the camera, the cut closed along the camera plane.
std::vector<Point4> clipToFront(const std::vector<Point4>& polygon) {
    std::vector<Point4> kept;
    // For each edge, emits its start if that is in front and then the crossing if the edge changes
    // sides, which keeps the points in order around the outline. A quad with one corner behind the
    // camera becomes five points, and one entirely behind becomes none.
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point4& a = polygon[i];
        const Point4& b = polygon[(i + 1) % polygon.size()];
        const bool aInFront = inFrontOfCamera(a);
        if (aInFront)
            kept.push_back(a);
        if (aInFront == inFrontOfCamera(b))
            continue;
        // toView later divides by the w of the crossing, so a crossing with w = 0 is dropped.
        if (const auto crossing = planeCrossing(a, b); crossing && (*crossing)[3] != 0.0f)
            kept.push_back(*crossing);
    }
    return kept;
}

// The tolerance is absolute up to a depth of 1 and relative beyond it: at z = 1000 it is 0.01.
bool sameDepth(const Point4& a, const Point4& b) {
    return std::abs(a[2] - b[2]) <= 1e-5f * std::max(1.0f, std::abs(b[2]));
}

} // namespace

// The two ends map to the first and last value in any layout; only an inner boundary needs one
// value per section point. With 2 boundaries and 4 values, section 2 gives index 2 and section 3
// gives 3. With 2 values, section 3 gives 1 but section 1 gives nothing. An item with fewer than
// two values gives 0.
std::optional<int32_t> sectionValueIndex(int32_t section, size_t valueCount, int32_t boundaryCount) {
    const auto count = static_cast<int32_t>(valueCount);
    if (count < 2 || section < 1)
        return 0;
    if (section > boundaryCount)
        return count - 1;
    if (count != boundaryCount + 2)
        return std::nullopt;
    return section;
}

// Section points are offsets from the object's start and are numbered from 1 here. With start 100
// and points {20, 50}, section 2 is frame 150 and section 3 is the object's end.
int32_t sectionFrame(const Effect::ObjectFrames& object, int32_t section) {
    if (section < 1)
        return object.start;
    if (section <= static_cast<int32_t>(object.sectionPoints.size()))
        return object.start + object.sectionPoints[section - 1];
    return object.end;
}

Point4 project(const Point3& point, const Effect::Matrix& transform) {
    return transform.transform({point[0], point[1], point[2], 1.0f});
}

// For positive z this means w > z. When z is 0, a positive w gives infinity and passes, while 0 /
// 0 gives NaN, which compares false and fails.
bool inFrontOfCamera(const Point4& clip) {
    return clip[3] / clip[2] - 1.0f > 0.0f;
}

// hy is negative because view y points up and pixel y points down. A 200 x 100 frame at (0,0)
// gives centre (100,50) and half sizes (100,-50), so the view point (1,1) lands on (200,0), the
// top right. The sizes are clamped to one pixel so that an empty frame does not collapse the
// mapping to a point.
ScreenMapping screenMapping(const FrameRect& frame) {
    const float hx = std::max(static_cast<float>(frame.width()), 1.0f) * 0.5f;
    const float hy = -std::max(static_cast<float>(frame.height()), 1.0f) * 0.5f;
    return {frame.left + frame.width() * 0.5f, frame.top + frame.height() * 0.5f, hx, hy};
}

// Starts again from the view points on each call, so the enlargements below do not add up when the
// frame is mapped repeatedly.
void AnchorItem::updateScreenPoints(float cx, float cy, float hx, float hy) {
    screenPoints.clear();
    centre = {0, 0};
    for (const Point2& point : points) {
        screenPoints.push_back({cx + point[0] * hx, cy + point[1] * hy});
        centre[0] += screenPoints.back()[0];
        centre[1] += screenPoints.back()[1];
    }
    // The centre is the mean of the mapped points before any adjustment; adjustPolygon depends on
    // it, so it has to be complete first.
    if (!screenPoints.empty()) {
        centre[0] /= static_cast<float>(screenPoints.size());
        centre[1] /= static_cast<float>(screenPoints.size());
    }
    radius = 0.0f;
    if (kind == kKindAxisEnd)
        adjustLever(*this);
    else if (kind == kKindCorner)
        adjustCorner(screenPoints);
    else if (kind == kKindPolygon)
        adjustPolygon(*this);
}

// Decides by kind alone and does not look at the flags, so a caller that honours kFlagNeverHit or
// kFlagHidden has to check them itself. An item that has not been mapped yet has no screen points
// and is missed.
bool AnchorItem::hitTest(float x, float y) const {
    if (screenPoints.empty())
        return false;
    const Point2& first = screenPoints.front();
    switch (kind) {
    case kKindPointLarge:
    case kKindPointMedium:
    case kKindPointSmall:
        return insideCircle(first, hitRadius(kind), x, y);
    // The lever is grabbed at its tip as adjustLever placed it, not at the projected end of the
    // axis.
    case kKindAxisEnd:
        return screenPoints.size() >= 2 && insideCircle(screenPoints[1], hitRadius(kind), x, y);
    case kKindCorner:
        return std::abs(x - first[0]) <= 6.0f && std::abs(y - first[1]) <= 6.0f;
    case kKindRectangle: {
        const Point2& last = screenPoints.back();
        return x >= std::min(first[0], last[0]) && x <= std::max(first[0], last[0]) &&
               y >= std::min(first[1], last[1]) && y <= std::max(first[1], last[1]);
    }
    case kKindPolygon:
        return insidePolygon(screenPoints, x, y);
    default:
        return false;
    }
}

bool AnchorItem::hitTest(float x, float y, const FrameRect& frame) const {
    // Maps a copy, so the stored screen fields stay as the last updateScreenPoints left them.
    AnchorItem mapped = *this;
    const ScreenMapping m = screenMapping(frame);
    mapped.updateScreenPoints(m.cx, m.cy, m.hx, m.hy);
    return mapped.hitTest(x, y);
}

AnchorEventRecord AnchorEventRecord::fromItem(const AnchorItem& item, const AnchorList& list, int32_t kind) {
    AnchorEventRecord record;
    record.object = item.object;
    record.effect = item.effect;
    record.id = item.id;
    record.flags = item.flags;
    record.kind = kind;
    // The index starts out equal to the anchor's id.
    record.index = item.id;
    record.startPoint = item.startPoint;
    record.referencePoint = item.currentPoint;
    record.transform = item.transform;
    // No step has been taken yet, so the last point reached is the start point.
    record.lastPoint = {item.startPoint[0], item.startPoint[1], item.startPoint[2]};
    record.axisFactor = item.axisFactor;
    record.scaleOrigin = item.scaleOrigin;
    record.scaleOffset = item.scaleOffset;
    record.scaleBase = item.scaleBase;
    record.scaleStart = item.scaleStart;
    record.auxiliary = item.auxiliary;
    record.targetName = item.targetName;
    record.arrayLength = item.arrayLength;
    // The record only borrows the list, which has to outlive it; screenToLocal reads the frame
    // size through this pointer.
    record.list = &list;
    return record;
}

std::optional<Point4> screenToLocal(const AnchorEventRecord& record, const Effect::Matrix& transform,
                                    const Point4& start, float dx, float dy) {
    const std::optional<Effect::Matrix> inverse = transform.inverse();
    if (!inverse)
        return std::nullopt;
    // Without a list the frame is empty, and the divisions below then use a size of 1.
    const FrameRect frame = record.list ? record.list->paneState().frame : FrameRect{};
    Point4 clip = transform.transform(start);
    // Multiplying by w undoes the perspective divide, so the anchor follows the mouse at any depth
    // where w is at least 1. For a frame 800 wide, dx = 40 and w = 2, clip x grows by 0.2, which
    // is 0.1 in view units or 40 pixels.
    const float w = std::max(std::abs(clip[3]), 1.0f);
    clip[0] += 2.0f * dx * w / static_cast<float>(std::max(1, frame.width()));
    // Only x and y change; z and w are kept, which is what holds the point in the plane parallel
    // to the screen. The sign is reversed because pixel y points down.
    clip[1] -= 2.0f * dy * w / static_cast<float>(std::max(1, frame.height()));
    return inverse->transform(clip);
}

void AnchorList::beginFrame(const Edit::Scene& scene) {
    items_.clear();
    const PaneStateSource* source = System::findService<PaneStateSource>();
    // The pane's state is taken first and the scene's values are written over it, so focus and
    // scene size come from the scene even when no pane state service exists.
    state_ = source ? source->anchorPaneState() : PaneState{};
    state_.focusObject = scene.focusObject;
    state_.sceneWidth = scene.width;
    state_.sceneHeight = scene.height;
}

// Removes the anchors but keeps the pane state that beginFrame stored.
void AnchorList::clear() {
    items_.clear();
}

// The flags are part of the match because the four scale corners share object, effect and id and
// differ only in their corner bits. The returned pointer belongs to the list.
const AnchorItem* AnchorList::find(const AnchorEventRecord& record) const {
    for (const auto& item : items_) {
        if (item->object == record.object && item->effect == record.effect && item->id == record.id &&
            item->flags == record.flags)
            return item.get();
    }
    return nullptr;
}

// The item is allocated on its own, so the reference stays good when later appends grow the list.
// The object is left null, and callers that make anchors for an object fill it in.
AnchorItem& AnchorList::append(const EffectHandle& effect, int32_t kind) {
    auto& item = *items_.emplace_back(std::make_shared<AnchorItem>());
    item.effect = effect;
    item.key = reinterpret_cast<uintptr_t>(effect.get());
    item.kind = kind;
    return item;
}

// Returns null when the point is not in front of the camera, so callers must check before setting
// more fields. The local point is stored with its transform because a drag starts from that pair.
AnchorItem* AnchorList::addProjectedPoint(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                                          uint32_t flags, const Point4& local,
                                          const Effect::Matrix& transform, int32_t kind) {
    assert(kind == kKindPointLarge || kind == kKindPointMedium || kind == kKindPointSmall);
    const Point4 clip = transform.transform(local);
    if (!inFrontOfCamera(clip))
        return nullptr;
    AnchorItem& item = append(effect, kind);
    item.object = object;
    item.id = id;
    item.flags = flags | kFlagProjected;
    item.points = {toView(clip)};
    item.transform = transform;
    item.startPoint = local;
    item.currentPoint = local;
    return &item;
}

// The outline is projected with boxTransform, but the item keeps the transform of the position,
// which is the point a drag moves. Unlike addQuad it does not clip: one corner out of view drops
// the whole anchor.
AnchorItem* AnchorList::addCenterGroup(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                                       uint32_t flags, const std::array<Point3, 4>& corners,
                                       const Effect::Matrix& boxTransform, const Point4& position,
                                       const Effect::Matrix& transform) {
    const Point4 centre = transform.transform(position);
    if (!inFrontOfCamera(centre))
        return nullptr;
    std::vector<Point2> points;
    // Round the box: top-left, top-right, bottom-right, bottom-left.
    for (const size_t corner : {0u, 1u, 3u, 2u}) {
        const Point4 clip = project(corners[corner], boxTransform);
        if (!inFrontOfCamera(clip))
            return nullptr;
        points.push_back(toView(clip));
    }
    AnchorItem& item = append(effect, kKindPolygon);
    item.object = object;
    item.id = id;
    item.flags = flags | kFlagProjected;
    // A drag snaps by the position as well as by the corners.
    item.snapPoints = {toView(centre)};
    // Copies the corners before the next line moves them away.
    item.snapPoints.insert(item.snapPoints.end(), points.begin(), points.end());
    item.points = std::move(points);
    item.transform = transform;
    item.startPoint = position;
    item.currentPoint = position;
    return &item;
}

// The tip is the draggable end, so the start point is the line's end and not its origin. Both ends
// must be in front of the camera, or nothing is added.
AnchorItem* AnchorList::addLine(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                                uint32_t flags, const Effect::Matrix& transform, const Point3& start,
                                const Point3& end) {
    const Point4 from = project(start, transform);
    const Point4 to = project(end, transform);
    if (!inFrontOfCamera(from) || !inFrontOfCamera(to))
        return nullptr;
    AnchorItem& item = append(effect, kKindAxisEnd);
    item.object = object;
    item.id = id;
    item.flags = flags;
    // The unit reference keeps the lever's length on screen independent of the axis' own length.
    const Point2 origin = toView(from);
    item.points = {origin, toView(to), {origin[0] + 1.0f / from[3], origin[1]}};
    item.transform = transform;
    item.startPoint = {end[0], end[1], end[2], 1.0f};
    item.currentPoint = item.startPoint;
    // Local units along the axis are item units.
    item.axisFactor = 1.0f;
    return &item;
}

void AnchorList::addScaleCorners(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                                 uint32_t flags, const ScaleBox& box, const Effect::Matrix& transform) {
    // The order matches box.corners, and the index arithmetic below relies on it: i ^ 1 swaps left
    // and right, i ^ 2 swaps top and bottom, and 3 - i is the opposite corner. For corner 0 these
    // are 1, 2 and 3.
    static constexpr uint32_t selectors[4] = {
        kFlagCornerTop | kFlagCornerLeft, kFlagCornerTop | kFlagCornerRight,
        kFlagCornerBottom | kFlagCornerLeft, kFlagCornerBottom | kFlagCornerRight};
    Point3 middle{};
    for (const Point3& corner : box.corners)
        for (size_t k = 0; k < 3; ++k)
            middle[k] += corner[k] * 0.25f;
    std::array<Point4, 4> clip;
    for (size_t i = 0; i < 4; ++i)
        clip[i] = project(box.corners[i], transform);
    for (size_t i = 0; i < 4; ++i) {
        // The two neighbours of a corner in top-left, top-right, bottom-left, bottom-right order.
        const Point4& first = clip[i ^ 1];
        const Point4& second = clip[i ^ 2];
        // Skips only this corner; the others may still get handles.
        if (!inFrontOfCamera(clip[i]) || !inFrontOfCamera(first) || !inFrontOfCamera(second))
            continue;
        const Point2 point = toView(clip[i]);
        // A corner that coincides with a neighbour in the view belongs to a box with no extent in
        // that direction, so it gets no handle.
        if (point == toView(first) || point == toView(second))
            continue;
        const Point3& corner = box.corners[i];
        AnchorItem& item = append(effect, kKindCorner);
        item.object = object;
        item.id = id;
        item.flags = flags | kFlagScale | kFlagProjected | selectors[i];
        // The neighbours keep the handle clear of the others when the box is small on screen.
        item.points = {point, toView(first), toView(second)};
        // Set explicitly because an empty list would offer all the points, including the two
        // neighbours, to drags.
        item.snapPoints = {point};
        item.transform = transform;
        item.startPoint = {corner[0], corner[1], corner[2], 1.0f};
        item.currentPoint = item.startPoint;
        // The opposite corner stays fixed while this one is dragged.
        item.scaleOrigin = box.corners[3 - i];
        for (size_t k = 0; k < 3; ++k)
            item.scaleOffset[k] = box.position[k] - middle[k];
        item.scaleBase = box.base;
        item.scaleStart = box.sizeValue * 0.01f;
    }
}

AnchorItem* AnchorList::addQuad(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                                float width, float height, const Effect::Matrix& transform, uint32_t flags) {
    const float x = width * 0.5f;
    const float y = height * 0.5f;
    std::vector<Point4> corners;
    for (const Point3& corner : {Point3{-x, -y, 0}, Point3{x, -y, 0}, Point3{x, y, 0}, Point3{-x, y, 0}})
        corners.push_back(project(corner, transform));
    // Clipping comes before the divide, so a quad that reaches behind the camera keeps its visible
    // part. Fewer than three points enclose no area.
    const std::vector<Point4> front = clipToFront(corners);
    if (front.size() < 3)
        return nullptr;
    AnchorItem& item = append(effect, kKindPolygon);
    item.object = object;
    item.id = id;
    item.flags = flags | kFlagProjected;
    item.transform = transform;
    for (const Point4& clip : front)
        item.points.push_back(toView(clip));
    // Snap points come from the quad's real corners, not from the cuts along the camera plane, and
    // only from corners as deep as the quad's centre. A quad tilted out of the screen plane
    // therefore offers fewer of them or none.
    if (flags & (kFlagSnap | kFlagSnapMoving)) {
        const Point4 origin = project({0, 0, 0}, transform);
        for (const Point4& corner : corners)
            if (inFrontOfCamera(corner) && sameDepth(corner, origin))
                item.snapPoints.push_back(toView(corner));
    }
    return &item;
}

// A point that is not in front of the camera ends the current run, so no line is drawn across the
// gap. Six points with the third one behind give two items, of 2 and 3 points; a run of a single
// point is dropped.
void AnchorList::addShape(const EffectHandle& effect, const std::vector<Point4>& projected,
                          const std::optional<std::array<float, 4>>& colour, MarkerColor style) {
    const bool coloured = colour || style != MarkerColor::None;
    std::vector<Point2> run;
    const auto flush = [&] {
        if (run.size() >= 2) {
            AnchorItem& item = append(effect, coloured ? kKindPath : kKindTrajectory);
            item.points = std::move(run);
            item.colour = colour.value_or(std::array<float, 4>{});
            item.color = style;
        }
        // Also needed after the move above, which leaves the vector in an unspecified state.
        run.clear();
    };
    for (const Point4& clip : projected) {
        if (inFrontOfCamera(clip))
            run.push_back(toView(clip));
        else
            flush();
    }
    flush();
}

void AnchorList::addColorMarker(const EffectHandle& effect, const Point4& projected, MarkerColor color) {
    if (!inFrontOfCamera(projected))
        return;
    AnchorItem& item = append(effect, color == MarkerColor::None ? kKindMarker : kKindColorMarker);
    item.color = color;
    item.points = {toView(projected)};
}

// Takes its colour as explicit components, where addColorMarker takes a style colour; without one
// it adds the plain cross.
void AnchorList::addDot(const EffectHandle& effect, const Point4& projected,
                        const std::optional<std::array<float, 4>>& colour) {
    if (!inFrontOfCamera(projected))
        return;
    AnchorItem& item = append(effect, colour ? kKindColorMarker : kKindMarker);
    item.colour = colour.value_or(std::array<float, 4>{});
    item.points = {toView(projected)};
}

void AnchorList::addMarker(const EffectHandle& effect, const Point4& projected) {
    if (!inFrontOfCamera(projected))
        return;
    append(effect, kKindDot).points = {toView(projected)};
}

AnchorItem* AnchorList::addImageButton(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                                       int32_t image) {
    AnchorItem& item = append(effect, kKindRectangle);
    item.object = object;
    item.id = id;
    // kFlagObjectPoint already contains the bits of kFlagButton and kFlagClickOnly (0x20000 +
    // 0x40000).
    item.flags = kFlagObjectPoint | kFlagProjected; // stacked, click only, the object's
    item.image = image;
    // For a button the second point is a size, here 32 x 32, and not a projected position.
    item.points = {{0, 0}, {32, 32}};
    return &item;
}

// Does not test the projection and so never returns null; the caller must pass a point with w
// other than 0.
AnchorItem* AnchorList::addPoint(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                                 int32_t kind, const Point4& projected) {
    AnchorItem& item = append(effect, kind);
    item.object = object;
    item.id = id;
    item.flags = kFlagObjectPoint | kFlagProjected;
    item.points = {toView(projected), toView(projected)};
    return &item;
}

} // namespace Anchor
