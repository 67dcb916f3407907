/*
 * Draws the object bars of a timeline scene, one row for each visible layer, and turns mouse,
 * wheel, menu and file-drop input into selection, focus, scrolling and drags. Pointer moves keep
 * hover_ current, and a press reads it to choose a drag mode; the rubber band is stepped here,
 * while the other modes go to ObjectDrag. Focus, selection and waveform events come back through
 * listeners set in the constructor, which repaint one row or the whole control. Guide and playback
 * lines go over the finished rows with the covered columns kept in savedPicture_, and repainting a
 * row drops those columns.
 */
#include "panes/EditLayerObjectControl.h"

#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "effect/FrameworkHost.h"
#include "media/CacheBuffers.h"
#include "media/TextFormat.h"
#include "panes/EditComponent.h"
#include "panes/LayerHeaderControl.h"
#include "panes/ObjectDrag.h"
#include "panes/ObjectDrop.h"
#include "panes/ObjectMenu.h"
#include "panes/ObjectSnap.h"
#include "panes/TimelineCoordinates.h"
#include "platform/ui/Message.h"
#include "render/RenderObject.h"
#include "timeline/EditService.h"
#include "timeline/EffectManager.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

namespace Component {

using Window::BrushSlot;
namespace Key = Platform::Ui::Key;

namespace {

constexpr int32_t kBand = 6;            // the strip above each bar that holds the section marks
constexpr int32_t kNameInset = 4;       // from a bar's left edge to its name
constexpr int64_t kUncovered = -100000; // left of every pixel a bar may start at
constexpr int32_t kCursorHeight = 32;   // tips stand below the pointer's picture

// Frames are widened to 64 bits for sums such as end + 1; a result outside the 32-bit range stops
// at its limit instead of wrapping round.
int32_t toInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

struct KindBrushes {
    BrushSlot normal;
    BrushSlot selected;
};

KindBrushes brushesOf(Edit::ObjectType type) {
    switch (type) {
    case Edit::ObjectType::Video:
    case Edit::ObjectType::VideoAudio:
        return {BrushSlot::ObjectVideo, BrushSlot::ObjectVideoSelect};
    case Edit::ObjectType::Audio:
        return {BrushSlot::ObjectAudio, BrushSlot::ObjectAudioSelect};
    case Edit::ObjectType::VideoFilter:
    case Edit::ObjectType::Filter:
        return {BrushSlot::ObjectVideoFilter, BrushSlot::ObjectVideoFilterSelect};
    case Edit::ObjectType::AudioFilter:
        return {BrushSlot::ObjectAudioFilter, BrushSlot::ObjectAudioFilterSelect};
    case Edit::ObjectType::Control:
        return {BrushSlot::ObjectControl, BrushSlot::ObjectControlSelect};
    }
    // The switch has no default, so a new object type must be given its case above. With asserts
    // compiled out, an unlisted type is drawn in the video colours.
    assert(false && "every object type has its colours");
    return {BrushSlot::ObjectVideo, BrushSlot::ObjectVideoSelect};
}

// A filter shows as enabled while any of its effects is; any other object by its first effect.
bool objectEnabled(const Edit::Object& object) {
    // Tested first because front() on an empty list is undefined.
    if (object.effects.empty())
        return false;
    if (object.effects.front()->kind() != Effect::kKindFilter)
        return !object.effects.front()->disabled;
    return std::any_of(object.effects.begin(), object.effects.end(),
                       [](const auto& effect) { return !effect->disabled; });
}

// A video input whose drawing effect takes its sound too, and that has sound to give.
bool carriesSound(const Edit::Object& object) {
    constexpr uint8_t kVideoAndSound = 3;
    // The size is tested before either index is used, and property 0 is read last, only once both
    // effects have the right media value.
    const Edit::EffectList& effects = object.effects;
    return effects.size() >= 2 && effects[0]->kind() == Effect::kKindInput &&
           effects[0]->media() == kVideoAndSound && effects[1]->media() == kVideoAndSound &&
           effects[0]->getProperty(0) != 0;
}

// An input whose sound the timeline can show: sound only, or video and sound that the next effect
// takes on with sound present.
bool showsWaveform(const Edit::Object& object) {
    constexpr uint8_t kSound = 2, kVideoAndSound = 3;
    const Edit::EffectList& effects = object.effects;
    if (effects.empty() || effects[0]->kind() != Effect::kKindInput || effects[0]->disabled)
        return false;
    // A sound-only input needs no second effect and no look at property 0.
    if (effects[0]->media() == kSound)
        return true;
    return effects[0]->media() == kVideoAndSound && effects.size() >= 2 &&
           (effects[1]->media() & kSound) != 0 && effects[0]->getProperty(0) != 0;
}

// The highest and lowest 8-bit sample of a stretch of sound, 128 being silence.
struct Peak {
    // Silence is the default, so an entry that cannot be read counts as a flat line in the middle.
    int32_t high = 128;
    int32_t low = 128;
};

// Each entry is two bytes, the low sample first and the high one second: entry 5 has its low at
// index 10 and its high at 11. An entry outside the buffer gives silence, so callers may ask for a
// neighbour past the end.
Peak peakAt(const Media::WaveformBuffer& wave, int64_t entry) {
    if (entry < 0 || entry >= wave.entries)
        return {};
    return {wave.data[size_t(entry) * 2 + 1], wave.data[size_t(entry) * 2]};
}

// The peak between the waveform positions p and q: a few samples of a long stretch, or the neighbouring
// entries blended for a short one.
Peak columnPeak(const Media::WaveformBuffer& wave, double p, double q) {
    const auto i = int64_t(std::trunc(p)), j = int64_t(std::trunc(q));
    // The distance is taken without its sign, so a position that runs backwards along the bar is
    // handled too; span is then negative and the samples step down from i.
    if (std::abs(p - q) >= 1) {
        const double span = double(j - i);
        // The limits start reversed, so the first entry read replaces both.
        Peak peak{0, 255};
        // For p = 10.2 and q = 18.7, i is 10 and span is 8, so entries 10, 12, 14 and 16 are read.
        // Entry 18 is left to the next column, which starts there. The cost stays at four reads
        // however long the stretch is.
        for (double part : {0.0, 0.25, 0.5, 0.75}) {
            const Peak entry = peakAt(wave, i + int64_t(std::round(span * part)));
            peak = {std::max(peak.high, entry.high), std::min(peak.low, entry.low)};
        }
        return peak;
    }
    // With p = 10.25 and highs of 140 and 160 in entries 10 and 11, t is 0.25 and the high becomes
    // 145. At the last entry the right neighbour is silence.
    const Peak left = peakAt(wave, i), right = peakAt(wave, i + 1);
    const double t = p - double(i);
    return {int32_t(left.high + (right.high - left.high) * t),
            int32_t(left.low + (right.low - left.low) * t)};
}

// An empty list gives the largest 64-bit value, so the result means something only when there is a
// selection.
int64_t lowestStart(const std::vector<Edit::ObjectHandle>& objects) {
    int64_t lowest = std::numeric_limits<int64_t>::max();
    for (const Edit::ObjectHandle& object : objects)
        lowest = std::min<int64_t>(lowest, object->start);
    return lowest;
}

// Drags other than the rubber band are the carrier's.
bool carried(ObjectDragMode mode) {
    return mode != ObjectDragMode::None && mode != ObjectDragMode::RubberBand;
}

// The middle of a frame's pixels, truncated.
int64_t frameMiddle(int64_t frame, int64_t firstFrame, int32_t zoom) {
    // Zoom counts pixels per 10000 frames; doubling the frame and adding one gives the half frame
    // in whole numbers. At zoom 20000 with first frame 0, frame 3 covers pixels 6 to 8 and gives 7
    // * 20000 / 20000 = 7.
    return ((frame - firstFrame) * 2 + 1) * zoom / 20000;
}

} // namespace

// ---- RouterMouseHold ----

bool RouterMouseHold::controlHeld() {
    return router_.isKeyHeld(Key::Control);
}

// The key code has a meaning only while some control holds the key, so without a target the result
// is empty rather than a stale code.
std::optional<int32_t> RouterMouseHold::keyHoldCode() {
    if (!router_.keyHoldTarget)
        return std::nullopt;
    return int32_t(router_.keyHoldKey);
}

// The untyped pointer is read back as a WindowMouse, so a caller must pass a pointer to that base.
// A pointer to a derived control turned straight into void* could have another address.
void RouterMouseHold::setKeyHold(const void* control, int32_t code) {
    router_.keyHoldTarget =
        const_cast<Window::WindowMouse*>(static_cast<const Window::WindowMouse*>(control));
    router_.keyHoldKey = uint32_t(code);
}

bool RouterMouseHold::pressHeld() {
    return router_.focusTarget != nullptr;
}

// ---- EditLayerObjectControl ----

EditLayerObjectControl::EditLayerObjectControl(EditComponent& pane, Window::ControlHost& host, int32_t x,
                                               int32_t y, int32_t w, int32_t h,
                                               Resource::TextFormat& nameFormat)
    : WindowControlRenderTarget(host, x, y, w, h), pane_(pane), nameFormat_(nameFormat),
      mouseHold_(mouseService()) {
    receivesWheel = true;
    receivesRButton = true;
    receivesContextMenu = true;
    acceptsFiles = true;
    // drags_ owns the handler, and dragHandler is only a plain pointer to it, which the press and
    // drag methods test before each use.
    drags_ = std::make_unique<ObjectDrag>(pane, *this);
    dragHandler = drags_.get();
    focus_ = scene().focusObject;
    Event::EventService& events = eventService();
    const void* owner = listenerOwner();
    // The listeners capture this and are registered under listenerOwner(), the key that ties them
    // to this control.
    events.focusObjectListeners.add(owner, [this](const Edit::ObjectHandle& object) {
        // A copy of the old handle keeps that object alive after focus_ moves on. focus_ must
        // change before the repaints, because paintFocus reads it. When both objects lie on one
        // layer, the first repaint already shows the new outline, so the second is skipped.
        const Edit::ObjectHandle old = focus_;
        focus_ = object;
        if (old)
            repaintRow(old->layer);
        if (object && (!old || object->layer != old->layer))
            repaintRow(object->layer);
    });
    events.sceneListeners.add(owner, [this](int) {
        // The focused object belongs to a scene, so after a scene event it is read again from the
        // scene now shown; a hovered object that is not in that scene is dropped.
        focus_ = scene().focusObject;
        forgetGoneHover();
    });
    events.objectUpdatedListeners.add(owner, [this](const Edit::ObjectHandle&) { forgetGoneHover(); });
    events.selectionListeners.add(owner, [this] { procPaint(); });
    events.waveformListeners.add(owner, [this] { procPaint(); });
}

// Defaulted where ObjectDrag is a complete type, as the unique_ptr in drags_ needs in order to
// delete it.
EditLayerObjectControl::~EditLayerObjectControl() = default;

Edit::Scene& EditLayerObjectControl::scene() const {
    return pane_.scene();
}

// A copy of the scroll position, zoom and row height at this moment. Take a new one after anything
// that may scroll or zoom, since an older view keeps the old mapping.
BarView EditLayerObjectControl::view() const {
    const Edit::Scene& s = scene();
    return {s.displayFrame, s.zoom.value, s.displayLayer, pane_.sizes.layerHeight};
}

// A handle keeps an object alive after it has left the scene, so holding one proves nothing. The
// object is looked for, by identity, in the layer it names.
bool EditLayerObjectControl::inScene(const Edit::ObjectHandle& object) const {
    if (!object)
        return false;
    const Edit::LayerSlot::Objects& objects = scene().getLayer(object->layer).objects;
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

// ---- hover ----

std::optional<Edit::ObjectAreaPointer> EditLayerObjectControl::objectAreaPointer() {
    if (!pointer_)
        return std::nullopt;
    return Edit::ObjectAreaPointer{pointer_->x, pointer_->y, pane_.sizes.layerHeight};
}

void EditLayerObjectControl::onMouseMove(int32_t x, int32_t y) {
    // Stored before the hit test, so that the position is known over empty space too.
    pointer_ = Platform::Ui::Point{x, y};
    const BarView v = view();
    const Edit::ObjectHandle& found = hitTestObject(scene(), v, x, y);
    if (!found) {
        clearHover();
        return;
    }
    // Copied because the reference came from the hit test, while the steps below change hover_ and
    // repaint.
    const Edit::ObjectHandle object = found;
    const BarHit hit = hitTestPart(scene(), *object, v, x);
    if (hover_.object != object || !(hover_.hit == hit)) {
        // Only a hover on another layer needs its own repaint; on the same layer the repaint below
        // covers the old and the new bar.
        if (hover_.object && hover_.object->layer != object->layer)
            clearHover();
        hover_ = {object, hit};
        repaintRow(object->layer);
        trackMouseEvent();
    }
    // Set on each move, not just when the hover changes. With Ctrl held the arrow stays, because
    // pressObject then starts a move and not an edge drag.
    if (hit.part != BarPart::Body && !mouseService().isKeyHeld(Key::Control))
        mouseService().cursor.asked = Window::Cursor::SizeWE;
}

void EditLayerObjectControl::onMouseLeave() {
    pointer_.reset();
    clearHover();
}

void EditLayerObjectControl::clearHover() {
    // hover_ is emptied before the repaint, as paintHover would otherwise draw the old outline
    // again. The row is repainted only if the object is still in the scene, since otherwise its
    // layer number says nothing about what is shown.
    const Edit::ObjectHandle old = std::exchange(hover_, {}).object;
    if (inScene(old))
        repaintRow(old->layer);
}

// Drops a hover whose object was deleted or belongs to another scene, together with the tip that
// describes it. There is no repaint here.
void EditLayerObjectControl::forgetGoneHover() {
    if (!hover_.object || inScene(hover_.object))
        return;
    hover_ = {};
    Window::ToolTips::hideOwnedBy(*this);
}

// ---- presses ----

void EditLayerObjectControl::armControlRelease() {
    Window::WindowMouseService& router = mouseService();
    // A hold that is already in place is kept, so its owner still gets the key's release.
    // Otherwise the release of Ctrl arrives here in onKeyRelease and finishes the press.
    if (router.keyHoldTarget)
        return;
    router.keyHoldTarget = this;
    router.keyHoldKey = Key::Control;
}

// The mode and press point must be set before beginDrag, which is given dragMode_, and before
// onMouseDrag, which adds its offsets to pressPoint_.
void EditLayerObjectControl::startDrag(int32_t x, int32_t y, int cursor, ObjectDragMode mode) {
    mouseService().startDrag(x, y, cursor);
    dragMode_ = mode;
    pressPoint_ = {x, y};
}

void EditLayerObjectControl::onLButtonDown(int32_t x, int32_t y) {
    // The hovered object is used as the target without a new hit test. The copy matters: focus and
    // selection calls in pressObject can run listeners that empty hover_, and the object must
    // outlive that.
    const Edit::ObjectHandle object = hover_.object;
    if (inScene(object)) {
        pressObject(x, y, object);
        return;
    }
    pressEmpty(x, y);
}

void EditLayerObjectControl::pressObject(int32_t x, int32_t y, const Edit::ObjectHandle& object) {
    Window::WindowMouseService& router = mouseService();
    Edit::EditService& edit = pane_.editService();
    const bool ctrl = router.isKeyHeld(Key::Control), twice = router.doubleClick;
    // Read before anything below can reset hover_.
    const BarPart part = hover_.hit.part;
    // Ctrl with a double click selects a run of the layer. The scene call made by selectBlock is
    // followed by one notification for the whole run, sent only if something is selected.
    if (ctrl && twice) {
        selectBlock(object, part);
        if (!scene().selection.empty()) {
            armControlRelease();
            eventService().selectionListeners.notify();
        }
    } else if (!ctrl && twice && scene().focusObject == object) {
        // A double click on the focused object takes the focus away. This case has to come before
        // the next one, which could set the focus again.
        edit.setFocusObject({});
    } else if (!ctrl && (edit.options.singleClickFocusLayerObject != 0) != twice) {
        // The comparison works as an exclusive or. With the option on, a single click focuses and
        // a double click does not; with it off, only a double click does.
        edit.setFocusObject(object);
    }
    if (part != BarPart::Body && !ctrl) {
        if (part == BarPart::Section) {
            // A section point is dragged on one object alone, so no group members are gathered.
            startDrag(x, y, Window::Cursor::SizeWE, ObjectDragMode::SectionPoint);
            edit.selectObject(object, true);
        } else {
            startDrag(x, y, Window::Cursor::SizeWE,
                      part == BarPart::StartEdge ? ObjectDragMode::StartEdge : ObjectDragMode::EndEdge);
            selectEdgeGroup(object, part);
            // The start before the drag, taken after the selection is made because it is the
            // lowest start among the selected objects. paintWaveform subtracts it: a start dragged
            // from 100 to 110 shifts the sampled time by 10 frames.
            edgeDragStart_ = lowestStart(scene().selection);
        }
        // Called last, when the mode and the selection are both settled.
        if (dragHandler)
            dragHandler->beginDrag(dragMode_, x, y);
        repaintRow(object->layer);
        return;
    }
    // Reached by a press on the body, or anywhere on the bar while Ctrl is held.
    startDrag(x, y, Window::Cursor::Arrow, ObjectDragMode::Move);
    edit.addSelectObject(static_cast<const Window::WindowMouse*>(this), object,
                         edit.options.clickLayerObjectSelectGroup != 0);
    if (dragHandler)
        dragHandler->beginDrag(dragMode_, x, y);
}

void EditLayerObjectControl::pressEmpty(int32_t x, int32_t y) {
    Window::WindowMouseService& router = mouseService();
    if (router.isKeyHeld(Key::Control)) {
        startDrag(x, y, Window::Cursor::Arrow, ObjectDragMode::RubberBand);
        // Ctrl has to be watched too, because letting it go also ends the band, through
        // onKeyRelease. A hold that another control has taken is not replaced.
        if (router.pressTarget && !router.keyHoldTarget) {
            router.keyHoldTarget = router.pressTarget;
            router.keyHoldKey = Key::Control;
        }
        // Emptied so that finishPress sees no area, and needs no repaint, if the pointer never
        // moves.
        band_ = {};
        return;
    }
    const Edit::Scene& s = scene();
    // A double click above the first row clears the frame selection, but only if there is one and
    // Shift is up; in all other cases the press moves the cursor.
    if (y < 0 && s.selectionFirst >= 0 && s.selectionLast >= 0 && router.doubleClick &&
        !router.isKeyHeld(Key::Shift)) {
        pane_.clearFrameSelection();
        return;
    }
    startDrag(x, y, Window::Cursor::Arrow, ObjectDragMode::CursorFrame);
    // The cursor jumps at the press itself, so a click without a move is enough.
    pane_.setCursorFrameAt(x);
    if (dragHandler)
        dragHandler->beginDrag(dragMode_, x, y);
}

// An end edge selects what follows the object, a start edge what precedes it, and the body or a
// section point takes the whole layer. For an object on frames 100 to 149 the bounds are 150 and
// 99. The sums are made in 64 bits so that an end at the 32-bit limit cannot overflow. Listeners
// are not told here; pressObject does that.
void EditLayerObjectControl::selectBlock(const Edit::ObjectHandle& object, BarPart part) {
    Edit::Scene& s = scene();
    const Edit::LayerSlot::Objects& objects = s.getLayer(object->layer).objects;
    auto first = objects.begin(), last = objects.end();
    if (part == BarPart::EndEdge)
        first = s.getLayer(object->layer).lowerBoundObject(toInt32(int64_t(object->end) + 1));
    else if (part == BarPart::StartEdge)
        last = s.getLayer(object->layer).upperBoundObject(toInt32(int64_t(object->start) - 1));
    for (auto it = first; it < last; ++it)
        s.selectObjectWithGroup(*it);
}

void EditLayerObjectControl::selectEdgeGroup(const Edit::ObjectHandle& object, BarPart part) {
    Edit::Scene& s = scene();
    // A selection that already exists is left exactly as it is, and no listener is told.
    if (!s.selection.empty())
        return;
    Edit::EditService& edit = pane_.editService();
    edit.selectObject(object, false);
    if (const std::shared_ptr<Edit::Group>& group = object->getGroup()) {
        // Without Shift, only members that share the dragged edge join: for a start edge at frame
        // 100, a member starting at 100 is taken and one starting at 120 is not. Shift takes both.
        // Members on locked layers stay out in either case.
        const bool every = mouseService().isKeyHeld(Key::Shift);
        for (const Edit::ObjectHandle& member : group->getObjects(s)) {
            if (member == object || member->selected || s.getLayer(member->layer).layer->lock)
                continue;
            const bool sameEdge =
                part == BarPart::StartEdge ? member->start == object->start : member->end == object->end;
            if (every || sameEdge)
                edit.selectObject(member, false);
        }
    }
    // One notification covers the object and its group members.
    if (!s.selection.empty())
        eventService().selectionListeners.notify();
}

// ---- drags and the selection's end ----

void EditLayerObjectControl::onRButtonDown(int32_t x, int32_t y) {
    startDrag(x, y, Window::Cursor::SizeAll, ObjectDragMode::Pan);
    if (dragHandler)
        dragHandler->beginDrag(dragMode_, x, y);
}

void EditLayerObjectControl::onMouseDrag(int32_t dx, int32_t dy) {
    if (dragMode_ == ObjectDragMode::RubberBand) {
        // The offsets count from the press, not from the last move, so adding them to the press
        // point gives the present pointer position.
        stepRubberBand(pressPoint_.x + dx, pressPoint_.y + dy);
        return;
    }
    if (!carried(dragMode_) || !dragHandler)
        return;
    // Panning gets the bare offsets, whereas the other modes get a position inside the control.
    if (dragMode_ == ObjectDragMode::Pan)
        dragHandler->dragTo(dx, dy);
    else
        dragHandler->dragTo(pressPoint_.x + dx, pressPoint_.y + dy);
}

// The result tells the caller whether the running drag took the key. Without a drag, or during a
// rubber band, it is false.
bool EditLayerObjectControl::onDragKeyDown(uint32_t key) {
    return carried(dragMode_) && dragHandler && dragHandler->dragKey(key);
}

void EditLayerObjectControl::stepRubberBand(int32_t x, int32_t y) {
    // The band is sorted, so left <= right and top <= bottom in whichever direction the pointer
    // went.
    band_ = {std::min(pressPoint_.x, x), std::min(pressPoint_.y, y), std::max(pressPoint_.x, x),
             std::max(pressPoint_.y, y)};
    const BarView v = view();
    const Window::Rect& full = fullRect();
    // Only the limits used for the search are cut to the control; band_ itself keeps the true
    // pointer position outside it.
    const int64_t low = v.frameAt(std::max(band_.left, 0));
    const int64_t high = v.frameAt(std::min(band_.right, full.width));
    const int32_t firstLayer = v.layerAt(std::max(band_.top, 0));
    const int32_t lastLayer = v.layerAt(std::min(band_.bottom, full.height));
    Edit::Scene& s = scene();
    Edit::EditService& edit = pane_.editService();
    for (int32_t layer = firstLayer; layer <= lastLayer; ++layer) {
        const Edit::LayerSlot& slot = s.getLayer(layer);
        // The search starts at the first object bounded by the low frame and stops at the first
        // one that starts past the high frame, which relies on the layer's objects being in frame
        // order.
        for (auto it = slot.lowerBoundObject(toInt32(low)); it != slot.objects.end() && (*it)->start <= high;
             ++it) {
            // Objects are only added. Making the band smaller again does not take any of them out
            // of the selection.
            if (!(*it)->selected)
                edit.selectObject(*it, false);
        }
    }
    // Sent at each step, even if nothing was added, because the selection listener repaints the
    // control and so draws the band at its new size.
    eventService().selectionListeners.notify();
}

void EditLayerObjectControl::finishPress(bool release) {
    // The mode and band are cleared before any other call, so that repaints caused by endDrag or
    // clickObject no longer show the drag. It also makes a second call harmless to the drag: if
    // both the button and Ctrl are released, the later call finds no mode and does not end it
    // twice.
    const ObjectDragMode mode = std::exchange(dragMode_, ObjectDragMode::None);
    const bool band = band_.right > band_.left && band_.bottom > band_.top;
    band_ = {};
    if (carried(mode) && dragHandler)
        dragHandler->endDrag(mouseService().moved);
    // Skipped for a cancelled drag, which must not count as a click.
    if (release)
        pane_.editService().clickObject(static_cast<const Window::WindowMouse*>(this));
    // Removes the dashed outline. A band without width or height was never drawn by procPaint, so
    // it needs no repaint.
    if (band)
        procPaint();
}

void EditLayerObjectControl::onCaptureLost() {
    finishPress(true);
}

void EditLayerObjectControl::onDragCancel() {
    finishPress(false);
}

void EditLayerObjectControl::onKeyRelease() {
    finishPress(true);
}

void EditLayerObjectControl::onMouseWheel(int32_t x, int32_t, int32_t delta) {
    const Edit::Scene& s = scene();
    if (mouseService().isKeyHeld(Key::Control)) {
        // The frame under the pointer is passed along as the anchor. Only the sign of delta
        // counts, so each wheel event is one zoom step.
        pane_.setZoomAt(Edit::FrameZoom::step(s.zoom, delta > 0 ? 1 : -1), toInt32(pane_.frameAt(x)));
        return;
    }
    if (pane_.options.layerWheelMode != 0) {
        // The upper limit is kept at 0 or more, for when all layers fit in the view; std::clamp
        // needs its low limit not to exceed its high one.
        const int32_t top = std::clamp(s.displayLayer + (delta > 0 ? -1 : 1), 0,
                                       std::max(0, pane_.layerMaximum - pane_.visibleLayerCount));
        pane_.scrollTo(top, s.displayFrame, s.cursorFrame);
        return;
    }
    // The step is 100 pixels' worth of frames: 100 frames at zoom 10000, which is one pixel per
    // frame, and 50 frames at zoom 20000.
    const int64_t step = 1000000 / s.zoom.value;
    const int64_t first = std::clamp<int64_t>(int64_t(s.displayFrame) + (delta > 0 ? -step : step), 0,
                                              std::max(0, pane_.frameMaximum - pane_.visibleFrameCount));
    pane_.scrollTo(s.displayLayer, toInt32(first), s.cursorFrame);
}

// ---- menu, tooltip and drops ----

int32_t EditLayerObjectControl::snappedFrameAt(int32_t x) const {
    const BarView v = view();
    const int64_t f = v.frameAt(x);
    // The search starts just outside the snap radius, so an untouched value fails the test below
    // and the plain frame is returned. Otherwise best is a signed distance from f: with f = 100
    // and best = -3 the result is 97.
    int64_t best = snapRadius(v.zoom) + 1;
    findSnapFrame({scene(), v, true, pane_.options.tempoGrid != 0}, f, best);
    return toInt32(std::llabs(best) <= snapRadius(v.zoom) ? f + best : f);
}

void EditLayerObjectControl::onContextMenu(int32_t x, int32_t y) {
    Edit::EditService& edit = pane_.editService();
    ObjectMenuPlace place;
    place.layer = view().layerAt(y);
    place.control = mouseService().isKeyHeld(Key::Control);
    // With Ctrl held, the object under the pointer is neither recorded nor selected, and the menu
    // depends on the selection as it stands.
    if (!place.control) {
        place.object = hitTestObject(scene(), view(), x, y);
        if (place.object) {
            edit.addSelectObject(static_cast<const Window::WindowMouse*>(this), place.object,
                                 edit.options.clickLayerObjectSelectGroup != 0);
            place.section = hitTestMidpoint(*place.object, view(), x);
        }
    }
    place.frame = snappedFrameAt(x);
    // Drawn after the selection has changed, because repainting a row throws away the saved
    // columns that are needed to remove the line again.
    drawGuideLine(place.frame);
    place.splitFrame = edit.options.addSectionSplitByCursorFrame != 0 ? scene().cursorFrame : place.frame;
    Window::PopupMenu menu;
    // Tested after the object under the pointer has been selected, so a right click on a bar in an
    // empty selection leads to the object menu.
    if (scene().selection.empty()) {
        appendEmptySpaceMenu(menu, place, pane_, [this, &edit](ObjectSelection which) {
            if (!selectObjects(edit, which))
                return;
            // Same order as in pressObject: the Ctrl release is watched first, then listeners hear
            // once about the whole selection.
            armControlRelease();
            eventService().selectionListeners.notify();
        });
    } else {
        appendObjectMenu(menu, place, edit);
    }
    menu.show();
    // Takes the guide line away once the menu call has returned, whether or not anything was
    // chosen.
    restoreSavedPicture();
}

void EditLayerObjectControl::onMouseHover() {
    // The object may have left the scene while the hover was pending.
    if (!inScene(hover_.object))
        return;
    const Effect::EffectBase& effect = *hover_.object->effects.front();
    std::u16string text = Effect::translateEffectName(effect.name());
    const std::u16string shown = effect.getDisplayName();
    // The display name is added only if it differs, so an effect without its own name is not shown
    // twice.
    if (shown != text)
        text += u" : " + shown;
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, text, -1);
}

bool EditLayerObjectControl::onDragOver(int32_t x, int32_t, Window::DropRecord& drop) {
    if (!canDropFiles(drop.files))
        return false;
    // The line follows the pointer: drawGuideLine restores the columns under the previous line
    // before it draws the next.
    drawGuideLine(snappedFrameAt(x));
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, u"レイヤーに追加", 0);
    return true;
}

bool EditLayerObjectControl::onDrop(int32_t x, int32_t y, Window::DropRecord& drop) {
    restoreSavedPicture();
    // Comes before the layer and frame are worked out, so that both are read from the view as it
    // is after the scene has been adjusted to the files.
    adjustSceneToDrop(pane_.editService(), drop.files);
    return dropFiles(drop.files, view().layerAt(y), snappedFrameAt(x), pane_.options.separateVideoAudio != 0);
}

void EditLayerObjectControl::onDragLeave() {
    restoreSavedPicture();
}

// ---- painting ----

int64_t EditLayerObjectControl::lastConsideredFrame(int32_t width) const {
    const Edit::Scene& s = scene();
    // With first frame 100, width 800 and zoom 20000, this is 100 + 1 + 400 = 501. The added frame
    // covers one that is cut by the right edge and lost in the division.
    return int64_t(s.displayFrame) + 1 + int64_t(width) * 10000 / s.zoom.value;
}

void EditLayerObjectControl::repaintRow(int32_t layer) {
    paintObjects(layer);
}

void EditLayerObjectControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    // The returned objects are kept in named variables so that the drawing region lasts to the end
    // of the method; a discarded temporary would end it at once.
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    const int32_t top = scene().displayLayer;
    for (int32_t i = 0; i < pane_.visibleLayerCount; ++i)
        paintObjects(top + i);
    // The band comes after all rows, since it may cross several of them and each row paints its
    // own background.
    if (band_.right == band_.left || band_.bottom == band_.top)
        return;
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    drawRectangle(band_.left, band_.top, band_.right, band_.bottom,
                  resources().brush(BrushSlot::BorderSelect), 2,
                  strokeStyles_[Resource::StrokeStyleList::Dash].createResource().get());
}

void EditLayerObjectControl::paintObjects(int32_t layer) {
    const int32_t top = scene().displayLayer;
    // Rows scrolled out of view are dropped here, so callers may ask for any layer without testing
    // it.
    if (layer < top || layer >= top + pane_.visibleLayerCount)
        return;
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    const int32_t rowTop = full.y + (layer - top) * pane_.sizes.layerHeight;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    // The second region puts the origin at the row's corner, which is why paintRow and its helpers
    // draw from 0 and never add the row's own offset.
    auto row = beginDraw(full.x, rowTop, full.x + full.width, rowTop + pane_.sizes.layerHeight, true);
    paintRow(layer, full.width);
    // The saved columns no longer match what lies under them.
    savedPicture_.bitmap.resource.reset();
}

// The order is the stacking: background, ranges, grid, the area past the scene's end, then bars,
// hover, focus and cursor. Moving a step changes what hides what.
void EditLayerObjectControl::paintRow(int32_t layer, int32_t width) {
    const Edit::Scene& s = scene();
    const BarView v = view();
    const int32_t lh = pane_.sizes.layerHeight;
    const Edit::LayerSlot& slot = s.getLayer(layer);
    const bool hidden = slot.layer->hide;
    // Hover wins over hidden, so a hidden layer still lights up under the pointer.
    const BrushSlot background = layer == pane_.layerHeaders().hoveredLayer() ? BrushSlot::LayerHover
                                 : hidden                                     ? BrushSlot::LayerDisable
                                                                              : BrushSlot::Layer;
    fillRect(0, 0, width, lh, resources().brush(background));
    const int64_t lastFrame = lastConsideredFrame(width);
    if (pane_.options.displayLayerRange != 0)
        paintLayerRanges(layer, lastFrame, width);
    if (pane_.options.tempoGrid != 0)
        paintTempoGrid(lastFrame, width);
    // The first pixel after the scene's last frame. The fill covers ranges and grid lines drawn
    // past the end, so it has to follow them.
    const int64_t end = v.xOf(int64_t(s.lastFrame) + 1);
    if (end <= width) {
        const int32_t e = clampPixel(end, width);
        fillRect(e, 0, width, lh, resources().brush(BrushSlot::LayerDisable));
        drawLine(e, 1, e, lh, resources().brush(BrushSlot::GuideLine), 1, nullptr);
    }
    drawLine(-1, 0, width + 1, 0, resources().brush(BrushSlot::Border), 1, nullptr);
    paintBars(slot, lastFrame, width);
    paintHover(layer, lastFrame);
    paintFocus(layer, lastFrame);
    paintCursor(lastFrame);
}

void EditLayerObjectControl::paintLayerRanges(int32_t layer, int64_t lastFrame, int32_t width) {
    const BarView v = view();
    const int32_t lh = pane_.sizes.layerHeight;
    const Media::Brush& band = resources().brush(BrushSlot::LayerRange);
    const Media::Brush& frame = resources().brush(BrushSlot::LayerRangeFrame);
    scene().forEachControlRange(
        layer, toInt32(v.firstFrame), toInt32(lastFrame), [&](int32_t start, int32_t end, bool lastLayer) {
            const int32_t a = clampPixel(v.xOf(start), width);
            // The range's end frame belongs to it, hence the + 1 for its right edge. The limit at
            // lastFrame keeps an open-ended range near the view.
            const int32_t b = clampPixel(v.xOf(std::min(int64_t(end) + 1, lastFrame)), width);
            fillRect(a, 0, b, lh, band);
            drawLine(a + 1, 0, a + 1, lh, frame, 2, nullptr);
            drawLine(b - 1, 0, b - 1, lh, frame, 2, nullptr);
            if (lastLayer)
                drawLine(a + 2, lh - 1, b - 2, lh - 1, frame, 2, nullptr);
        });
}

void EditLayerObjectControl::paintTempoGrid(int64_t lastFrame, int32_t width) {
    const Edit::Scene& s = scene();
    const BarView v = view();
    // Rules out a division by zero below; without a tempo there is no grid.
    if (s.tempoBeatPerMinute <= 0 || s.videoScale <= 0)
        return;
    // Frames per beat, kept as a fraction. At 30 frames per second and 120 beats per minute it is
    // 30 * 60 / 120 = 15. An offset of 0.5 seconds puts origin at frame 15, so beat 3 lies at
    // frame 60.
    const double beat = double(s.videoRate) * 60 / (double(s.videoScale) * s.tempoBeatPerMinute);
    const double origin = double(s.videoRate) * s.tempoOffsetTime / s.videoScale;
    const int32_t perBar = s.tempoBeatTime;
    const auto spacing = [&](double unit) {
        return v.xOf(int64_t(std::trunc(unit + origin))) - v.xOf(int64_t(std::trunc(origin)));
    };
    double unit = 0;
    bool everyBeat = false;
    // Beats are drawn if they are at least 6 pixels apart, else bars by the same test, else
    // nothing. With 15-frame beats, four to a bar, zoom 2000 gives 3 pixels per beat and 12 per
    // bar, so only bar lines appear.
    if (beat > 0 && spacing(beat) >= kBand) {
        unit = beat;
        everyBeat = true;
    } else if (perBar >= 2 && spacing(beat * perBar) >= kBand) {
        unit = beat * perBar;
    } else {
        return;
    }
    const int32_t lh = pane_.sizes.layerHeight;
    const Resource::StrokeStyleList::Index dash = Resource::StrokeStyleList::Dash;
    const Media::StrokeStyle* style = strokeStyles_[dash].createResource().get();
    const auto first = int64_t(std::trunc((double(v.firstFrame) - origin) / unit));
    const auto last = int64_t(std::trunc((double(lastFrame) - origin) / unit));
    // Truncation may start the loop one line left of the view, which costs a line but loses none.
    // Each position is computed from i and not by adding up, so rounding errors do not grow.
    for (int64_t i = first; i <= last; ++i) {
        // When only bars are drawn, each line is a bar line. The test for perBar above 0 also
        // keeps the remainder from dividing by zero.
        const bool barLine = !everyBeat || (perBar > 0 && i % perBar == 0);
        const int32_t x = clampPixel(v.xOf(int64_t(std::trunc(double(i) * unit + origin))), width);
        drawLine(x, 1, x, lh, resources().brush(barLine ? BrushSlot::Border : BrushSlot::GuideLine), 1,
                 style);
    }
}

void EditLayerObjectControl::paintBars(const Edit::LayerSlot& slot, int64_t lastFrame, int32_t width) {
    const BarView v = view();
    const bool shown = !slot.layer->hide;
    // Marks the right end of the last bar that had to be widened to one pixel. Ordinary bars do
    // not move it.
    int64_t covered = kUncovered;
    for (auto it = slot.lowerBoundObject(toInt32(v.firstFrame));
         it != slot.objects.end() && (*it)->start <= lastFrame; ++it) {
        int64_t a = v.xOf((*it)->start), b = v.xOf(int64_t((*it)->end) + 1);
        // Suppose a bar was widened to pixels 10 to 11. A next bar from 10 to 10 is skipped, as it
        // would paint the same pixel, and one from 10 to 14 is cut to 11 to 14. At a small zoom
        // this saves painting many tiny bars on top of each other.
        if (a < covered) {
            if (b <= covered)
                continue;
            a = covered;
        }
        // A bar whose frames round to no width still gets one pixel, so that it stays visible.
        if (a == b) {
            b = a + 1;
            covered = b;
        }
        paintBar(*it, clampPixel(a, width), clampPixel(b, width), shown);
    }
}

void EditLayerObjectControl::paintBar(const Edit::ObjectHandle& handle, int32_t a, int32_t b,
                                      bool layerShown) {
    const Edit::Object& object = *handle;
    const int32_t lh = pane_.sizes.layerHeight;
    const KindBrushes kind = brushesOf(Edit::EffectManager::getObjectType(object));
    if (object.selected) {
        // A selected bar is one flat colour, and it also goes without the sound and clipping
        // bands.
        fillRect(a, kBand, b, lh, resources().brush(kind.selected));
    } else {
        fillGradientHorizontal(a, kBand, b, lh, resources().gradient(kind.normal));
        paintBands(object, a, b);
    }
    // Under 6 pixels a bar gets its fill only: no waveform, name or section marks.
    if (b - a < kBand)
        return;
    const BarView v = view();
    // The waveform is painted as part of this test, so the order of the conditions matters:
    // paintWaveform runs only if all the others hold, and its result says whether the name gives
    // way.
    const bool nameHidden = pane_.options.displayWaveform != 0 && layerShown && showsWaveform(object) &&
                            paintWaveform(handle, a, b);
    // With the option on, the name of a bar that starts left of the view is held at its edge: a =
    // -300 gives 1, where it would otherwise be -296.
    const int32_t left =
        pane_.options.displayObjectNameFromHead != 0 ? std::max(1, a + kNameInset) : a + kNameInset;
    if (b - left > 0 && !nameHidden) {
        const int32_t textTop = pane_.objectTextOffset;
        auto clip = beginDraw(left, textTop, b, lh, false);
        const Canvas::ShapedText& name =
            names_.get(nameFormat_.get()->font, object.effects.front()->getDisplayName());
        const bool enabled = layerShown && objectEnabled(object);
        drawShapedText(name, 0, 0, resources().brush(enabled ? BrushSlot::Text : BrushSlot::TextDisable));
    }
    const Media::Brush& mark = resources().brush(BrushSlot::ObjectSection);
    // Section points count from 1 while their offsets are stored from 0 and measured from the
    // object's start. Each mark is a small triangle in the strip above the bar, pointing down at
    // the middle of its frame and cut at the bar's sides.
    for (int32_t k = 1; k <= object.sectionPointCount(); ++k) {
        const float m =
            float(frameMiddle(int64_t(object.start) + object.sections[size_t(k - 1)], v.firstFrame, v.zoom));
        const Canvas::Point corners[3] = {
            {std::max(float(a), m - 4), 2.0f}, {std::min(float(b), m + 5), 2.0f}, {m + 0.5f, float(kBand)}};
        fillPath(corners, mark);
    }
}

bool EditLayerObjectControl::paintWaveform(const Edit::ObjectHandle& object, int32_t a, int32_t b) {
    const int32_t width = fullRect().width, lh = pane_.sizes.layerHeight;
    // Only columns on the screen are sampled, as each one costs a position lookup. If none remain,
    // the false result lets the name be drawn.
    const int32_t first = std::max(a, 0), bound = std::min(b, width) - 1;
    if (first >= bound)
        return false;
    const Effect::EffectBase& input = *object->effects.front();
    const std::shared_ptr<Media::WaveformBuffer> wave = input.getWaveform();
    if (!wave)
        return false;
    // Chooses both the brush and the return value, so the two always agree: if the name is to
    // vanish, the waveform has its own colour.
    const bool hideName = pane_.options.hideObjectNameWaveform != 0 || object == hover_.object;
    const Media::Brush& brush =
        resources().brush(hideName ? BrushSlot::ObjectWaveform0 : BrushSlot::ObjectWaveform1);
    const BarView v = view();
    double start = double(v.firstFrame) + double(first) * 10000 / v.zoom;
    // Comes to 10000 / zoom frames per pixel column, for example half a frame at zoom 20000.
    const double step = (double(v.firstFrame) + double(bound) * 10000 / v.zoom - start) / (bound - first);
    // A lone bar whose start is dragged keeps its sound where it was on the screen.
    if (dragMode_ == ObjectDragMode::StartEdge && scene().selection.size() == 1 && object->selected)
        start += double(int64_t(object->start) - edgeDragStart_);
    // One object serves all columns; positionAt renews just the frame, time and section before
    // each lookup.
    Render::RenderObject frame;
    frame.scene = &scene();
    frame.object = object;
    frame.objectFrames = object->frames();
    const auto positionAt = [&](double time) {
        frame.frame = int32_t(time);
        frame.time = time;
        Effect::getSectionPosition(frame.section, frame.objectFrames, frame.frame, time);
        return double(input.getWaveformPosition(frame));
    };
    const bool absolute = pane_.options.displayAbsoluteWaveform != 0;
    // A column spans the stretch between two positions, and the right one is reused as the left
    // one of the next column, so n columns need n + 1 lookups.
    double previous = positionAt(start);
    for (int32_t x = first; x < bound; ++x) {
        const double current = positionAt(start + step * (x - first + 1));
        // The exchange stands before the range test, so a skipped column still moves the left
        // position on.
        const double p = std::exchange(previous, current);
        if (std::trunc(p) < 0 || std::trunc(current) < 0 || std::trunc(p) >= wave->entries ||
            std::trunc(current) >= wave->entries)
            continue;
        Peak peak = columnPeak(*wave, p, current);
        // Turns the swing round 128 into a height from the bottom. A low of 100 and a high of 140
        // differ from it by 28 and 12, which gives 56; the largest swing, 128, gives 256 and so
        // the full height below the strip.
        if (absolute)
            peak = {2 * std::max(std::abs(peak.low - 128), std::abs(peak.high - 128)), 0};
        // Sample values from 0 to 256 are scaled to the lh - 6 pixels under the strip, counted up
        // from the bottom. In a row of 30 pixels, a high of 56 ends 56 * 24 / 256 = 5 pixels above
        // it.
        fillRect(x, lh - peak.high * (lh - kBand) / 256, x + 1, lh - peak.low * (lh - kBand) / 256, brush);
    }
    return hideName;
}

void EditLayerObjectControl::paintBands(const Edit::Object& object, int32_t a, int32_t b) {
    const int32_t lh = pane_.sizes.layerHeight;
    // In a row of 30 pixels the bar runs from 6 to 30 and this band starts at 35 / 2 + 1 = 18, the
    // middle. The clipping band starts at 27 and is drawn second, so it lies over the sound band.
    if (carriesSound(object))
        fillGradientVertical(a, (lh + kBand - 1) / 2 + 1, b, lh,
                             resources().gradient(BrushSlot::ObjectAudioFade));
    if (object.clipping)
        fillGradientVertical(a, (lh + kBand - 1) * 3 / 4 + 1, b, lh,
                             resources().gradient(BrushSlot::ClippingObjectFade));
}

void EditLayerObjectControl::paintHover(int32_t layer, int64_t lastFrame) {
    const Edit::ObjectHandle& object = hover_.object;
    if (!object || object->layer != layer)
        return;
    const BarView v = view();
    if (object->end < v.firstFrame || object->start > lastFrame)
        return;
    const int32_t width = fullRect().width, lh = pane_.sizes.layerHeight;
    const int32_t a = clampPixel(v.xOf(object->start), width),
                  b = clampPixel(v.xOf(int64_t(object->end) + 1), width);
    // The same one-pixel minimum as in paintBars, so the outline of a tiny bar does not collapse.
    const int32_t b2 = a == b ? b + 1 : b;
    const Media::Brush& select = resources().brush(BrushSlot::BorderSelect);
    // The outline is for unselected bars. A selected one shows just the edge being dragged, if
    // there is one.
    if (!object->selected)
        drawRectangle(a, kBand, b2, lh, resources().brush(BrushSlot::ObjectHover), 2, nullptr);
    else if (dragMode_ == ObjectDragMode::StartEdge)
        drawLine(a, kBand, a, lh, select, 2, nullptr);
    else if (dragMode_ == ObjectDragMode::EndEdge)
        drawLine(std::max(a, b - 1), kBand, std::max(a, b - 1), lh, select, 2, nullptr);
    // The index was taken at the last pointer move and the object may have lost section points
    // since, so it is checked before it is used on sections.
    if (hover_.hit.part != BarPart::Section || hover_.hit.section < 1 ||
        hover_.hit.section > object->sectionPointCount())
        return;
    const int64_t point = int64_t(object->start) + object->sections[size_t(hover_.hit.section - 1)];
    const float m = float(frameMiddle(point, v.firstFrame, v.zoom));
    if (b2 - a > 3) {
        const Canvas::Point corners[3] = {
            {std::max(float(a), m - 4), 2.0f}, {std::min(float(b), m + 5), 2.0f}, {m + 0.5f, float(kBand)}};
        fillPath(corners, select);
    }
    if (object->selected && dragMode_ == ObjectDragMode::SectionPoint)
        drawLine(int32_t(m), kBand, int32_t(m), lh, select, 2, nullptr);
}

void EditLayerObjectControl::paintFocus(int32_t layer, int64_t lastFrame) {
    const Edit::ObjectHandle& object = focus_;
    // A selected bar already stands out by its colour, so the focus outline is left off.
    if (!object || object->layer != layer || object->selected)
        return;
    const BarView v = view();
    if (object->end < v.firstFrame || object->start > lastFrame)
        return;
    const int32_t width = fullRect().width;
    const float lh = float(pane_.sizes.layerHeight);
    const int32_t a = clampPixel(v.xOf(object->start), width),
                  b = clampPixel(v.xOf(int64_t(object->end) + 1), width);
    // The half pixels put the thin line on pixel centres and inside the bar. The fifth point
    // repeats the first to close the outline.
    const float left = float(a) + 0.5f, right = float(a == b ? b + 1 : b) - 0.5f;
    const Canvas::Point outline[5] = {{left, kBand + 0.5f},
                                      {right, kBand + 0.5f},
                                      {right, lh - 0.5f},
                                      {left, lh - 0.5f},
                                      {left, kBand + 0.5f}};
    drawPath(outline, 5, resources().brush(BrushSlot::BorderSelect), 1.2f,
             strokeStyles_[Resource::StrokeStyleList::Anchor].createResource().get());
}

void EditLayerObjectControl::paintCursor(int64_t lastFrame) {
    const Edit::Scene& s = scene();
    const BarView v = view();
    const int64_t frame = s.cursorFrame;
    if (frame < v.firstFrame || frame > lastFrame)
        return;
    const int32_t width = fullRect().width, lh = pane_.sizes.layerHeight;
    const int32_t a = clampPixel(v.xOf(frame), width), b = clampPixel(v.xOf(frame + 1), width);
    // A frame narrower than two pixels is marked by a line; a wider one is filled over its whole
    // width.
    if (b - a < 2) {
        drawLine(a, 1, a, lh, resources().brush(BrushSlot::FrameCursor), 1, nullptr);
        return;
    }
    fillRect(a, 1, b, lh, resources().brush(BrushSlot::FrameCursorWide));
}

// ---- saved picture ----

void EditLayerObjectControl::restoreSavedPicture() {
    const Window::Rect& full = fullRect();
    // The region is the whole control, as it was when the columns were saved, so they return to
    // the same place. Callers also come here when nothing has been saved.
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    savedPicture_.popImage();
}

void EditLayerObjectControl::drawPlaybackCursor() {
    const Edit::Scene& s = scene();
    const BarView v = view();
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    const int64_t frame = s.playFrame;
    if (frame < v.firstFrame || frame > lastConsideredFrame(full.width) || visible.width < 1)
        return;
    const int32_t a = clampPixel(v.xOf(frame), full.width), b = clampPixel(v.xOf(frame + 1), full.width);
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    // Saved before the cursor is drawn, or the cursor would be part of the picture put back later.
    // The extra column keeps the width at 1 or more when the frame is under a pixel wide and a
    // equals b. Nothing is restored first here, so a caller that moves the cursor has to call
    // restoreSavedPicture itself.
    savedPicture_.pushImage(*this, a, b - a + 1, full.height);
    const Media::Brush& brush = resources().brush(BrushSlot::PlayerCursor);
    if (b - a < 2)
        drawLine(a, 1, a, full.height, brush, 1, nullptr);
    else
        fillRect(a, 1, b, full.height, brush);
}

void EditLayerObjectControl::drawGuideLine(int32_t frame) {
    // The old line goes first, even if the new frame turns out to be off the screen. Otherwise it
    // would stay visible, or be saved as part of the picture.
    restoreSavedPicture();
    const BarView v = view();
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (frame < v.firstFrame || frame > lastConsideredFrame(full.width) || visible.width < 1)
        return;
    const int64_t a = v.xOf(frame), b = v.xOf(int64_t(frame) + 1);
    // The middle of the frame: with a = 10 and b = 14 the line is at 12.
    const int32_t x = clampPixel(a + (b - a) / 2, full.width);
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    savedPicture_.pushImage(*this, x, 1, full.height);
    drawLine(x, 1, x, full.height, resources().brush(BrushSlot::GuideLine), 1, nullptr);
}

} // namespace Component
