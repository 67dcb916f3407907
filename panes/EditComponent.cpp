/*
 * Drives the timeline pane, which keeps one scene's scroll position, zoom and cursor in step with
 * its bars, gauges and object area. User input on the controls and notices from the event service
 * both end in the two scroll updates, which clamp the position, store it in the scene and tell
 * whether a bar changed. That answer decides which controls are painted again. Pixels and frames
 * are converted with the scene's zoom, so a new zoom must be stored before the horizontal range is
 * computed. The last painted cursor frame is remembered, so that a notice about a move already
 * drawn costs nothing.
 */
#include "panes/EditComponent.h"

#include "controls/RectControl.h"
#include "controls/ScrollBar.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "controls/ZoomGauge.h"
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "panes/EditLayerObjectControl.h"
#include "panes/LayerHeaderControl.h"
#include "panes/TimeGaugeControl.h"
#include "panes/TimelineCoordinates.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiLoop.h"
#include "render/RenderWorkerBase.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace Component {

namespace {

constexpr uint32_t kShiftKey = 0x10;
constexpr int32_t kFrameLineStep = 100;
// Zoom is in ten-thousandths of a pixel per frame: 10000 draws one pixel per frame, 5000 half a
// pixel.
constexpr int32_t kDefaultZoom = 10000;
constexpr int32_t kObjectBand = 6; // the top of an object bar that its text leaves free

// Saturates instead of wrapping: 3000000000 becomes 2147483647. Frame and pixel products are
// computed in 64 bits and pass through here before they are stored.
int32_t toInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A size of the style's [Layout]; zero or less would leave no room to draw, so it fails as a missing
// value does.
int32_t readLayoutSize(const char* key) {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    assert(settings && "the timeline needs the settings service");
    const System::IniFile::VALUE& value = settings->layout.getValue(key);
    const int32_t size = value.toInt();
    if (size > 0)
        return size;
    throw System::Error::withNoteFormat("System::IniFile::VALUE::toInt",
                                        "ini file parameter invalid format(int) or undefined.", u"%s",
                                        value.getErrorNote().c_str());
}

EditComponent::LayoutSizes readLayoutSizes() {
    // In this order, so that the first bad key is the one named.
    const int32_t timeGaugeHeight = readLayoutSize("TimeGaugeHeight");
    const int32_t layerHeaderWidth = readLayoutSize("LayerHeaderWidth");
    const int32_t layerHeight = readLayoutSize("LayerHeight");
    return {timeGaugeHeight, layerHeaderWidth, layerHeight};
}

// The edit service has to exist before the pane is made. The pane keeps a plain pointer to it, so
// the service must also outlive the pane.
Edit::EditService& requireEditService() {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the timeline needs the edit service");
    return *edit;
}

// What a switch of the options submenu does after it flipped.
enum class AfterFlip { Nothing, Repaint, Relayout, FollowFocus };

// One row of the options submenu. `value` points at the live switch, which belongs either to the
// pane's own options or to the edit service's, so a flip needs no copying back.
struct OptionItem {
    const char16_t* text;
    int32_t* value;
    AfterFlip after;
};

} // namespace

// ---- EditDisplayOptions ----

EditDisplayOptions::EditDisplayOptions() : document(Setting::getSettingDocument()) {
    // The binding is made last and is also the last member declared, so it is destroyed first,
    // while the parameters, their group and the document it works with still exist.
    binding.emplace(group, *document);
}

// ---- EditComponent::SceneButtonControl ----

EditComponent::SceneButtonControl::SceneButtonControl(EditComponent& pane, Window::ControlHost& host,
                                                      Resource::TextFormatList& formats)
    : TextButtonControl(host, 0, 0, 1, 1, pane.scene().displayName(), formats), pane_(pane) {
    receivesRButton = true;
    clickCallback = [this](ButtonControl&) { showSceneMenu(); };
}

// Lists the project's scenes as radio items with the current one checked. Choosing one asks the
// edit service to switch; the pane itself follows through its scene listener.
void EditComponent::SceneButtonControl::showSceneMenu() {
    Edit::EditService& edit = pane_.editService();
    const int32_t current = pane_.scene().id;
    Window::PopupMenu menu;
    for (const Edit::SceneHandle& scene : edit.project.getSceneList()) {
        const int32_t id = scene->id;
        // The action keeps the scene's id by value, because the loop variable is gone by the time
        // the menu is shown.
        const Window::MenuItem item =
            menu.insertItem(scene->displayName(), [&edit, id] { edit.updateScene(id); });
        Window::BaseMenu::setRadioItem(item);
        item.menu->setItemChecked(item.id, id == current);
    }
    menu.show();
}

void EditComponent::SceneButtonControl::onRButtonDown(int32_t, int32_t) {
    Window::PopupMenu menu;
    // The edit service decides what can be done with the current scene. An entry that is not
    // enabled is still listed, and each action is moved out because the entry is used once.
    for (Edit::MenuItem& entry : pane_.editService().sceneMenu(pane_.scene().id)) {
        const Window::MenuItem item = menu.insertItem(entry.text, std::move(entry.action));
        item.menu->setItemEnabled(item.id, entry.enabled);
    }
    menu.show();
}

void EditComponent::SceneButtonControl::onMouseHover() {
    // Read when shown: the scene and its settings change under the button.
    toolTipText = pane_.scene().getInformationText();
    // Called last, so that the base handler finds the new text in place.
    TextButtonControl::onMouseHover();
}

// ---- EditComponent ----

EditComponent::EditComponent(Resource::TextFormatList& formats)
    : WindowClientRenderTarget(u"レイヤー編集", "Window.edit", {0.2f, 0.7f, 0.5f, 1.0f, 3, true}, 0),
      sizes(readLayoutSizes()),
      headerTextOffset(rowTextOffset(sizes.layerHeight,
                                     formats[Resource::TextFormatList::LayerObject].getLineHeight(), 0)),
      objectTextOffset(rowTextOffset(
          sizes.layerHeight, formats[Resource::TextFormatList::LayerObject].getLineHeight(), kObjectBand)),
      formats_(formats), edit_(&requireEditService()) {
    // The controls come first, because placing them dereferences them and the listeners use them.
    // By now edit_ is set, which the scene button needs: its constructor already reads the current
    // scene's name.
    createControls(formats);
    registerListeners();
    placeControls();
}

// Defined here and not in the header, where the control classes are just declared: destroying the
// unique_ptr members needs their full types.
EditComponent::~EditComponent() = default;

// Hands out the slot itself and not the pane, so that it can be filled, emptied and replaced
// through the reference. It may hold null.
std::unique_ptr<EditComponent>& EditComponent::instance() {
    static std::unique_ptr<EditComponent> pane;
    return pane;
}

void EditComponent::recreateClient() {
    if (!instance())
        throw System::Error::withNote("System::Singleton<class Component::EditComponent>::recreateInstance",
                                      "singleton instance not created.");
    // Asked from a handler of the pane itself (its window menu): the pane goes once that has returned.
    Platform::Ui::UiLoop* loop = Platform::Ui::UiLoop::instance();
    assert(loop && "the pane is rebuilt from the UI loop");
    loop->post([] {
        // The slot is looked up again when the task runs, and nothing is captured, since the pane
        // may have gone in the meantime.
        std::unique_ptr<EditComponent>& slot = instance();
        if (!slot)
            return;
        // formats_ refers to a list outside the pane, so this reference stays good after the
        // reset.
        Resource::TextFormatList& formats = slot->formats_;
        // The old pane goes before the new one is built, so its display switches are stored before
        // the new one loads them. If the constructor throws, the slot stays empty.
        slot.reset();
        slot = std::make_unique<EditComponent>(formats);
        slot->setShow(true);
    });
}

// Looked up at each call, because the current scene can change. A reference taken from here should
// not be kept across a scene switch.
Edit::Scene& EditComponent::scene() const {
    const Edit::SceneHandle& current = edit_->currentScene();
    assert(current);
    return *current;
}

int64_t EditComponent::frameAt(int64_t x) const {
    const Edit::Scene& s = scene();
    return frameAtX(s.displayFrame, x, s.zoom.value);
}

int64_t EditComponent::xOf(int64_t frame) const {
    const Edit::Scene& s = scene();
    return xOfFrame(s.displayFrame, frame, s.zoom.value);
}

EditLayerHeaderControl& EditComponent::layerHeaders() const {
    return *layerHeaders_;
}

EditLayerObjectControl& EditComponent::objectArea() const {
    return *objectArea_;
}

void EditComponent::createControls(Resource::TextFormatList& formats) {
    const int32_t gauge = sizes.timeGaugeHeight, header = sizes.layerHeaderWidth;
    // Placed for real by placeControls; the sizes here only pick each bar's direction.
    corner_ = std::make_unique<Control::RectControl>(controls, 0, 0, header, gauge);
    corner_->fillBrush = Window::BrushSlot::Background;
    sceneButton_ = std::make_unique<SceneButtonControl>(*this, controls, formats);
    timeGauge_ = std::make_unique<TimeGaugeControl>(*this, controls, header, 0, 0, gauge, formats);
    layerHeaders_ = std::make_unique<EditLayerHeaderControl>(*this, controls, 0, gauge, header, 0,
                                                             formats[Resource::TextFormatList::LayerObject]);
    // A change in a header row redraws that layer's bars as well, not just the header.
    layerHeaders_->rowCallback = [this](int32_t layer) { repaintLayer(layer); };
    objectArea_ = std::make_unique<EditLayerObjectControl>(*this, controls, header, gauge, 0, 0,
                                                           formats[Resource::TextFormatList::LayerObject]);
    zoomGauge_ = std::make_unique<Control::ZoomGaugeControl>(controls, 0, 0, header, 1);
    horizontalBar_ = std::make_unique<Control::ScrollBarControl>(controls, header, 0, 0, 1);
    verticalBar_ = std::make_unique<Control::ScrollBarControl>(controls, 0, 0, 1, 0);

    // A plain pointer to a control this pane owns; it can be set only once the object area has
    // been made.
    timeGauge_->objectArea = objectArea_.get();
    // Puts the default in place of a value that FrameZoom does not accept, writing it back through
    // the reference.
    zoomGauge_->zoom.setFunction([](int32_t& value) {
        if (!Edit::FrameZoom::isValid(value))
            value = kDefaultZoom;
    });
    zoomGauge_->onChange = [this](Control::ZoomGaugeControl&, const Edit::FrameZoom& zoom) {
        setZoomAt(zoom, scene().cursorFrame);
    };
    // The inner max keeps the upper bound at 0 or more, as std::clamp requires. The scene's own
    // cursor frame is passed on, so dragging a bar moves the view and leaves the cursor alone.
    verticalBar_->onChange = [this](Control::ScrollBarControl&, int32_t start) {
        const Edit::Scene& s = scene();
        scrollTo(std::clamp(start, 0, std::max(0, layerMaximum - visibleLayerCount)), s.displayFrame,
                 s.cursorFrame);
    };
    horizontalBar_->onChange = [this](Control::ScrollBarControl&, int32_t start) {
        const Edit::Scene& s = scene();
        scrollTo(s.displayLayer, std::clamp(start, 0, std::max(0, frameMaximum - visibleFrameCount)),
                 s.cursorFrame);
    };
}

void EditComponent::placeControls() {
    const int32_t sb = Setting::ScrollBarSize, gauge = sizes.timeGaugeHeight, header = sizes.layerHeaderWidth;
    // The scroll row sits at the bottom, or at the top above the time gauge.
    const bool up = options.displayScrollBarUp != 0;
    // Negative positions count from the far edge, and a size of zero or less ends that many pixels
    // before it. With a 16-pixel bar, the row at the bottom gives rowY -16, top 0 and bottom -16,
    // so the content stops above it. At the top they are 0, 16 and 0, so the content starts below
    // it and runs to the lower edge.
    const int32_t rowY = up ? 0 : -sb, top = up ? sb : 0, bottom = up ? 0 : -sb;
    verticalBar_->setLayout(-sb, 0, sb, 0);
    corner_->setLayout(0, top, header, gauge);
    // Smaller than the corner behind it, whose background shows for 2 pixels above the button, 4
    // below and 3 to its right.
    sceneButton_->setLayout(0, top + 2, header - 3, gauge - 6);
    timeGauge_->setLayout(header, top, -sb, gauge);
    layerHeaders_->setLayout(0, top + gauge, header, bottom);
    objectArea_->setLayout(header, top + gauge, -sb, bottom);
    zoomGauge_->setLayout(0, rowY, header, sb);
    horizontalBar_->setLayout(header, rowY, -sb, sb);
    layoutControls(controls);
}

void EditComponent::registerListeners() {
    Event::EventService& events = eventService();
    const void* owner = listenerOwner();
    events.frameListeners.add(owner, [this](int frame) { onCursorFrameChanged(frame); });
    // The notice is not used to find a layer, so -1 asks for a refresh of the whole view.
    events.objectUpdatedListeners.add(owner,
                                      [this](const std::shared_ptr<Edit::Object>&) { refreshView(-1); });
    events.sceneListeners.add(owner, [this](int) { onSceneChanged(); });
    // Whoever sets the frame range, the gauge shows its band at once.
    events.selectionRangeListeners.add(owner, [this](int, int) { timeGauge_->procPaint(); });
    // Renders of other kinds are ignored here; just those made for playback move the cursor.
    events.videoRenderedListeners.add(owner, [this](Render::RenderTaskType kind, int frame) {
        if (kind == Render::RenderTaskType::Playback)
            onPlaybackFrame(frame);
    });
    // During playback only the cursor's columns are redrawn, so the object area is painted in full
    // once it stops.
    events.playStateListeners.add(owner, [this](bool playing) {
        if (!playing)
            objectArea_->procPaint();
    });
}

void EditComponent::procPaint() {
    auto scope = beginClientDraw();
    paintControls(controls);
}

// Recomputes the scroll ranges for the current client size, then places the controls. Both updates
// are forced, so the ranges can shrink as well as grow. Nothing is painted here; a caller that
// needs the result on screen paints afterwards.
void EditComponent::procMove() {
    const Edit::Scene& s = scene();
    applySceneZoom(s.zoom);
    updateVerticalScroll(s.displayLayer, true);
    updateHorizontalScroll(s.displayFrame, true);
    placeControls();
}

bool EditComponent::updateVerticalScroll(int32_t topLayer, bool force) {
    Edit::Scene& s = scene();
    const int32_t available = clientRect().height - sizes.timeGaugeHeight - Setting::ScrollBarSize;
    // The extra one covers a row that is partly visible: 500 free pixels at 24 per row give 20 + 1
    // = 21. In a very small pane the free height is negative, and the count stops at 0.
    visibleLayerCount = std::max(available / sizes.layerHeight + 1, 0);
    // Leaves half a page of empty layers after the last used one: with 21 visible and 30 as the
    // last used, the maximum is 30 + 10 = 40.
    const int32_t maximum = std::max(visibleLayerCount, s.lastUsedLayer + visibleLayerCount / 2);
    // Without force the range only grows, so scrolling never shortens it. A forced call sets it to
    // what the scene needs now.
    if (maximum > layerMaximum || force)
        layerMaximum = maximum;
    const int32_t top = std::clamp(topLayer, 0, std::max(0, layerMaximum - visibleLayerCount));
    s.displayLayer = top;
    Control::ScrollBarControl& bar = *verticalBar_;
    // False means the bar already shows this position and range, and callers then skip painting
    // it.
    if (bar.start() == top && bar.maximum == layerMaximum)
        return false;
    bar.minimum = std::min(layerMaximum, 0);
    bar.maximum = std::max(layerMaximum, 0);
    bar.setPosition(top, toInt32(int64_t(top) + visibleLayerCount));
    return true;
}

// Works as the vertical update does, with frames in place of layers, and also tells the view range
// listeners when the visible part changes.
bool EditComponent::updateHorizontalScroll(int32_t firstFrame, bool force) {
    Edit::Scene& s = scene();
    const int64_t available = clientRect().width - sizes.layerHeaderWidth - Setting::ScrollBarSize;
    // Pixels to frames, rounded down, plus one for a partly visible frame: 1000 pixels at zoom
    // 5000 give 2000 + 1 = 2001. The product is taken in 64 bits.
    visibleFrameCount = toInt32(std::max<int64_t>(available * 10000 / s.zoom.value + 1, 0));
    const int32_t maximum =
        toInt32(std::max<int64_t>(visibleFrameCount, int64_t(s.lastFrame) + visibleFrameCount / 2));
    if (frameMaximum <= maximum || force)
        frameMaximum = maximum;
    const int32_t first = std::clamp(firstFrame, 0, std::max(0, frameMaximum - visibleFrameCount));
    // The scene is updated before the notice goes out, so a listener that reads it sees the new
    // range. An unchanged range sends nothing.
    if (s.displayFrame != first || s.visibleFrameCount != visibleFrameCount) {
        s.displayFrame = first;
        s.visibleFrameCount = visibleFrameCount;
        eventService().viewRangeListeners.notify(first, visibleFrameCount);
    }
    Control::ScrollBarControl& bar = *horizontalBar_;
    if (bar.start() == first && bar.maximum == frameMaximum)
        return false;
    bar.minimum = std::min(frameMaximum, 0);
    bar.maximum = std::max(frameMaximum, 0);
    bar.lineStep = kFrameLineStep;
    bar.setPosition(first, toInt32(int64_t(first) + visibleFrameCount));
    return true;
}

void EditComponent::applySceneZoom(const Edit::FrameZoom& zoom) {
    Edit::Scene& s = scene();
    // Copied first, because callers also pass the scene's own zoom, which the next line writes to.
    const int32_t value = zoom.value;
    s.zoom.set(value);
    zoomGauge_->zoom.set(value);
    zoomGauge_->level = Edit::FrameZoom::indexOf(value);
    // The number of visible frames depends on the zoom, so the range is recomputed around the same
    // first frame.
    updateHorizontalScroll(s.displayFrame, false);
}

void EditComponent::setZoomAt(const Edit::FrameZoom& zoom, int32_t frame) {
    // Must be read before the zoom changes. Say frame 100 lies at x 50 with the view starting at
    // 50 and zoom 10000: at zoom 20000 the new start is 100 - 50 * 10000 / 20000 = 75, which puts
    // the frame at x 50 again. Near either end of the range the clamp wins, and the frame shifts.
    const int64_t offset = xOf(frame);
    applySceneZoom(zoom);
    updateHorizontalScroll(toInt32(frame - offset * 10000 / scene().zoom.value), false);
    auto scope = beginClientDraw();
    zoomGauge_->procPaint();
    horizontalBar_->procPaint();
    timeGauge_->procPaint();
    objectArea_->procPaint();
}

// The common path for moving the view, the cursor or both. Positions may be out of range, since
// each is clamped, and nothing is painted if neither bar nor cursor changed.
void EditComponent::scrollTo(int32_t layer, int32_t frame, int32_t cursorFrame) {
    const bool vertical = updateVerticalScroll(layer, false);
    const bool horizontal = updateHorizontalScroll(frame, false);
    Edit::Scene& s = scene();
    const int32_t cursor = std::clamp(cursorFrame, 0, s.lastFrame);
    const bool cursorMoved = cursor != s.cursorFrame;
    if (cursorMoved) {
        // Stored before the selection is extended, so range listeners already see the new cursor.
        s.cursorFrame = cursor;
        setFrameSelection(cursor);
    }
    if (!vertical && !horizontal && !cursorMoved)
        return;
    // A moved cursor counts as a horizontal change, because the time gauge has to be painted again
    // too.
    repaint(vertical, horizontal || cursorMoved);
    paintedCursorFrame = s.cursorFrame;
}

void EditComponent::setCursorFrameAt(int32_t x) {
    const Edit::Scene& s = scene();
    const int64_t frame = frameAt(x);
    // Several pixels can fall on one frame, so small mouse moves end here without painting.
    if (frame == s.cursorFrame)
        return;
    const int32_t width = objectArea_->fullRect().width;
    int64_t first = s.displayFrame;
    // Left of the area, the view scrolls back by the overshoot: x of -20 at zoom 5000 is 40
    // frames. On the right the first pixel outside is already 1, so x of width + 9 at that zoom
    // scrolls 10 * 10000 / 5000 = 20 frames ahead, up to the end of the range.
    if (x < 0)
        first = std::max<int64_t>(0, first - int64_t(-x) * 10000 / s.zoom.value);
    else if (x >= width)
        first = std::min<int64_t>(int64_t(frameMaximum) - visibleFrameCount,
                                  first + (int64_t(x) - width + 1) * 10000 / s.zoom.value);
    scrollTo(s.displayLayer, toInt32(first), toInt32(frame));
    // Passes the scene's cursor and not `frame`, which may lie outside the scene, while scrollTo
    // has clamped the cursor. The painting is done by now, so a notice for this frame finds it
    // equal to paintedCursorFrame and returns.
    edit_->setCurrentFrame(s.cursorFrame);
}

bool EditComponent::shiftDown() const {
    return mouseService().devices().isKeyDown(kShiftKey);
}

void EditComponent::setFrameSelection(int32_t frame) {
    Edit::Scene& s = scene();
    // Without Shift, or with the mode off, a move just sets the anchor, and an existing range
    // stays as it is. With both, the range spans anchor and frame in either direction: from anchor
    // 100, frame 130 gives 100 to 130, and frame 80 then gives 80 to 100.
    if (!edit_->options.moveFrameSelectRangeMode || !shiftDown()) {
        s.selectionAnchor = frame;
        return;
    }
    const int32_t start = std::min(s.selectionAnchor, frame), end = std::max(s.selectionAnchor, frame);
    if (start == s.selectionFirst && end == s.selectionLast)
        return;
    s.selectionFirst = start;
    s.selectionLast = end;
    eventService().selectionRangeListeners.notify(start, end);
}

// -1 in both ends stands for no selection. The anchor is kept, so a later Shift move still starts
// from it.
void EditComponent::clearFrameSelection() {
    Edit::Scene& s = scene();
    if (s.selectionFirst == -1 && s.selectionLast == -1)
        return;
    s.selectionFirst = -1;
    s.selectionLast = -1;
    eventService().selectionRangeListeners.notify(-1, -1);
}

void EditComponent::onCursorFrameChanged(int32_t frame) {
    if (frame == paintedCursorFrame)
        return;
    setFrameSelection(frame);
    const Edit::Scene& s = scene();
    const bool visible =
        s.displayFrame <= frame && int64_t(frame) <= int64_t(s.displayFrame) + visibleFrameCount;
    // Brings the cursor to the middle of the view: frame 5000 with 1000 visible starts the view at
    // 4500. The clamp may place it off centre near the ends.
    if (!visible)
        updateHorizontalScroll(toInt32(int64_t(frame) - visibleFrameCount / 2), false);
    repaint(false, true);
    paintedCursorFrame = s.cursorFrame;
}

void EditComponent::onPlaybackFrame(int32_t frame) {
    const Edit::Scene& s = scene();
    const bool visible =
        s.displayFrame <= frame && int64_t(frame) <= int64_t(s.displayFrame) + visibleFrameCount;
    if (visible) {
        // Only the columns of the last cursor and the new one change while playing.
        objectArea_->restoreSavedPicture();
        objectArea_->drawPlaybackCursor();
        return;
    }
    // Page turning: the playing frame goes to the left edge.
    updateHorizontalScroll(frame, false);
    repaint(false, true);
}

void EditComponent::onSceneChanged() {
    Edit::Scene& s = scene();
    // The zoom comes first because the horizontal range is computed from it. The updates after it
    // are forced, since the maxima still belong to the scene shown before.
    applySceneZoom(s.zoom);
    updateVerticalScroll(s.displayLayer, true);
    updateHorizontalScroll(s.displayFrame, true);
    sceneButton_->label = s.displayName();
    // The next Shift selection starts from this scene's cursor, not from an anchor left from its
    // last use.
    s.selectionAnchor = s.cursorFrame;
    procPaint();
    paintedCursorFrame = s.cursorFrame;
}

void EditComponent::refreshView(int32_t layer) {
    Edit::Scene& s = scene();
    // Forced, because an edit can shorten the scene as well as lengthen it.
    const bool vertical = updateVerticalScroll(s.displayLayer, true);
    const bool horizontal = updateHorizontalScroll(s.displayFrame, true);
    // Removing the last objects can leave the cursor past the new end; it is then pulled back to
    // the last frame.
    const bool cursorOutside = s.cursorFrame < 0 || s.cursorFrame > s.lastFrame;
    if (cursorOutside) {
        s.cursorFrame = std::clamp(s.cursorFrame, 0, s.lastFrame);
        setFrameSelection(s.cursorFrame);
    }
    // Painting one row is enough only if the bars and cursor stayed where they were; otherwise the
    // other rows would be out of place.
    if (layer >= 0 && !vertical && !horizontal && !cursorOutside) {
        objectArea_->paintObjects(layer);
        paintedCursorFrame = s.cursorFrame;
        return;
    }
    repaint(vertical, horizontal || cursorOutside);
    paintedCursorFrame = s.cursorFrame;
}

void EditComponent::repaintLayer(int32_t layer) {
    // The named scope lasts to the end of the function, which puts both paints in one draw.
    auto scope = beginClientDraw();
    layerHeaders_->paintRow(layer);
    objectArea_->paintObjects(layer);
}

void EditComponent::repaint(bool vertical, bool horizontal) {
    auto scope = beginClientDraw();
    if (vertical) {
        verticalBar_->procPaint();
        layerHeaders_->procPaint();
    }
    if (horizontal) {
        horizontalBar_->procPaint();
        timeGauge_->procPaint();
    }
    objectArea_->procPaint();
}

// ---- menus ----

void EditComponent::appendWindowMenu(Window::PopupMenu& menu) {
    // The pane's own entries go above those the base class adds.
    appendOptionsMenu(menu);
    WindowClient::appendWindowMenu(menu);
}

void EditComponent::appendOptionsMenu(Window::BaseMenu& menu) {
    // Any positive value counts as on and flips to 0; zero or a negative one flips to 1. Check
    // marks are set while the menu is built, so the handlers need not touch them.
    const Window::MenuItem grid = menu.insertItem(u"グリッド(BPM)の表示", [this] {
        options.tempoGrid = options.tempoGrid > 0 ? 0 : 1;
        System::Log::info("Edit::EditCommand::setTempoGrid", "set tempo grid enable=%d", options.tempoGrid);
        procPaint();
    });
    grid.menu->setItemChecked(grid.id, options.tempoGrid > 0);
    const Window::MenuItem waveform = menu.insertItem(u"音声波形の表示", [this] {
        options.displayWaveform = options.displayWaveform > 0 ? 0 : 1;
        System::Log::info("Edit::EditCommand::setWaveform", "set waveform enable=%d",
                          options.displayWaveform);
        procPaint();
    });
    waveform.menu->setItemChecked(waveform.id, options.displayWaveform > 0);
    menu.insertSeparator();

    Window::BaseMenu sub(menu, u"オプション");
    sub.insertItem(u"グリッド(BPM)の設定", [this] { editTempoGrid(); });
    Edit::EditOptions& keys = edit_->options;
    const OptionItem items[] = {
        {u"選択オブジェクトの追従", &keys.moveFrameFollowFocusObject, AfterFlip::FollowFocus},
        {u"シングルクリックでオブジェクトをフォーカス(レイヤー)", &keys.singleClickFocusLayerObject,
         AfterFlip::Nothing},
        {u"クリック時にオブジェクトのグループを選択(レイヤー)", &keys.clickLayerObjectSelectGroup,
         AfterFlip::Nothing},
        {u"オブジェクトのスナップ(レイヤー)", &keys.layerObjectMoveSnap, AfterFlip::Nothing},
        {u"マウスホイールで縦スクロール(レイヤー)", &options.layerWheelMode, AfterFlip::Nothing},
        {u"中間点追加・分割を現在のフレームで行う", &keys.addSectionSplitByCursorFrame, AfterFlip::Nothing},
        {u"動画ファイルのドラッグ＆ドロップ時に音声を分離", &options.separateVideoAudio, AfterFlip::Nothing},
        {u"空のシーンへのドラッグ＆ドロップ時にシーン設定を合わせる", &keys.adjustSceneByDropFile,
         AfterFlip::Nothing},
        {u"音声波形を絶対値で表示", &options.displayAbsoluteWaveform, AfterFlip::Repaint},
        {u"音声波形表示時はオブジェクト名を非表示", &options.hideObjectNameWaveform, AfterFlip::Repaint},
        {u"オブジェクト名を常に先頭から表示", &options.displayObjectNameFromHead, AfterFlip::Nothing},
        {u"オブジェクトの区間変更時に時間を表示", &options.showMoveObjectTime, AfterFlip::Nothing},
        {u"対象レイヤー範囲を表示", &options.displayLayerRange, AfterFlip::Repaint},
        {u"スクロールバーを上側に表示", &options.displayScrollBarUp, AfterFlip::Relayout},
    };
    for (const OptionItem& option : items) {
        // The item is captured by value, since the array ends with this function. The pointer
        // inside it leads to the pane's or the edit service's options, which must still exist when
        // the action runs.
        const Window::MenuItem item = sub.insertItem(option.text, [this, option] {
            *option.value = *option.value > 0 ? 0 : 1;
            switch (option.after) {
            case AfterFlip::Nothing:
                break;
            case AfterFlip::FollowFocus:
                // The edit service reads its own copy of this key when the cursor moves.
                edit_->moveFrameFollowFocusObject = *option.value != 0;
                break;
            case AfterFlip::Relayout:
                // procMove computes and places the new layout but does not paint, so procPaint has
                // to follow.
                procMove();
                procPaint();
                break;
            case AfterFlip::Repaint:
                procPaint();
                break;
            }
        });
        item.menu->setItemChecked(item.id, *option.value > 0);
    }
}

void EditComponent::editTempoGrid() {
    TempoGridDialog* dialog = System::findService<TempoGridDialog>();
    if (!dialog)
        return;
    Edit::Scene& s = scene();
    // The dialog edits a copy, so cancelling leaves the scene untouched.
    TempoGridValues values{s.tempoBeatPerMinute, s.tempoBeatTime, s.tempoOffsetTime};
    if (!dialog->editTempoGrid(values))
        return;
    // Opened after the user has confirmed, and before the scene is written. Both flags are set
    // ahead of end(), which closes the update once the new grid is in place.
    Edit::UpdateSection update = edit_->beginUpdate();
    update.refreshTimeSetting = true;
    update.notifyObject = true;
    s.tempoBeatPerMinute = values.beatsPerMinute;
    s.tempoBeatTime = values.beatsPerBar;
    s.tempoOffsetTime = values.offsetSeconds;
    update.end();
    // New scenes start with the last grid set.
    if (Setting::SettingService* settings = Setting::SettingService::instance()) {
        settings->tempoBeatPerMinute = values.beatsPerMinute;
        settings->tempoBeatTime = values.beatsPerBar;
        settings->tempoOffsetTime = values.offsetSeconds;
    }
}

} // namespace Component
