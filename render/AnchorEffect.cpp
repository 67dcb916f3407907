/*
 * Puts an effect's position values on screen as anchor points and turns pointer events on those
 * points back into value changes. Drawing enters at drawAnchor, which checks that anchors may be
 * shown, runs drawAnchors and then restores the view position and time that were moved meanwhile.
 * Points come from the number items of the effect's first item group and go, with a transform, to
 * the render's anchor list. Events enter at anchorEvent; a drag uses the transform and last point
 * in its record to add differences to those same items.
 */
#include "render/AnchorEffect.h"

#include "core/Provider.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/MovementBase.h"
#include "media/RenderBuffer.h"
#include "render/AnchorList.h"
#include "render/ControlSources.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>

namespace Effect {

using Anchor::AnchorEventRecord;
using Anchor::Point4;

namespace {

constexpr int32_t kStepsPerSection = 32;
constexpr int32_t kStepsWithoutSections = 64;
constexpr int32_t kDotEvery = 4;

// Reads render.object without a test, so the caller must have checked it first, as drawAnchor
// does. Without a scene or a layer record the layer counts as unlocked.
bool layerLocked(const Render::RenderObject& render) {
    if (!render.scene)
        return false;
    const auto& layer = render.scene->getLayer(render.object->layer).layer;
    return layer && layer->lock;
}

} // namespace

AnchorEffectBase::AnchorEffectBase(const char16_t* name, uint16_t typeWord, uint8_t usage,
                                   const char16_t* category)
    : EffectBase(name, typeWord, usage, category) {
}

void AnchorEffectBase::drawAnchor(Render::RenderObject& render, int32_t width, int32_t height) {
    if (!render.anchors || !render.object || locked || layerLocked(render))
        return;
    // The anchor list takes the object's own handle to the effect, not a bare pointer, so the
    // handle is looked up by address. An effect that is not in the object's list draws nothing.
    const auto& effects = render.object->effects;
    const auto self = std::find_if(effects.begin(), effects.end(),
                                   [this](const auto& effect) { return effect.get() == this; });
    if (self == effects.end())
        return;
    if (kind() == kKindFilter && !isFocus(render))
        return;
    // Sampling sections and the path moves the render to other times. The position and time are
    // kept here and put back below, so that what uses the render next still sees the frame it was
    // set to.
    const float x = render.view.x, y = render.view.y, z = render.view.z;
    const double time = render.time;
    drawAnchors(render, *self, width, height);
    render.view.x = x;
    render.view.y = y;
    render.view.z = z;
    moveTime(render, time);
}

// Returns whether the kind of event is handled, not whether anything changed: a double click off a
// section point still gives true.
bool AnchorEffectBase::anchorEvent(AnchorEventRecord& record) {
    switch (record.kind) {
    case AnchorEventRecord::kDrag:
        moveAnchor(record);
        return true;
    case AnchorEventRecord::kPress:
        pressAnchor(record);
        return true;
    case AnchorEventRecord::kDoubleClick:
        // The cursor moves only for a point flagged as a section whose id is also a section id,
        // and only with an object to take the frames from.
        if ((record.flags & Anchor::kFlagSection) && Anchor::isSectionId(record.id) && record.object) {
            if (auto* cursor = System::findService<Anchor::CursorControl>())
                cursor->moveCursorToFrame(Anchor::sectionFrame(record.object->frames(), record.id));
        }
        return true;
    default:
        return false;
    }
}

// The base has no point of its own to place and raises an error, so a subclass whose drawing gets
// here needs its own version, as MoveXYAnchorEffect has.
void AnchorEffectBase::setCurrentAnchor(Render::RenderObject&, const EffectHandle&, int32_t, uint32_t) {
    throwNotImplemented("Effect::AnchorEffectBase::setCurrentAnchor");
}

void AnchorEffectBase::setSectionAnchor(Render::RenderObject&, const EffectHandle&, int32_t, uint32_t) {
    throwNotImplemented("Effect::AnchorEffectBase::setSectionAnchor");
}

void AnchorEffectBase::pressAnchor(const AnchorEventRecord& record) {
    // The clipping marker is tested first because it needs no object, while selecting a section
    // does.
    if (record.id == Anchor::kClippingMarkerId) {
        if (auto* clipping = System::findService<Anchor::ClippingObjectView>())
            clipping->setVisibleClippingObjectView();
        return;
    }
    if (!Anchor::isSectionId(record.id) || !record.object)
        return;
    if (auto* setting = System::findService<Anchor::SettingSectionView>())
        setting->selectSectionAtFrame(Anchor::sectionFrame(record.object->frames(), record.id));
}

void AnchorEffectBase::drawTrajectory(Render::RenderObject& render, const EffectHandle& self) {
    const auto& items = anchorItems();
    if (items.empty() || !anyItemMoves())
        return;
    // One item whose movement cannot be drawn as a path suppresses the whole trajectory, since
    // each position combines all items.
    if (!std::all_of(items.begin(), items.end(),
                     [](const EffectItemNumber* item) { return item->movement->canDrawPath(*item); }))
        return;
    const Effect::ObjectFrames frames = render.objectFrames;
    const bool whole = std::all_of(items.begin(), items.end(), [](const EffectItemNumber* item) {
        return (item->flags & kFlagIgnoreSections) != 0;
    });
    // Two sections give 64 steps and so 65 samples, both ends included. If every item ignores
    // sections, the count stays at 64 however many sections there are.
    const int32_t steps = whole ? kStepsWithoutSections : kStepsPerSection * frames.sectionCount();
    const double step = double(frames.end - frames.start) / steps;
    const auto boundaries = static_cast<int32_t>(frames.sectionPoints.size());
    // Section points are stored relative to the object's start. Past the last one the result is
    // end + 1, a frame no sample reaches.
    const auto boundaryFrame = [&](int32_t k) {
        return k < boundaries ? frames.start + frames.sectionPoints[k] : frames.end + 1;
    };
    const bool dots = render.anchors->paneState().showMovePoints;
    int32_t added = 0;
    double nextBoundary = boundaryFrame(0);
    std::vector<Point4> path;
    for (int32_t i = 0; i <= steps; ++i) {
        path.push_back(getAnchorPosition(render, frames.start + i * step));
        // Every fourth sample gets a dot, the first included: 64 steps make 17 dots. Boundary
        // points added below get none.
        if (dots && i % kDotEvery == 0)
            render.anchors->addMarker(self, path.back());
        const double next = frames.start + (i + 1) * step;
        // Samples seldom fall on a section boundary, so its exact position is inserted to keep the
        // corner in the path. With start 100, end 163, a section point at 30 and 64 steps, the
        // step is about 0.98: after the sample at 129.53 comes frame 130, then the sample at
        // 130.52.
        if (i < steps && next >= nextBoundary && added < boundaries) {
            path.push_back(getAnchorPosition(render, nextBoundary));
            nextBoundary = boundaryFrame(++added);
        }
    }
    render.anchors->addShape(self, path);
}

void AnchorEffectBase::drawAnchorPoint(Render::RenderObject& render, const EffectHandle& self, int32_t id,
                                       uint32_t flags, const Point4& point, const Matrix& transform) {
    const int32_t kind = this->kind() == kKindFilter ? Anchor::kKindPointMedium : Anchor::kKindPointLarge;
    render.anchors->addProjectedPoint(render.object, self, id, flags, point, transform, kind);
}

void AnchorEffectBase::drawAnchorLine(Render::RenderObject& render, const EffectHandle& self,
                                      const Point4& point, const Matrix& transform) {
    const auto color = kind() == kKindFilter ? Anchor::MarkerColor::Anchor : Anchor::MarkerColor::None;
    // The marker takes a point that is already transformed, whereas addProjectedPoint above is
    // given the point and the matrix separately.
    render.anchors->addColorMarker(self, transform.transform(point), color);
}

const std::vector<EffectItemNumber*>& AnchorEffectBase::anchorItems() const {
    // Static, so that the reference returned for an effect without a number group stays valid
    // after the call.
    static const std::vector<EffectItemNumber*> none;
    for (EffectItem* item : items()) {
        if (item->typeCode() == kItemNumberGroup)
            return static_cast<EffectItemNumberGroup*>(item)->members;
    }
    return none;
}

bool AnchorEffectBase::anyItemMoves() const {
    const auto& items = anchorItems();
    // More than one stored value is what counts as movement, even if the values are equal.
    return std::any_of(items.begin(), items.end(),
                       [](const EffectItemNumber* item) { return item->values.size() > 1; });
}

// Gives one value index per item, in item order, or nothing when the section should have no point.
std::optional<std::vector<int32_t>> AnchorEffectBase::sectionIndexes(const Render::RenderObject& render,
                                                                     int32_t section) const {
    const auto& items = anchorItems();
    const auto boundaries = static_cast<int32_t>(render.objectFrames.sectionPoints.size());
    size_t largest = 0;
    for (const EffectItemNumber* item : items)
        largest = std::max(largest, item->values.size());
    // An inner section has a value of its own only when the values cover the start, each boundary
    // and the end. With two boundaries that is four values: if the longest item has two, sections
    // 1 and 2 get no point, while 0 and 3 go on to the lookup.
    if (section > 0 && section <= boundaries && largest > 1 && largest != size_t(boundaries) + 2)
        return std::nullopt;
    std::vector<int32_t> indexes;
    bool used = false;
    for (const EffectItemNumber* item : items) {
        const std::optional<int32_t> index =
            Anchor::sectionValueIndex(section, item->values.size(), boundaries);
        if (!index)
            return std::nullopt;
        used |= item->movement->isValueUsed(*item, *index);
        indexes.push_back(*index);
    }
    // One item that uses its value is enough for a point; with no items at all the result is
    // nothing too.
    if (!used)
        return std::nullopt;
    return indexes;
}

// The deltas match the items by position, and items beyond them stay as they are. The record must
// carry an object.
void AnchorEffectBase::addToItems(const AnchorEventRecord& record, const std::vector<double>& deltas) {
    const auto& items = anchorItems();
    assert(deltas.size() <= items.size());
    const int32_t sections = sectionCountOf(*record.object);
    for (size_t i = 0; i < deltas.size(); ++i)
        items[i]->setCurrentValue(record.id, sections, deltas[i]);
}

bool AnchorEffectBase::isFocus(const Render::RenderObject& render) {
    return render.anchors && render.object && render.anchors->paneState().focusObject == render.object;
}

// Time, frame and section must change together, as values are evaluated from the render. Time
// 12.75 gives frame 12, while the section position also receives the fraction.
void AnchorEffectBase::moveTime(Render::RenderObject& render, double time) {
    render.time = time;
    render.frame = static_cast<int32_t>(time);
    Effect::getSectionPosition(render.section, render.objectFrames, render.frame, time);
}

// The 1 by 1 fallback gives the projection a non-zero size when there is neither a frame nor a
// scene.
std::array<float, 2> AnchorEffectBase::frameSize(const Render::RenderObject& render) {
    if (render.view.frame)
        return {float(render.view.frame->width), float(render.view.frame->height)};
    if (render.scene)
        return {float(render.scene->width), float(render.scene->height)};
    return {1.0f, 1.0f};
}

int32_t AnchorEffectBase::sectionCountOf(const Edit::Object& object) {
    return object.frames().sectionCount();
}

Matrix AnchorEffectBase::objectTransform(const Render::RenderObject& render, const OutputView& view,
                                         const Controls& controls) {
    const auto [width, height] = frameSize(render);
    return Render::getViewMatrix(view, controls.view()) *
           Render::getViewProjection(view, controls.view(), width, height);
}

// Two-item anchors.

Matrix MoveXYAnchorEffect::itemTransform(Render::RenderObject& render) {
    OutputView view = render.getOutputView();
    // The centre is cleared in this local copy before the controls are built from it, so both
    // matrices leave it out and the render keeps its own.
    view.centerX = view.centerY = view.centerZ = 0.0f;
    return objectTransform(render, view, Controls(view));
}

void MoveXYAnchorEffect::drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t,
                                     int32_t) {
    // The current point comes first, while the render is still at its original time; the section
    // points and the path below move it and leave it moved for drawAnchor to restore.
    setCurrentAnchor(render, self, kAllSections, 0);
    if (!isFocus(render) || !anyItemMoves())
        return;
    // The bound is inclusive because sections here number points, not spans: one span has a point
    // at its start and one at its end.
    const int32_t last = render.objectFrames.sectionCount();
    for (int32_t section = 0; section <= last; ++section)
        setSectionAnchor(render, self, section, Anchor::kFlagSection);
    drawTrajectory(render, self);
}

void MoveXYAnchorEffect::setCurrentAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t id,
                                          uint32_t flags) {
    const auto& items = anchorItems();
    assert(items.size() >= 2);
    const Point4 point{float(items[0]->getValue(render)), float(items[1]->getValue(render)), 0.0f, 1.0f};
    const Matrix transform = itemTransform(render);
    const bool moving = anyItemMoves();
    // A moving anchor is edited at its section points, so its current point is added hidden and,
    // on the focused object, a colour marker shows the place instead.
    if (!isFocus(render) || moving)
        flags |= Anchor::kFlagHidden;
    if (kind() != kKindFilter)
        flags |= Anchor::kFlagCurrent;
    drawAnchorPoint(render, self, id, flags, point, transform);
    if (isFocus(render) && moving)
        drawAnchorLine(render, self, point, transform);
}

void MoveXYAnchorEffect::setSectionAnchor(Render::RenderObject& render, const EffectHandle& self,
                                          int32_t section, uint32_t flags) {
    const std::optional<std::vector<int32_t>> indexes = sectionIndexes(render, section);
    if (!indexes)
        return;
    const auto& items = anchorItems();
    const Point4 point{float(items[0]->valueAt((*indexes)[0])), float(items[1]->valueAt((*indexes)[1])), 0.0f,
                       1.0f};
    // The point uses the stored values, not interpolated ones, but its transform is built from the
    // render, which therefore goes to the section's frame first.
    moveTime(render, Anchor::sectionFrame(render.objectFrames, section));
    drawAnchorPoint(render, self, section, flags, point, itemTransform(render));
}

Point4 MoveXYAnchorEffect::getAnchorPosition(Render::RenderObject& render, double time) {
    moveTime(render, time);
    const auto& items = anchorItems();
    return itemTransform(render).transform(
        {float(items[0]->getValue(render)), float(items[1]->getValue(render)), 0.0f, 1.0f});
}

// Each event adds only the movement since the previous one. If the local x goes from 10 to 13 and
// then 17, the items receive 3 and then 4. When the screen position has no local point, lastPoint
// stays, so the next event that has one covers the whole distance.
void MoveXYAnchorEffect::moveAnchor(AnchorEventRecord& record) {
    const std::optional<Point4> local = Anchor::screenToLocal(record, record.transform, record.startPoint,
                                                              record.offset[0], record.offset[1]);
    if (!local)
        return;
    const double dx = (*local)[0] - record.lastPoint[0];
    const double dy = (*local)[1] - record.lastPoint[1];
    record.lastPoint = {(*local)[0], (*local)[1], record.lastPoint[2]};
    addToItems(record, {dx, dy});
}

void MoveXYZAnchorEffect::moveAnchor(AnchorEventRecord& record) {
    const std::optional<Point4> local = Anchor::screenToLocal(record, record.transform, record.startPoint,
                                                              record.offset[0], record.offset[1]);
    if (!local)
        return;
    // The differences are taken before lastPoint is overwritten; the other order would make them
    // all zero.
    const std::vector<double> deltas = {(*local)[0] - record.lastPoint[0], (*local)[1] - record.lastPoint[1],
                                        (*local)[2] - record.lastPoint[2]};
    record.lastPoint = {(*local)[0], (*local)[1], (*local)[2]};
    addToItems(record, deltas);
}

} // namespace Effect
