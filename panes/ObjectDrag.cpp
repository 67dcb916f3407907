/*
 * Carries a drag in the object area from press to release: moving the selection, dragging an edge
 * or section point, panning, or setting the cursor frame. beginDrag fixes the mode and grab
 * position and, for edits, opens an undo record and takes a snapshot of the selection; dragTo and
 * dragKey apply deltas, and endDrag closes the step. Edits change the objects at once and add only
 * the accepted delta to currentFrame_ and currentLayer_, so the next delta starts from what was
 * really applied. The snapshot stays as taken, so offsets against it count from the grab.
 */
#include "panes/ObjectDrag.h"

#include "controls/ToolTips.h"
#include "controls/WindowMouseService.h"
#include "core/EventService.h"
#include "core/Text.h"
#include "panes/EditComponent.h"
#include "platform/ui/Message.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Component {

namespace Key = Platform::Ui::Key;
using Edit::LayerObjectManager::saturate;

namespace {

// Held in 64 bits so that sums and differences with frames near the limit do not overflow.
constexpr int64_t kLastFrame = std::numeric_limits<int32_t>::max();

// The first unselected object of a layer that meets [start, end].
const Edit::Object* obstacle(const Edit::LayerSlot& slot, int64_t start, int64_t end) {
    for (const Edit::ObjectHandle& object : slot.objects) {
        // Both ends are inclusive, so spans that share a single frame meet. Selected objects are
        // skipped because they move along and must not block one another.
        if (!object->selected && object->start <= end && object->end >= start)
            return object.get();
    }
    return nullptr;
}

// The offset at which the snapshot's spans meet nothing, stepping from `from` toward `limit` past each
// object met: down so that a span ends before it, up so that a span starts after it.
std::optional<int64_t> searchFree(const Edit::Scene& scene, const DragSnapshot& snapshot, int32_t layerOffset,
                                  int64_t from, int64_t limit, bool upward) {
    // Every jump passes the object just met, so g moves strictly one way and the loop ends. After
    // a jump all layers are tested again, because the new offset may meet something on a layer
    // that was free before.
    int64_t g = from;
    for (;;) {
        std::optional<int64_t> next;
        for (const auto& [layer, span] : snapshot.layers) {
            const Edit::Object* met =
                obstacle(scene.getLayer(layer + layerOffset), span.start + g, span.end + g);
            if (!met)
                continue;
            // For a span 100 to 149 that meets an object 140 to 199, up gives 200 - 100 = 100 and
            // down gives 140 - 1 - 149 = -10. The upward result is also kept high enough that the
            // earliest start does not fall below frame 0.
            next = upward ? std::max(int64_t(met->end) + 1 - span.start, -snapshot.lowestStart)
                          : int64_t(met->start) - 1 - span.end;
            break;
        }
        if (!next)
            return g;
        // Only jumps are held against the limit; a starting offset that is already free is
        // returned without this test.
        if (upward ? *next > limit : *next < limit)
            return std::nullopt;
        g = *next;
    }
}

// Takes the pending member out of the selection when it is still in it; true when it was.
bool dropPendingMember(Edit::Scene& scene) {
    // The pending member is cleared even when nothing is dropped, so it cannot act on a later
    // click.
    Edit::Object* met = scene.selectionMet;
    scene.selectionMet = nullptr;
    if (!met || !met->selected)
        return false;
    auto found = std::find_if(scene.selection.begin(), scene.selection.end(),
                              [met](const Edit::ObjectHandle& object) { return object.get() == met; });
    if (found == scene.selection.end())
        return false;
    met->selected = false;
    scene.selection.erase(found);
    // These two fields summarise the whole selection, so they are rebuilt from the members that
    // remain.
    scene.selectionHasControl = false;
    scene.selectionLastLayer = 0;
    for (const Edit::ObjectHandle& object : scene.selection) {
        scene.selectionHasControl = scene.selectionHasControl || object->isControl;
        scene.selectionLastLayer = std::max(scene.selectionLastLayer, object->layer);
    }
    return true;
}

// "[-]mm:ss.cc" of a length of time, each part truncated.
std::u16string relativeTime(double seconds) {
    const double magnitude = std::fabs(seconds);
    const auto whole = static_cast<long long>(magnitude);
    // A length of -75.5 seconds becomes "-01:15.50": the sign is written apart and the parts come
    // from the magnitude.
    const auto hundredths = static_cast<long long>(magnitude * 100) % 100;
    return System::String::format(u"%s%02lld:%02lld.%02lld", seconds < 0 ? u"-" : u"", whole / 60, whole % 60,
                                  hundredths);
}

} // namespace

// ---- snapshot and collision search ----

DragSnapshot DragSnapshot::take(const std::vector<Edit::ObjectHandle>& selection) {
    DragSnapshot snapshot;
    if (selection.empty())
        return snapshot;
    snapshot.lowestLayer = snapshot.highestLayer = selection.front()->layer;
    snapshot.lowestStart = selection.front()->start;
    snapshot.highestEnd = selection.front()->end;
    for (const Edit::ObjectHandle& object : selection) {
        snapshot.lowestLayer = std::min(snapshot.lowestLayer, object->layer);
        snapshot.highestLayer = std::max(snapshot.highestLayer, object->layer);
        snapshot.lowestStart = std::min<int64_t>(snapshot.lowestStart, object->start);
        snapshot.highestEnd = std::max<int64_t>(snapshot.highestEnd, object->end);
        // Each layer keeps one span from its earliest start to its latest end, gaps included.
        // Selected objects at 0 to 9 and 50 to 59 give 0 to 59, so an unselected object between
        // them counts as met.
        auto [span, made] = snapshot.layers.try_emplace(object->layer, Span{object->start, object->end});
        if (!made)
            span->second = {std::min<int64_t>(span->second.start, object->start),
                            std::max<int64_t>(span->second.end, object->end)};
    }
    return snapshot;
}

// Offsets here are totals from the snapshot, not steps from the current position. The result is
// the free offset nearest to the wanted one, or nothing when neither direction has one within its
// limit.
std::optional<int64_t> findFreeOffset(const Edit::Scene& scene, const DragSnapshot& snapshot,
                                      int32_t layerOffset, int64_t wanted, const MoveWindow& window) {
    const int64_t f = wanted;
    // Downward the search stops where the latest end reaches the first visible frame or the
    // earliest start reaches frame 0, whichever comes first. With a selection from 100 to 149 and
    // a view from frame 0, low is -100. If the wanted offset is already lower, it becomes the
    // limit itself.
    const int64_t low =
        f - std::max<int64_t>(std::min(snapshot.highestEnd - window.firstFrame, snapshot.lowestStart) + f, 0);
    // Upward it stops where the earliest start reaches the frame just past the visible ones: with
    // 500 visible frames from 0 and a start of 100, high is 400.
    const int64_t high =
        f - std::min<int64_t>(snapshot.lowestStart - window.visibleFrames - window.firstFrame + f, 0);
    const std::optional<int64_t> down = searchFree(scene, snapshot, layerOffset, f, low, false);
    const std::optional<int64_t> up = searchFree(scene, snapshot, layerOffset, f, high, true);
    if (!down || !up)
        return down ? down : up;
    // On a tie the upward offset wins. When the wanted offset is free, both searches return it
    // unchanged.
    return std::llabs(*down - f) < std::llabs(*up - f) ? down : up;
}

// ---- ObjectDrag ----

ObjectDrag::ObjectDrag(EditComponent& pane, EditLayerObjectControl& area) : pane_(pane), area_(area) {
}

Edit::Scene& ObjectDrag::scene() const {
    return pane_.scene();
}

// Decides which modes open an undo record, take a snapshot and accept arrow keys; a new editing
// mode has to be added here too.
bool ObjectDrag::editsObjects() const {
    return mode_ == ObjectDragMode::Move || mode_ == ObjectDragMode::StartEdge ||
           mode_ == ObjectDragMode::EndEdge || mode_ == ObjectDragMode::SectionPoint;
}

void ObjectDrag::beginDrag(ObjectDragMode mode, int32_t x, int32_t y) {
    mode_ = mode;
    side_ = PointSide::Plain;
    const Edit::Scene& s = scene();
    // Panning works from this saved scroll position for the whole drag.
    startTop_ = s.displayLayer;
    startFirst_ = s.displayFrame;
    const BarView view = area_.view();
    grabLayer_ = currentLayer_ = startTop_ + y / view.layerHeight;
    grabFrame_ = currentFrame_ = view.frameAt(x);
    if (!editsObjects())
        return;
    if (mode != ObjectDragMode::Move)
        showMoveTime();
    // The undo capture must come before the first step, as it has to hold the objects as they were
    // at the grab.
    beginRecord();
    snapshot_ = DragSnapshot::take(s.selection);
    const BarHit& hit = area_.hoverPart();
    const Edit::ObjectHandle& hovered = area_.hoverObject();
    // The side is settled once, at the grab: with Shift held, a pointer left of the point carries
    // the object's start along, otherwise its end. Later changes of the Shift key do not alter it.
    if (mode == ObjectDragMode::SectionPoint && area_.mouseService().isKeyHeld(Key::Shift) && hovered &&
        hit.part == BarPart::Section && hit.section >= 1 && hit.section <= hovered->sectionPointCount())
        side_ = x < view.xOf(hovered->point(hit.section)) ? PointSide::WithStart : PointSide::WithEnd;
    // Kept in selection order, because sendEdgeEvents pairs these old frames with the selected
    // objects by index.
    edgeFrames_.clear();
    for (const Edit::ObjectHandle& object : s.selection) {
        if (mode == ObjectDragMode::StartEdge)
            edgeFrames_.push_back(object->start);
        else if (mode == ObjectDragMode::EndEdge)
            edgeFrames_.push_back(object->end);
    }
}

// Recorded across the steps' scopes: none of them commits until the drag ends. Capturing only reads the
// model, which the UI thread may do outside a scope, so a mere click does not stop playback.
void ObjectDrag::beginRecord() {
    Undo::UndoService* undo = Undo::UndoService::instance();
    if (!undo)
        return;
    // Leftovers in the pending list are dropped first, so that the step holds only this drag.
    // finishDrag commits it.
    undo->recording = true;
    undo->pending.clear();
    for (const Edit::ObjectHandle& object : scene().selection)
        undo->add<Edit::ObjectUndoUpdate>(object);
}

void ObjectDrag::dragTo(int32_t x, int32_t y) {
    switch (mode_) {
    case ObjectDragMode::Move:
        // With nothing selected there is nothing to move, so only the cursor shape answers.
        if (scene().selection.empty()) {
            area_.mouseService().cursor.asked = Window::Cursor::No;
            return;
        }
        moveDrag(x, y);
        return;
    case ObjectDragMode::StartEdge:
    case ObjectDragMode::EndEdge:
    case ObjectDragMode::SectionPoint:
        // The delta runs from currentFrame_, which advances only by what was accepted. After an
        // edge has been held back by a clamp, it moves again only once the pointer has come back
        // past it.
        stepEdge(snap(area_.view().frameAt(x) - currentFrame_));
        return;
    case ObjectDragMode::CursorFrame:
        pane_.setCursorFrameAt(x);
        return;
    case ObjectDragMode::Pan:
        pan(x, y);
        return;
    case ObjectDragMode::None:
    case ObjectDragMode::RubberBand:
        return;
    }
}

// Arrow keys step one frame exactly: they do not snap.
bool ObjectDrag::dragKey(uint32_t key) {
    // An unhandled key returns false; a handled arrow returns true even when a clamp leaves the
    // objects where they were.
    if (!editsObjects() || (key != Key::Left && key != Key::Right))
        return false;
    const int64_t d = key == Key::Left ? -1 : 1;
    if (mode_ == ObjectDragMode::Move)
        moveBy(0, d);
    else
        stepEdge(d);
    return true;
}

// Both values are applied as distances to the scroll position saved by beginDrag, so rounding does
// not add up from step to step. At zoom 20000, 50 pixels to the right show 25 earlier frames.
void ObjectDrag::pan(int32_t dx, int32_t dy) {
    const BarView view = area_.view();
    const int64_t lastFirst = std::max(0, pane_.frameMaximum - pane_.visibleFrameCount);
    const int32_t lastTop = std::max(0, pane_.layerMaximum - pane_.visibleLayerCount);
    const int64_t first = std::clamp<int64_t>(startFirst_ - int64_t(dx) * 10000 / view.zoom, 0, lastFirst);
    const int32_t top = std::clamp(startTop_ - dy / view.layerHeight, 0, lastTop);
    pane_.scrollTo(top, saturate(first), scene().cursorFrame);
}

void ObjectDrag::moveDrag(int32_t x, int32_t y) {
    const Edit::Scene& s = scene();
    const BarView view = area_.view();
    const int32_t lh = view.layerHeight;
    int32_t dL = (y - 3) / lh + s.displayLayer - currentLayer_;
    int64_t dF = snap(view.frameAt(x) - currentFrame_);
    // Shift locks the move to the axis with the longer total way from the grab, compared in
    // pixels, and sends the other axis back to its grab position. At zoom 10000 with rows of 20
    // pixels, 30 frames (30 pixels) against 2 layers (40 pixels) keeps the layers. A tie keeps the
    // frames.
    if (area_.mouseService().isKeyHeld(Key::Shift)) {
        const int64_t h = (std::llabs(currentFrame_ - grabFrame_ + dF) * view.zoom + 5000) / 10000;
        const int64_t v = int64_t(std::abs(currentLayer_ - grabLayer_ + dL)) * lh;
        if (v > h)
            dF = grabFrame_ - currentFrame_;
        else
            dL = grabLayer_ - currentLayer_;
    }
    const Window::Rect& area = area_.fullRect();
    const ScrollLimits limits{area.width,
                              area.height,
                              lh,
                              pane_.layerMaximum,
                              pane_.visibleLayerCount,
                              pane_.frameMaximum,
                              pane_.visibleFrameCount};
    const ScrollPosition at{s.displayFrame, s.displayLayer};
    // Scrolling comes after the deltas are worked out from the old view, but before moveBy, whose
    // collision search takes its window from the scene's displayFrame.
    const ScrollPosition scrolled = autoScroll(at, limits, view.zoom, x, y);
    if (!(scrolled == at))
        pane_.scrollTo(scrolled.topLayer, saturate(scrolled.firstFrame), s.cursorFrame);
    moveBy(dL, dF);
}

// Clamps the step to the layer and frame limits, looks for a free place, then moves the whole
// selection by one common delta. The current position is updated only after the objects have
// moved.
void ObjectDrag::moveBy(int32_t dL, int64_t dF) {
    Edit::Scene& s = scene();
    if (s.selection.empty() || (dL == 0 && dF == 0))
        return;
    // The snapshot dates from the grab, so the layers and frames already moved are added to it to
    // get the present extremes.
    const int32_t o = currentLayer_ - grabLayer_;
    const int32_t layerLimit = std::min(pane_.layerMaximum, Edit::LayerObjectManager::kMaxLayer + 1);
    if (dL > 0)
        dL = std::max(0, std::min(dL, layerLimit - 1 - o - snapshot_.highestLayer));
    if (dL < 0)
        dL = std::min(0, std::max(dL, -(o + snapshot_.lowestLayer)));
    const int64_t a = currentFrame_ - grabFrame_;
    // With a lowest start of 10 and -4 frames already moved, the selection starts at 6, so a step
    // of -20 is cut to -6. The outer min keeps a leftward step from turning into a rightward one.
    if (dF < 0)
        dF = std::min<int64_t>(0, std::max(dF, -(a + snapshot_.lowestStart)));
    if (dF > 0)
        dF = std::max<int64_t>(0, std::min(dF, kLastFrame - (a + snapshot_.highestEnd)));
    bool fits = false;
    // Each failed try brings dL one layer closer to 0 and, once it is 0, clears dF, so the loop
    // ends. The farthest layer that has room wins.
    while ((dL != 0 || dF != 0) && !fits)
        fits = resolveMoveCollision(dL, dF);
    if (!fits || (dL == 0 && dF == 0))
        return;
    // Read before the edit, so that a change of the scene's length can be noticed afterwards.
    const int32_t length = s.lastFrame;
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    scope.layoutObjects = scope.resetSectionGauge = scope.refreshTimeSetting = true;
    for (const Edit::ObjectHandle& object : s.selection) {
        if (dL != 0)
            Edit::LayerObjectManager::moveObjectToLayer(s, object, object->layer + dL);
        object->start = saturate(object->start + dF);
        object->end = saturate(object->end + dF);
        Edit::LayerObjectManager::markChanged(s, *object);
    }
    scope.end();
    currentLayer_ += dL;
    currentFrame_ += dF;
    // One row is enough only if no layer changed, the selection lies on one layer, the scene kept
    // its length and no control object is involved. Any other case passes -1.
    const bool oneRow =
        dL == 0 && snapshot_.layers.size() == 1 && s.lastFrame == length && !s.selectionHasControl;
    pane_.refreshView(oneRow ? s.selection.front()->layer : -1);
}

// Tests one layer offset and reports whether it has room. On success dF may differ from what was
// asked; on failure one of the deltas is reduced for the next try.
bool ObjectDrag::resolveMoveCollision(int32_t& dL, int64_t& dF) const {
    const int64_t a = currentFrame_ - grabFrame_;
    const int32_t layerOffset = currentLayer_ - grabLayer_ + dL;
    const MoveWindow window{scene().displayFrame, pane_.visibleFrameCount};
    if (const std::optional<int64_t> g = findFreeOffset(scene(), snapshot_, layerOffset, a + dF, window)) {
        // The search returns a total from the grab, so the part already moved is taken off: with
        // 10 frames moved and a free offset of 20, the step is 10.
        dF = *g - a;
        return true;
    }
    if (dL != 0)
        dL += dL > 0 ? -1 : 1;
    else
        dF = 0;
    return false;
}

// ---- edges and section points ----

void ObjectDrag::stepEdge(int64_t d) {
    switch (mode_) {
    case ObjectDragMode::StartEdge:
        currentFrame_ += dragStartEdge(d);
        return;
    case ObjectDragMode::EndEdge:
        currentFrame_ += dragEndEdge(d);
        return;
    case ObjectDragMode::SectionPoint:
        currentFrame_ += dragSectionPoint(d);
        return;
    default:
        assert(false && "only edge and point drags step an edge");
    }
}

int64_t ObjectDrag::dragStartEdge(int64_t d) {
    Edit::Scene& s = scene();
    if (s.selection.empty())
        return 0;
    // The first selected object sets the delta for all. If it cannot move, no object does, and
    // only the time display is refreshed.
    d = clampStartEdge(s, *s.selection.front(), d);
    if (d == 0) {
        showMoveTime();
        return 0;
    }
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    scope.layoutObjects = scope.resetSectionGauge = scope.refreshTimeSetting = true;
    for (size_t i = 0; i < s.selection.size(); ++i) {
        const Edit::ObjectHandle& object = s.selection[i];
        // The others may move less than the first, each within its own clamp, which is worked out
        // after the earlier ones have changed.
        const int64_t own = i == 0 ? d : clampStartEdge(s, *object, d);
        if (own == 0)
            continue;
        object->start = saturate(object->start + own);
        // Section offsets count from the start, so they shrink by what the start gained and the
        // points stay on their frames: start 100 with offset 20 becomes 105 with 15, still frame
        // 120.
        for (int32_t& offset : object->sections)
            offset = saturate(offset - own);
        Edit::LayerObjectManager::markChanged(s, *object);
    }
    scope.end();
    const Edit::ObjectHandle& first = s.selection.front();
    pane_.refreshView(s.selection.size() == 1 && !first->isControl ? first->layer : -1);
    showMoveTime();
    return d;
}

int64_t ObjectDrag::dragEndEdge(int64_t d) {
    Edit::Scene& s = scene();
    if (s.selection.empty())
        return 0;
    // The extra bound keeps the end within 32 bits: an end 3 frames short of the limit takes at
    // most 3 of a step of 10.
    const auto clamp = [&s](const Edit::Object& object, int64_t change) {
        return std::min(clampEndEdge(s, object, change), kLastFrame - object.end);
    };
    d = clamp(*s.selection.front(), d);
    if (d == 0) {
        showMoveTime();
        return 0;
    }
    const int32_t length = s.lastFrame;
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    scope.layoutObjects = scope.resetSectionGauge = scope.refreshTimeSetting = true;
    for (size_t i = 0; i < s.selection.size(); ++i) {
        const Edit::ObjectHandle& object = s.selection[i];
        const int64_t own = i == 0 ? d : clamp(*object, d);
        if (own == 0)
            continue;
        object->end = saturate(object->end + own);
        Edit::LayerObjectManager::markChanged(s, *object);
    }
    scope.end();
    const Edit::ObjectHandle& first = s.selection.front();
    const bool oneRow = s.selection.size() == 1 && !first->isControl && s.lastFrame == length;
    pane_.refreshView(oneRow ? first->layer : -1);
    showMoveTime();
    return d;
}

int64_t ObjectDrag::dragSectionPoint(int64_t d) {
    Edit::Scene& s = scene();
    const Edit::ObjectHandle& object = area_.hoverObject();
    const int32_t k = area_.hoverPart().section;
    // A point drag applies to the hovered object alone, and only while it is the single selected
    // one. The index is checked again, as it is used to reach into the sections below.
    if (s.selection.size() != 1 || !object || s.selection.front() != object ||
        area_.hoverPart().part != BarPart::Section || k < 1 || k > object->sectionPointCount())
        return 0;
    d = sectionPointRange(s, *object, k, side_).clamp(d);
    if (d == 0) {
        showMoveTime();
        return 0;
    }
    const int32_t length = s.lastFrame;
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    scope.resetSectionGauge = scope.refreshTimeSetting = true;
    // A plain point drag leaves the start and end alone, so the layout is asked for only when one
    // of them moves.
    scope.layoutObjects = side_ != PointSide::Plain;
    std::vector<int32_t>& sections = object->sections;
    const auto shift = [&sections](size_t from, size_t to, int64_t by) {
        for (size_t i = from; i < to; ++i)
            sections[i] = saturate(sections[i] + by);
    };
    const size_t point = size_t(k - 1);
    switch (side_) {
    case PointSide::Plain:
        shift(point, point + 1, d);
        break;
    // The start moves while the dragged point and those before it keep their offsets, so they
    // travel along; the later ones are corrected to stay put. With start 100, offsets 20 and 50,
    // and d = 5 on point 1, the points go from 120 and 150 to 125 and 150.
    case PointSide::WithStart:
        object->start = saturate(object->start + d);
        shift(point + 1, sections.size(), -d);
        break;
    // The dragged point, the later points and the end all move by d, so the sections after the
    // point keep their lengths.
    case PointSide::WithEnd:
        shift(point, sections.size(), d);
        object->end = saturate(object->end + d);
        break;
    }
    Edit::LayerObjectManager::markChanged(s, *object);
    scope.end();
    pane_.refreshView(s.lastFrame == length && !s.selectionHasControl ? object->layer : -1);
    showMoveTime();
    return d;
}

// Adjusts the delta by the hovered object only, and the rest of the selection follows the same
// delta. Without a hovered object, or with snapping switched off, the delta passes unchanged.
int64_t ObjectDrag::snap(int64_t d) const {
    const Edit::ObjectHandle& hovered = area_.hoverObject();
    if (!hovered || pane_.editService().options.layerObjectMoveSnap == 0)
        return d;
    const SnapSources sources{scene(), area_.view(), true, pane_.options.tempoGrid != 0};
    const BarHit& hit = area_.hoverPart();
    switch (mode_) {
    case ObjectDragMode::Move:
        return snapDelta(sources, *hovered, SnapProbe::Move, 0, d);
    case ObjectDragMode::StartEdge:
        return snapDelta(sources, *hovered, SnapProbe::StartEdge, 0, d);
    case ObjectDragMode::EndEdge:
        return snapDelta(sources, *hovered, SnapProbe::EndEdge, 0, d);
    case ObjectDragMode::SectionPoint:
        if (hit.part != BarPart::Section || hit.section < 1 || hit.section > hovered->sectionPointCount())
            return d;
        return snapDelta(sources, *hovered, SnapProbe::Section, hit.section, d);
    default:
        return d;
    }
}

// The hovered boundary's time in the scene and from the object's start, under that boundary just below the
// object's row.
void ObjectDrag::showMoveTime() const {
    const Edit::ObjectHandle& object = area_.hoverObject();
    const BarHit& hit = area_.hoverPart();
    if (pane_.options.showMoveObjectTime == 0 || !object || hit.part == BarPart::Body)
        return;
    int64_t g = object->start;
    // An object's end frame is inclusive, so the end edge is shown one frame later. For 100 to 149
    // that is frame 150, and the relative time covers the full 50 frames, 2 seconds at a rate of
    // 25 and a scale of 1.
    if (hit.part == BarPart::EndEdge)
        g = int64_t(object->end) + 1;
    if (hit.part == BarPart::Section) {
        if (hit.section < 1 || hit.section > object->sectionPointCount())
            return;
        g = object->point(hit.section);
    }
    const Edit::Scene& s = scene();
    // The rate is the divisor below, so no time can be shown without a positive one.
    if (s.videoRate <= 0)
        return;
    const auto seconds = [&s](int64_t frames) { return double(frames) * s.videoScale / s.videoRate; };
    const std::u16string text =
        System::String::format(u"%s ( %s )", System::String::formatTimeCentiseconds(seconds(g)).c_str(),
                               relativeTime(seconds(g - object->start)).c_str());
    const BarView view = area_.view();
    const Window::Rect& rect = area_.rect();
    const int64_t x = rect.x + view.xOf(g);
    const int64_t y = rect.y + int64_t(object->layer - view.topLayer + 1) * view.layerHeight + 3;
    const Platform::Ui::Point client{saturate(x), saturate(y)};
    Window::ToolTips::show(area_.window() ? area_.window()->clientToScreen(client) : client, text, 0);
}

// ---- the end ----

void ObjectDrag::endDrag(bool moved) {
    // A second call does nothing, since finishDrag has already reset the mode.
    if (mode_ == ObjectDragMode::None)
        return;
    // Taken before finishDrag, which resets the mode this answer depends on.
    const bool edits = editsObjects();
    // The pending member leaves the selection only on a press without a move; after a real move it
    // stays selected. The last condition has a side effect, so its place behind the other two
    // matters.
    const bool repaint = edits && !moved && dropPendingMember(scene());
    finishDrag();
    if (edits && moved) {
        if (Event::EventService* events = Event::EventService::instance())
            events->objectUpdatedListeners.notify({});
        return;
    }
    if (repaint)
        pane_.refreshView(-1);
}

void ObjectDrag::finishDrag() {
    const bool edits = editsObjects();
    // The mode is cleared before any event is sent or the step committed, so code reached from
    // there already finds the drag over.
    const ObjectDragMode mode = std::exchange(mode_, ObjectDragMode::None);
    const bool edge = mode == ObjectDragMode::StartEdge || mode == ObjectDragMode::EndEdge;
    // The old frames are matched by index, so the events are sent only if the selection still has
    // as many members as at the grab. They go out before the commit, while the drag's undo step is
    // still open.
    if (edge && scene().selection.size() == edgeFrames_.size())
        sendEdgeEvents(mode == ObjectDragMode::StartEdge ? Effect::EffectEventRecord::kStartMoved
                                                         : Effect::EffectEventRecord::kEndMoved);
    Undo::UndoService* undo = Undo::UndoService::instance();
    // Commits for every editing mode, even without a move, because beginRecord opened the record
    // at the press.
    if (edits && undo)
        undo->commit();
    snapshot_ = {};
    edgeFrames_.clear();
    Window::ToolTips::hide();
}

// Media objects keep their play position from the edge's old frame.
void ObjectDrag::sendEdgeEvents(Effect::EffectEventRecord::Kind kind) {
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    const std::vector<Edit::ObjectHandle>& selection = scope.scene->selection;
    for (size_t i = 0; i < selection.size(); ++i) {
        Effect::EffectEventRecord record;
        record.kind = kind;
        // The old frame is the one from the grab, not from the last step, so a single event spans
        // the whole drag. The caller has checked that both lists are equally long.
        record.oldEdge = edgeFrames_[i];
        Edit::CommandSupport::sendInputEvent(scope, selection[i], record);
    }
    scope.end();
}

} // namespace Component
