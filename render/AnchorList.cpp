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

Point2 toPixel(const Point2& point, const FrameRect& frame) {
    return {frame.left + (point[0] + 1.0f) * 0.5f * frame.width(),
            frame.top + (1.0f - point[1]) * 0.5f * frame.height()};
}

Point2 toView(const Point4& clip) {
    return {clip[0] / clip[3], clip[1] / clip[3]};
}

bool insideCircle(const Point2& centre, float radius, float x, float y) {
    const float dx = x - centre[0];
    const float dy = y - centre[1];
    return dx * dx + dy * dy <= radius * radius;
}

// Even-odd crossing test.
bool insidePolygon(const std::vector<Point2>& polygon, float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside;
}

} // namespace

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

bool inFrontOfCamera(const Point4& clip) {
    return clip[3] / clip[2] - 1.0f > 0.0f;
}

bool AnchorItem::hitTest(float x, float y, const FrameRect& frame) const {
    if (points.empty())
        return false;
    const Point2 first = toPixel(points.front(), frame);
    switch (kind) {
    case kKindPointLarge:
    case kKindPointMedium:
    case kKindPointSmall:
        return insideCircle(first, hitRadius(kind), x, y);
    case kKindAxisEnd:
        return insideCircle(toPixel(points.back(), frame), hitRadius(kind), x, y);
    case kKindCorner:
        return std::abs(x - first[0]) <= 6.0f && std::abs(y - first[1]) <= 6.0f;
    case kKindRectangle: {
        const Point2 last = toPixel(points.back(), frame);
        return x >= std::min(first[0], last[0]) && x <= std::max(first[0], last[0]) &&
               y >= std::min(first[1], last[1]) && y <= std::max(first[1], last[1]);
    }
    case kKindPolygon: {
        std::vector<Point2> polygon;
        for (size_t i = 1; i < points.size(); ++i)
            polygon.push_back(toPixel(points[i], frame));
        return polygon.size() >= 3 && insidePolygon(polygon, x, y);
    }
    default:
        return false;
    }
}

AnchorEventRecord AnchorEventRecord::fromItem(const AnchorItem& item, const AnchorList& list, int32_t kind) {
    AnchorEventRecord record;
    record.object = item.object;
    record.effect = item.effect;
    record.id = item.id;
    record.flags = item.flags;
    record.kind = kind;
    record.index = item.id;
    record.startPoint = item.startPoint;
    record.referencePoint = item.currentPoint;
    record.transform = item.transform;
    record.lastPoint = {item.startPoint[0], item.startPoint[1], item.startPoint[2]};
    record.axisFactor = item.axisFactor;
    record.scaleOrigin = item.scaleOrigin;
    record.scaleOffset = item.scaleOffset;
    record.scaleBase = item.scaleBase;
    record.scaleStart = item.scaleStart;
    record.list = &list;
    return record;
}

std::optional<Point4> screenToLocal(const AnchorEventRecord& record, const Effect::Matrix& transform,
                                    const Point4& start, float dx, float dy) {
    const std::optional<Effect::Matrix> inverse = transform.inverse();
    if (!inverse)
        return std::nullopt;
    const FrameRect frame = record.list ? record.list->paneState().frame : FrameRect{};
    Point4 clip = transform.transform(start);
    const float w = std::max(std::abs(clip[3]), 1.0f);
    clip[0] += 2.0f * dx * w / static_cast<float>(std::max(1, frame.width()));
    clip[1] -= 2.0f * dy * w / static_cast<float>(std::max(1, frame.height()));
    return inverse->transform(clip);
}

void AnchorList::beginFrame(const Edit::Scene& scene) {
    items_.clear();
    const PaneStateSource* source = System::findService<PaneStateSource>();
    state_ = source ? source->anchorPaneState() : PaneState{};
    state_.focusObject = scene.focusObject;
    state_.sceneWidth = scene.width;
    state_.sceneHeight = scene.height;
}

void AnchorList::clear() {
    items_.clear();
}

const AnchorItem* AnchorList::find(const AnchorEventRecord& record) const {
    for (const auto& item : items_) {
        if (item->object == record.object && item->effect == record.effect && item->id == record.id &&
            item->flags == record.flags)
            return item.get();
    }
    return nullptr;
}

AnchorItem& AnchorList::append(const EffectHandle& effect, int32_t kind) {
    auto& item = *items_.emplace_back(std::make_shared<AnchorItem>());
    item.effect = effect;
    item.kind = kind;
    return item;
}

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

AnchorItem* AnchorList::addCenterGroup(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                                       uint32_t flags, const std::array<Point3, 4>& corners,
                                       const Effect::Matrix& boxTransform, const Point4& position,
                                       const Effect::Matrix& transform) {
    const Point4 centre = transform.transform(position);
    if (!inFrontOfCamera(centre))
        return nullptr;
    std::vector<Point2> points = {toView(centre)};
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
    item.points = std::move(points);
    item.transform = transform;
    item.startPoint = position;
    item.currentPoint = position;
    return &item;
}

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
    item.points = {toView(from), toView(to)};
    item.transform = transform;
    item.startPoint = {end[0], end[1], end[2], 1.0f};
    item.currentPoint = item.startPoint;
    // Local units along the axis are item units.
    item.axisFactor = 1.0f;
    return &item;
}

void AnchorList::addScaleCorners(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                                 uint32_t flags, const ScaleBox& box, const Effect::Matrix& transform) {
    static constexpr uint32_t selectors[4] = {
        kFlagCornerTop | kFlagCornerLeft, kFlagCornerTop | kFlagCornerRight,
        kFlagCornerBottom | kFlagCornerLeft, kFlagCornerBottom | kFlagCornerRight};
    Point3 middle{};
    for (const Point3& corner : box.corners)
        for (size_t k = 0; k < 3; ++k)
            middle[k] += corner[k] * 0.25f;
    for (size_t i = 0; i < 4; ++i) {
        const Point3& corner = box.corners[i];
        const Point4 clip = project(corner, transform);
        if (!inFrontOfCamera(clip))
            continue;
        AnchorItem& item = append(effect, kKindCorner);
        item.object = object;
        item.id = id;
        item.flags = flags | kFlagScale | kFlagProjected | selectors[i];
        item.points = {toView(clip)};
        item.transform = transform;
        item.startPoint = {corner[0], corner[1], corner[2], 1.0f};
        item.currentPoint = item.startPoint;
        item.scaleOrigin = box.corners[3 - i];
        for (size_t k = 0; k < 3; ++k)
            item.scaleOffset[k] = box.position[k] - middle[k];
        item.scaleBase = box.base;
        item.scaleStart = box.sizeValue * 0.01f;
    }
}

void AnchorList::addShape(const EffectHandle& effect, const std::vector<Point4>& projected) {
    AnchorItem& item = append(effect, kKindPath);
    for (const Point4& clip : projected)
        if (inFrontOfCamera(clip))
            item.points.push_back(toView(clip));
}

void AnchorList::addColorMarker(const EffectHandle& effect, const Point4& projected, MarkerColor color) {
    if (!inFrontOfCamera(projected))
        return;
    AnchorItem& item = append(effect, color == MarkerColor::None ? kKindMarker : kKindColorMarker);
    item.color = color;
    item.points = {toView(projected)};
}

void AnchorList::addMarker(const EffectHandle& effect, const Point4& projected) {
    if (!inFrontOfCamera(projected))
        return;
    append(effect, kKindDot).points = {toView(projected)};
}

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
