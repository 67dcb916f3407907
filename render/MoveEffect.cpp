/*
 * Builds the on-screen anchors for objects placed by X, Y and Z, and turns drags on them back into
 * item values. One pass, drawAnchors, sets the 3D flag and then adds the centre anchor, the
 * handles of the edited section, an anchor for each section point and the path. These steps share
 * placementOf, which derives the matrices from an output view, and sectionView, which gives the
 * view at a section point. A drag comes back through moveAnchor, which works in position space: a
 * move adds differences to the items, while a scale drag sets the size and position outright.
 */
#include "render/MoveEffect.h"

#include "effect/EffectItemNumber.h"
#include "effect/MovementBase.h"
#include "effect/MovementLookup.h"
#include "render/AnchorList.h"
#include "render/ControlSources.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Effect {

using Anchor::AnchorEventRecord;
using Anchor::Point3;
using Anchor::Point4;

namespace {

// A length in X, Y, Z units, not in screen pixels.
constexpr float kAxisLength = 40.0f;
// Shortest handle distance that dragScaleHandle reckons with, in position units; it keeps the
// scale ratio above zero and its divisor away from zero.
constexpr float kScaleFloor = 16.0f;
constexpr float kSnapPixels = 8.0f;
// The clipping button's pictures while clipping objects are shown and while they are not.
constexpr int32_t kClippingShownImage = 3;
constexpr int32_t kClippingHiddenImage = 4;

// Returns the first match or null. The type code is tested before the name because the static_cast
// is only valid for number items.
EffectItemNumber* findNumberItem(const EffectBase& effect, std::u16string_view name) {
    for (EffectItem* item : effect.items()) {
        if (item->typeCode() == kItemNumber && item->name() == name)
            return static_cast<EffectItemNumber*>(item);
    }
    return nullptr;
}

Point3 xyz(const Point4& point) {
    return {point[0], point[1], point[2]};
}

// The picture's corners around its middle: top-left, top-right, bottom-left, bottom-right.
std::array<Point3, 4> pictureCorners(int32_t width, int32_t height) {
    // Y grows downwards: 200 x 100 gives a top-left corner of (-100, -50) and a bottom-right one
    // of (100, 50).
    const float w = width * 0.5f, h = height * 0.5f;
    return {{{-w, -h, 0.0f}, {w, -h, 0.0f}, {-w, h, 0.0f}, {w, h, 0.0f}}};
}

} // namespace

OutputView MoveEffect::getOutputView(Render::RenderObject& render) {
    // Works on a copy, so render.view keeps the base placement that sectionView and addHandles
    // reckon from.
    OutputView view = render.view;
    const auto& items = anchorItems();
    assert(items.size() == 3);
    view.x += static_cast<float>(items[0]->getValue(render));
    view.y += static_cast<float>(items[1]->getValue(render));
    view.z += static_cast<float>(items[2]->getValue(render));
    return view;
}

EffectItemNumber* MoveEffect::ownScaleItem() const {
    return findNumberItem(*this, u"拡大率");
}

// Can return null when the effect has no scale item of its own, so callers must test the result.
EffectItemNumber* MoveEffect::findSizeItem(const Edit::Object& object) const {
    if (kind() == kKindOutput && !object.effects.empty() && object.effects.front()->kind() == kKindInput) {
        EffectItemNumber* size = findNumberItem(*object.effects.front(), u"サイズ");
        if (size && size->movement == &MovementLookup::current().defaultMovement())
            return size;
    }
    return ownScaleItem();
}

// Reads anchor3D_, so within a pass it gives the right answer only after drawAnchors has set the
// flag.
bool MoveEffect::canScaleByHandle(const Render::RenderObject& render) const {
    if (anchor3D_)
        return false;
    std::vector<const EffectItemNumber*> items(anchorItems().begin(), anchorItems().end());
    if (const EffectItemNumber* size = findSizeItem(*render.object))
        items.push_back(size);
    // A size handle changes the position items as well as the size, so each item involved must
    // have a movement that accepts anchors between section points; otherwise only the object's
    // first and last frames allow scaling.
    const bool between = std::all_of(items.begin(), items.end(), [](const EffectItemNumber* item) {
        return item->movement->options().anchorBetween;
    });
    return between || render.frame == render.objectFrames.start || render.frame == render.objectFrames.end;
}

// The view is taken by value: clearing the centre for 3D drawing stays inside the returned
// placement, and the controls and matrices are all made from the cleared copy.
MoveEffect::Placement MoveEffect::placementOf(const Render::RenderObject& render, OutputView view) const {
    if (render.drawnIn3D)
        view.centerX = view.centerY = view.centerZ = 0.0f;
    Placement placement{view, Controls(view), {}, {}, {}, {}};
    const Render::ViewControls controls = placement.controls.view();
    const auto [width, height] = frameSize(render);
    placement.object = Render::getObjectMatrix(view);
    placement.world = Render::getViewMatrix(view, controls);
    placement.box = placement.world * Render::getViewProjection(view, controls, width, height);
    placement.position = Render::getPositionSpaceMatrix(view, controls, width, height);
    return placement;
}

// Walks from the innermost group outwards and fails at the first one that scales, rotates or
// shifts in depth at this frame. Shifts in X and Y are not tested, and an item that the group
// lacks counts as unchanged.
bool MoveEffect::groupsMoveInPlane(const Render::RenderObject& render) const {
    std::shared_ptr<Edit::Object> group = render.view.group;
    while (group && !group->effects.empty()) {
        // The group has its own frame range and sections, so its items are evaluated with those at
        // the current time, not with the drawn object's.
        Edit::ObjectFrame frame = render;
        frame.object = group;
        frame.objectFrames = group->frames();
        Effect::getSectionPosition(frame.section, frame.objectFrames, render.frame, render.time);
        const EffectBase& control = *group->effects.front();
        const auto valueIs = [&](std::u16string_view name, double expected) {
            const EffectItemNumber* item = findNumberItem(control, name);
            return !item || item->getValue(frame) == expected;
        };
        if (!valueIs(u"拡大率", 100.0) || !valueIs(u"Z", 0.0) || !valueIs(u"X軸回転", 0.0) ||
            !valueIs(u"Y軸回転", 0.0) || !valueIs(u"Z軸回転", 0.0))
            return false;
        // The enclosing layer must be strictly smaller than the group's own, so the layer falls at
        // each step and the loop cannot run forever.
        const auto* source = dynamic_cast<const Render::GroupSource*>(&control);
        // An enclosing group lies on a layer above, which also ends the walk.
        if (!source || source->enclosingGroupLayer() < 0 || source->enclosingGroupLayer() >= group->layer ||
            !render.scene)
            return true;
        group = render.scene->getLayer(source->enclosingGroupLayer()).findObject(render.frame);
    }
    return true;
}

void MoveEffect::drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t width,
                             int32_t height) {
    const Anchor::PaneState& pane = render.anchors->paneState();
    // Set before any anchor is added, because canScaleByHandle reads it further down this pass and
    // getAnchorPosition reads it for positions on the path.
    anchor3D_ = render.drawnIn3D || pane.centerAnchor3D || render.fixedSizeFocus;
    uint32_t current = Anchor::kFlagCurrent;
    uint32_t sections = Anchor::kFlagSection;
    // snapPosition converts between scene and screen with one fixed factor per axis, which holds
    // only without a camera and with groups that leave scale, depth and rotation alone.
    if (!Controls(render.view).camera && (!render.view.group || groupsMoveInPlane(render))) {
        current |= Anchor::kFlagSnap | Anchor::kFlagSnapMoving;
        sections |= Anchor::kFlagSnap;
    }
    // A button over the frame, so that a click on it switches the clipping objects' view.
    if (render.object->clipping && render.firstClipping)
        render.anchors->addImageButton(render.object, self, Anchor::kClippingMarkerId,
                                       pane.visibleClippingObject ? kClippingShownImage
                                                                  : kClippingHiddenImage);
    // Comes before the section anchors, since it needs the view at the current time and
    // sectionView passes render to moveTime.
    addCenterAnchor(render, self, current, width, height);
    if (!isFocus(render) || pane.settingObject != render.object)
        return;
    addHandles(render, self, pane.settingSection, current, width, height);
    if (!anyItemMoves())
        return;
    // There is one more section point than there are sections, hence the inclusive bound: three
    // sections give points 0 to 3.
    const int32_t last = render.objectFrames.sectionCount();
    for (int32_t section = 0; section <= last; ++section)
        addSectionAnchor(render, self, section, sections, width, height);
    drawTrajectory(render, self);
}

void MoveEffect::addCenterAnchor(Render::RenderObject& render, const EffectHandle& self, uint32_t flags,
                                 int32_t width, int32_t height) {
    const Placement placement = placementOf(render, getOutputView(render));
    const OutputView& view = placement.view;
    const Point4 position{view.x, view.y, view.z, 1.0f};
    // Once an item moves, the section anchors stand for the positions, so the centre anchor is
    // added but kept hidden.
    if (!isFocus(render) || anyItemMoves())
        flags |= Anchor::kFlagHidden;
    Anchor::AnchorList& list = *render.anchors;
    if (render.drawnIn3D || render.fixedSizeFocus) {
        list.addProjectedPoint(render.object, self, kAllSections, flags, position, placement.position,
                               Anchor::kKindPointLarge);
    } else {
        list.addCenterGroup(render.object, self, kAllSections, flags, pictureCorners(width, height),
                            placement.box, position, placement.position);
    }
    if (!isFocus(render))
        return;
    list.addColorMarker(self, Anchor::project({view.centerX, view.centerY, view.centerZ}, placement.box),
                        Anchor::MarkerColor::None);
    const Controls& controls = placement.controls;
    if (controls.group) {
        list.addColorMarker(self,
                            Anchor::project({0, 0, 0}, *controls.groupWorld * *controls.groupViewProjection),
                            Anchor::MarkerColor::CenterGroup);
    }
    if (controls.camera) {
        // The camera takes its focus in world space, so a grouped position goes through the
        // group's matrix first.
        const Point4 focus = controls.groupWorld ? controls.groupWorld->transform(position) : position;
        controls.camera->setFocusPoint(view, {focus[0], focus[1], focus[2]});
    }
}

std::optional<OutputView> MoveEffect::sectionView(Render::RenderObject& render, int32_t section) {
    const std::optional<std::vector<int32_t>> indexes = sectionIndexes(render, section);
    if (!indexes)
        return std::nullopt;
    const auto& items = anchorItems();
    // The time must move before getOutputView, so that the rest of the view belongs to the section
    // point; X, Y and Z are then replaced by the values stored at its indexes.
    moveTime(render, Anchor::sectionFrame(render.objectFrames, section));
    OutputView view = getOutputView(render);
    view.x = render.view.x + static_cast<float>(items[0]->valueAt((*indexes)[0]));
    view.y = render.view.y + static_cast<float>(items[1]->valueAt((*indexes)[1]));
    view.z = render.view.z + static_cast<float>(items[2]->valueAt((*indexes)[2]));
    return view;
}

void MoveEffect::addHandles(Render::RenderObject& render, const EffectHandle& self, int32_t section,
                            uint32_t flags, int32_t width, int32_t height) {
    if (!sectionIndexes(render, section))
        return;
    std::optional<OutputView> view = getOutputView(render);
    if (anyItemMoves())
        view = sectionView(render, section);
    if (!view)
        return;
    const Placement placement = placementOf(render, *view);
    const Effect::ObjectFrames& frames = render.objectFrames;
    // The id names the section point that a drag will edit. With three sections, the end frame
    // gives 3 and the first frame of section 1 gives 1; a time between points keeps kAllSections.
    int32_t id = kAllSections;
    if (render.frame == frames.end)
        id = frames.sectionCount();
    else if (render.time == frames.start + frames.sectionBegin(render.section.index))
        id = render.section.index;
    const Point3 position{view->x, view->y, view->z};
    Anchor::AnchorList& list = *render.anchors;
    if (placement.controls.camera) {
        for (const uint32_t axis : {Anchor::kFlagAxisX, Anchor::kFlagAxisY, Anchor::kFlagAxisZ}) {
            Point3 end = position;
            // Only one coordinate differs from the anchor's position, so each line runs along a
            // single axis, towards its negative side.
            end[axis == Anchor::kFlagAxisX ? 0 : axis == Anchor::kFlagAxisY ? 1 : 2] -= kAxisLength;
            list.addLine(render.object, self, id, flags | Anchor::kFlagAxis | axis, placement.position,
                         position, end);
        }
    }
    EffectItemNumber* size = findSizeItem(*render.object);
    if (!size || !canScaleByHandle(render) || !size->isSectionEditable(render))
        return;
    const auto& items = anchorItems();
    Anchor::AnchorList::ScaleBox box;
    for (size_t i = 0; i < 4; ++i)
        box.corners[i] = xyz(Anchor::project(pictureCorners(width, height)[i], placement.object));
    box.position = position;
    // The part of the position that does not come from the items. dragScaleHandle subtracts it
    // again, so that only the items' own share is written back.
    box.base = {view->x - float(items[0]->getValue(render)), view->y - float(items[1]->getValue(render)),
                view->z - float(items[2]->getValue(render))};
    box.sizeValue = static_cast<float>(size->getValue(render));
    // Marks handles whose size belongs to the object's input effect instead of this one.
    const uint32_t input = size == ownScaleItem() ? 0u : uint32_t(Anchor::kFlagInputSize);
    list.addScaleCorners(render.object, self, id, flags | input, box, placement.position);
}

void MoveEffect::addSectionAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t section,
                                  uint32_t flags, int32_t width, int32_t height) {
    const std::optional<OutputView> view = sectionView(render, section);
    if (!view)
        return;
    const Placement placement = placementOf(render, *view);
    const Point4 position{view->x, view->y, view->z, 1.0f};
    // The picture's box is offered only where scaling is possible; elsewhere the section point is
    // a plain dot.
    if (canScaleByHandle(render)) {
        render.anchors->addCenterGroup(render.object, self, section, flags, pictureCorners(width, height),
                                       placement.box, position, placement.position);
    } else {
        render.anchors->addProjectedPoint(render.object, self, section, flags, position, placement.position,
                                          Anchor::kKindPointLarge);
    }
}

Point4 MoveEffect::getAnchorPosition(Render::RenderObject& render, double time) {
    moveTime(render, time);
    OutputView view = getOutputView(render);
    // With 3D anchors the path must run through the position itself, so the centre offset is left
    // out, as placementOf does for 3D drawing.
    if (anchor3D_)
        view.centerX = view.centerY = view.centerZ = 0.0f;
    return objectTransform(render, view, Controls(view)).transform({0.0f, 0.0f, 0.0f, 1.0f});
}

// Applies one drag event. If the screen point has no counterpart in position space, neither the
// items nor the record change.
void MoveEffect::moveAnchor(AnchorEventRecord& record) {
    std::optional<Point4> local = Anchor::screenToLocal(record, record.transform, record.startPoint,
                                                        record.offset[0], record.offset[1]);
    if (!local)
        return;
    // Scaling is reckoned from the start of the drag, not from the last event, so it bypasses
    // snapping and the differences below.
    if (record.flags & Anchor::kFlagScale) {
        dragScaleHandle(record, *local);
        record.lastPoint = xyz(*local);
        return;
    }
    const bool snap = record.list && record.list->paneState().moveSnap;
    if (!(record.flags & Anchor::kFlagAxis) && snap && (record.flags & Anchor::kFlagSnap))
        snapPosition(record, *local);
    std::vector<double> deltas = {(*local)[0] - record.lastPoint[0], (*local)[1] - record.lastPoint[1],
                                  (*local)[2] - record.lastPoint[2]};
    // Stores the snapped point, so the next difference starts from where the object really is:
    // from x 100, a pointer at 107 snapped to 110 adds 10, and a following unsnapped 112 adds 2.
    record.lastPoint = xyz(*local);
    if (record.flags & Anchor::kFlagAxis) {
        const uint32_t axes[3] = {Anchor::kFlagAxisX, Anchor::kFlagAxisY, Anchor::kFlagAxisZ};
        // An axis drag keeps one component, scaled by axisFactor, and zeroes the others, so the
        // remaining items stay as they are.
        for (size_t i = 0; i < 3; ++i)
            deltas[i] = (record.flags & axes[i]) ? record.axisFactor * deltas[i] : 0.0;
    }
    addToItems(record, deltas);
}

// Shifts local so that a dragged point lines up with another object's. X and Y are matched
// separately and may snap to different objects.
void MoveEffect::snapPosition(const AnchorEventRecord& record, Point4& local) const {
    if (!record.list)
        return;
    const Anchor::AnchorItem* anchor = record.list->find(record);
    if (!anchor)
        return;
    const Anchor::PaneState& pane = record.list->paneState();
    std::vector<Anchor::Point2> candidates;
    if (record.flags & Anchor::kFlagSnapMoving) {
        for (const auto& entry : pane.objectPositions)
            if (entry.moving)
                candidates.push_back(entry.point);
    } else {
        candidates = anchor->snapPoints.empty() ? anchor->points : anchor->snapPoints;
    }
    // Screen points run from -1 to 1, so a pixel is 2 / width: in a pane 800 wide, 8 pixels are
    // 0.02.
    const float tx = kSnapPixels / (std::max(1, pane.frame.width()) * 0.5f);
    const float ty = kSnapPixels / (std::max(1, pane.frame.height()) * 0.5f);
    const float hx = pane.sceneWidth * 0.5f;
    // Negative because screen Y points up while scene Y points down.
    const float hy = -pane.sceneHeight * 0.5f;
    if (hx == 0.0f || hy == 0.0f)
        return;
    std::optional<float> snapX, snapY;
    for (const Anchor::Point2& candidate : candidates) {
        for (const auto& target : pane.objectPositions) {
            if (target.object == record.object || target.moving)
                continue;
            // The gap left after the drag's travel. With a scene 1920 wide, hx is 960: a candidate
            // at 0.25 dragged by 235.2 reaches 0.495, and a target at 0.5 leaves 0.005, which adds
            // 4.8 to local X.
            const float ex = target.point[0] - (candidate[0] + (local[0] - record.startPoint[0]) / hx);
            const float ey = target.point[1] - (candidate[1] + (local[1] - record.startPoint[1]) / hy);
            if (std::abs(ex) < tx)
                snapX = ex;
            if (std::abs(ey) < ty)
                snapY = ey;
        }
    }
    local[0] += hx * snapX.value_or(0.0f);
    local[1] += hy * snapY.value_or(0.0f);
}

// Scales about scaleOrigin, which stays in place, and writes both the size and the position that
// this requires.
void MoveEffect::dragScaleHandle(const AnchorEventRecord& record, const Point4& local) {
    const Point3& origin = record.scaleOrigin;
    const Point3 v = {record.startPoint[0] - origin[0], record.startPoint[1] - origin[1],
                      record.startPoint[2] - origin[2]};
    const float ux = local[0] - origin[0], uy = local[1] - origin[1];
    const float startLength = std::max(std::hypot(v[0], v[1]), kScaleFloor);
    const float dot = ux * v[0] + uy * v[1];
    // Dragging to the far side of the origin gives the smallest ratio instead of a mirrored
    // picture: with a start length of 160 that is 16 / 160 = 0.1.
    const float ratio =
        dot > 0.0f ? std::max(std::hypot(ux, uy), kScaleFloor) / startLength : kScaleFloor / startLength;
    const int32_t sections = sectionCountOf(*record.object);
    // scaleStart is a fraction and the item holds percent: 0.5 at a ratio of 2 becomes 100.
    if (EffectItemNumber* size = findSizeItem(*record.object))
        size->setSectionValue(record.id, sections, double(ratio) * record.scaleStart * 100.0);
    const auto& items = anchorItems();
    for (size_t k = 0; k < 3 && k < items.size(); ++k) {
        // The middle lies halfway along the scaled diagonal, plus the offset scaled alike. With
        // origin -100, v 200, ratio 2 and no offset, p is -100 + 200 = 100.
        const float p = origin[k] + 0.5f * ratio * v[k] + ratio * record.scaleOffset[k];
        items[k]->setSectionValue(record.id, sections, p - record.scaleBase[k]);
    }
}

} // namespace Effect
