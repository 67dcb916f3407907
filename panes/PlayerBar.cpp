/*
 * Implements the bar under the preview: time counter, seek bar, transport buttons, and the volume
 * and zoom buttons that are changed by dragging. User input goes out to the edit service, the edit
 * commands, the movie player or the preview view, and what is shown comes back through event
 * listeners. Those listeners mostly end in refresh, which compares a snapshot of the scene with
 * shown_ and repaints the bar and counter only on a difference. The child controls must exist
 * before the listeners are registered, because the handlers use them without a test. The frame
 * shown is playFrame during playback and cursorFrame otherwise.
 */
#include "panes/PlayerBar.h"

#include "controls/ButtonControl.h"
#include "controls/ButtonIcons.h"
#include "controls/ButtonRepeat.h"
#include "controls/LayoutControl.h"
#include "controls/ToolTips.h"
#include "controls/TrackBar.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "media/TextFormat.h"
#include "panes/PreviewView.h"
#include "panes/TimeGaugeControl.h"
#include "platform/ui/Menu.h"
#include "render/MoviePlayer.h"
#include "render/RenderWorkerBase.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace Component {

using Window::BrushSlot;

const Media::IconShape IconSquare = {std::nullopt, Canvas::Rect{0.25f, 0.25f, 0.75f, 0.75f}, {}};

namespace {

constexpr int32_t StripMargin = 6;
constexpr int32_t CounterGap = 8;
constexpr int32_t RowInset = 6;
constexpr int32_t GroupInset = 10;
// Zoom limits in percent. The value 0, which stands for fitting the window, lies outside them, so
// a drag cannot end in that mode.
constexpr int32_t MinimumZoom = 10;
constexpr int32_t MaximumZoom = 4000;

struct ButtonLook {
    const Media::IconShape* icon;
    const char16_t* toolTip;
};

// Indexed by button number, so the order here must match the enumerators used with buttons_. The
// Play entry is also what onPlayState returns to when playback stops.
const std::array<ButtonLook, PlayerNavigateControl::ButtonCount> Looks = {{
    {&Control::IconTriangleRight, u"プレビュー再生"},
    {&IconSquare, u"プレビュー停止"},
    {&Control::IconTriangleLeftBar, u"前のフレームに移動"},
    {&Control::IconBarTriangleRight, u"次のフレームに移動"},
    {&Control::IconChevronsLeft, u"前のセクションに移動"},
    {&Control::IconChevronsRight, u"次のセクションに移動"},
    {&Control::IconArrowToStart, u"範囲選択の開始フレームに設定"},
    {&Control::IconArrowToEnd, u"範囲選択の終了フレームに設定"},
}};

// These two step by a single frame, so they get the control that repeats its click.
bool repeats(size_t index) {
    return index == PlayerNavigateControl::PreviousFrame || index == PlayerNavigateControl::NextFrame;
}

// Returns early when nothing changes, because updateButtonStates runs on each refresh and would
// otherwise repaint the buttons for every frame played.
void setEnabled(Control::IconButtonControl& button, bool enabled) {
    if (button.enabled == enabled)
        return;
    button.enabled = enabled;
    button.procPaint();
}

} // namespace

// The zoom is always computed from where the drag began, so rounding does not add up along the
// way. Two pixels make one step of 1 %, and upwards enlarges: from 100, dy -20 is 10 steps and
// gives 110. A start of 0 is the fitted view and is replaced by the zoom it currently amounts to.
int32_t draggedZoom(int32_t start, int32_t fitZoom, int32_t dy) {
    const int32_t from = start == 0 ? fitZoom : start;
    const int32_t steps = dy / 2;
    auto zoom = static_cast<int32_t>(std::round(std::pow(1.01, -steps) * from));
    // A small zoom would not move by a step of 1 %.
    if (zoom == from && steps != 0)
        zoom = steps < 0 ? from + 1 : from - 1;
    return std::clamp(zoom, MinimumZoom, MaximumZoom);
}

FrameSelection selectionWithStart(FrameSelection current, int32_t cursor, int32_t frameCount) {
    // A negative cursor gives no range, and the other side is reset to -1 with it.
    if (cursor < 0)
        return {cursor, -1};
    // An end at or after the new start is kept, else the range runs to frameCount, for which the
    // caller passes the scene's last frame. With {10, 40}, cursor 60 and last frame 100 the result
    // is {60, 100}.
    FrameSelection next{cursor, current.end >= 0 && current.end >= cursor ? current.end : frameCount};
    // A cursor past the last frame with no end to keep gives, say, {120, 100}, which is swapped to
    // {100, 120}.
    if (cursor > frameCount)
        std::swap(next.start, next.end);
    return next;
}

FrameSelection selectionWithEnd(FrameSelection current, int32_t cursor) {
    if (cursor < 0)
        return {-1, cursor};
    // A start after the new end is dropped in favour of frame 0: {50, 80} with the cursor at 30
    // becomes {0, 30}.
    return {current.start >= 0 && current.start <= cursor ? current.start : 0, cursor};
}

// ---- SliderButtonControl ----

void SliderButtonControl::onLButtonDown(int32_t x, int32_t y) {
    // Shared drag handling for buttons that hold a number; the derived class supplies getValue,
    // setValue and getValueText. The value at the press is kept in start_, since the drag handler
    // works from it and not from the latest value.
    mouseService().startDrag(x, y, Window::Cursor::SlideY);
    procPaint();
    Window::ToolTips::showBeside(*this, getValueText());
    start_ = getValue();
}

void SliderButtonControl::onMouseDrag(int32_t, int32_t dy) {
    // The distance counts from the press, two pixels to a unit, with upwards as more. From 50, dy
    // -21 gives -10 after the division and so a delta of +10.
    setValue(start_, -(dy / 2));
    Window::ToolTips::showBeside(*this, getValueText());
}

// Losing the capture is where a drag ends, whether by release or otherwise, so the tooltip is
// hidden here.
void SliderButtonControl::onCaptureLost() {
    procPaint();
    Window::ToolTips::hide();
}

// ---- VolulmeButtonControl ----

VolulmeButtonControl::VolulmeButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w,
                                           int32_t h)
    : SliderButtonControl(parent, x, y, w, h) {
    bitmap = &resources().bitmap(Window::BitmapSlot::Loudspeaker);
    toolTipText = u"プレビュー再生の音量を変更";
    receivesContextMenu = true;
}

int32_t VolulmeButtonControl::getValue() const {
    const Render::MoviePlayer* player = moviePlayer();
    // Without a player the default of the player settings is shown, so the button still has a
    // number to display.
    return player ? player->volume() : Render::PlayerSettings{}.volume;
}

std::u16string VolulmeButtonControl::getValueText() const {
    return System::toWideString(std::to_string(getValue()) + "%");
}

void VolulmeButtonControl::setValue(int32_t start, int32_t delta) {
    if (Render::MoviePlayer* player = moviePlayer())
        player->setVolume(std::clamp(start + delta, 0, 100));
}

void VolulmeButtonControl::onContextMenu(int32_t, int32_t) {
    Window::PopupMenu menu;
    const int32_t current = getValue();
    for (int32_t volume = 0; volume <= 100; volume += 10) {
        const Window::MenuItem item = menu.insertItem(System::toWideString(std::to_string(volume) + "%"),
                                                      [this, volume] { setValue(volume, 0); });
        // Only exact tens are listed, so a volume such as 55 leaves no item checked.
        if (volume == current)
            item.menu->setItemChecked(item.id, true);
    }
    menu.show();
}

// ---- ZoomButtonControl ----

ZoomButtonControl::ZoomButtonControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w,
                                     int32_t h)
    : BitmapButtonControl(parent, x, y, w, h) {
    bitmap = &resources().bitmap(Window::BitmapSlot::MagnifierPlus);
    toolTipText = u"プレビュー表示の拡大率を変更";
    receivesContextMenu = true;
    receivesRButton = true;
}

std::u16string ZoomButtonControl::zoomText() const {
    // A zoom of 0 is the fitted mode and has no percentage of its own to show. The same text
    // serves when no view is set.
    if (!view || view->zoom() == 0)
        return u"WindowSize";
    return System::toWideString(std::to_string(view->zoom()) + "%");
}

// The left button zooms and the right button pans, but both drags arrive in onMouseDrag. zooming_
// tells them apart, so each press has to set it along with its own start values.
void ZoomButtonControl::onLButtonDown(int32_t x, int32_t y) {
    if (!view)
        return;
    mouseService().startDrag(x, y, Window::Cursor::SlideY);
    procPaint();
    Window::ToolTips::showBeside(*this, zoomText());
    zooming_ = true;
    // This may be 0 for the fitted view; draggedZoom resolves it with the fit zoom when the
    // pointer moves.
    startZoom_ = view->zoom();
}

void ZoomButtonControl::onRButtonDown(int32_t x, int32_t y) {
    if (!view)
        return;
    mouseService().startDrag(x, y, Window::Cursor::SizeAll);
    procPaint();
    zooming_ = false;
    startX_ = view->horizontalBar().start();
    startY_ = view->verticalBar().start();
}

void ZoomButtonControl::onMouseDrag(int32_t dx, int32_t dy) {
    if (!view)
        return;
    if (!zooming_) {
        // Subtracting makes the picture follow the pointer: dragging right by 30 lowers the
        // horizontal scroll position by 30. The start values stay fixed because the distances
        // count from the press.
        view->scrollTo(startX_ - dx, startY_ - dy);
        return;
    }
    view->setZoom(draggedZoom(startZoom_, view->getFitZoom(), dy));
    Window::ToolTips::showBeside(*this, zoomText());
}

void ZoomButtonControl::onCaptureLost() {
    procPaint();
    Window::ToolTips::hide();
}

void ZoomButtonControl::onContextMenu(int32_t, int32_t) {
    if (!view)
        return;
    Window::PopupMenu menu;
    view->buildZoomMenu(menu);
    menu.show();
}

// ---- TimeCounterControl ----

TimeCounterControl::TimeCounterControl(Window::WindowControl& parent, Resource::TextFormat& format,
                                       Edit::EditService& edit)
    : WindowControlRenderTarget(parent, 0, 0, widthFor(format), 0), format_(format), edit_(edit) {
}

// Called while the base class is being constructed, so it works from its parameter alone; format_
// is not set at that point. The sample text fixes the width once, so the seek bar beside the
// counter does not shift as the digits change.
int32_t TimeCounterControl::widthFor(Resource::TextFormat& format) {
    auto layout = Resource::TextLayout::create(format, u"00:00:00.00");
    return static_cast<int32_t>(std::ceil(Resource::TextLayout::getMetrics(*layout).width)) + 2;
}

std::u16string TimeCounterControl::text() const {
    const Edit::Scene& scene = *edit_.currentScene();
    const int32_t frame = scene.playing ? scene.playFrame : scene.cursorFrame;
    // The frame rate is videoRate / videoScale, so frame 45 at 30 / 1 is 1.5 seconds. Raising both
    // to at least 1 keeps an unset rate from dividing by zero.
    const double seconds =
        static_cast<double>(frame) * std::max(scene.videoScale, 1) / std::max(scene.videoRate, 1);
    return System::String::formatTimeCentiseconds(seconds);
}

void TimeCounterControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width <= 0 || visible.height <= 0)
        return;
    // The first scope limits drawing to the visible part and the second covers the full rectangle,
    // against which the text is placed. Both have to live until the last drawing call.
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    fillRectangle(resources().brush(BrushSlot::Background));
    auto layout = Resource::TextLayout::create(format_, text());
    const Canvas::TextMetrics metrics = Resource::TextLayout::getMetrics(*layout);
    // Centred by the full size and not the visible one, so a partly covered counter is cut off and
    // its text does not move.
    const int32_t x = (full.width - static_cast<int32_t>(std::ceil(metrics.width))) / 2;
    const int32_t y = (full.height - static_cast<int32_t>(std::ceil(metrics.height))) / 2;
    drawTextLayout(*layout, static_cast<float>(x), static_cast<float>(y), resources().brush(BrushSlot::Text));
}

// ---- PlayerNavigateControl ----

PlayerNavigateControl::PlayerNavigateControl(Window::ControlHost& host, int32_t height,
                                             Edit::EditService& edit, Resource::TextFormatList& formats)
    : WindowControlRenderTarget(host, 0, -height, 0, height), edit_(edit) {
    receivesContextMenu = true;
    // The order matters: registerListeners installs handlers that use the controls, and
    // onPlayState needs the Play button. The last call gives that button its right look when
    // playback is already running.
    createControls(height, formats);
    registerListeners();
    onPlayState(playing());
}

PlayerNavigateControl::~PlayerNavigateControl() = default;

void PlayerNavigateControl::createControls(int32_t h, Resource::TextFormatList& formats) {
    // Parents come before children, and the counter before the bar, whose left edge is taken from
    // the counter's width.
    strip_ = std::make_unique<Control::LayoutControl>(*this, StripMargin, 0, -StripMargin, 0);
    counter_ =
        std::make_unique<TimeCounterControl>(*strip_, formats[Resource::TextFormatList::PreviewTime], edit_);
    // The right-hand numbers are offsets from the strip's right edge that keep 6 pixels between
    // neighbours. With h 40 the bar ends at -324, the buttons run from -318 to -52 and the group
    // takes the last 46. A change to the number or size of the buttons has to be carried into all
    // of them.
    bar_ = std::make_unique<Control::TrackBarControl>(*strip_, counter_->fullRect().width + CounterGap, 0,
                                                      76 - 10 * h, 0);
    bar_->onChange = [this](Control::TrackBarControl&, int32_t value) { edit_.setCurrentFrame(value); };
    row_ = std::make_unique<Control::LayoutControl>(*strip_, 82 - 10 * h, RowInset, 28 - 2 * h, -RowInset);
    for (size_t i = 0; i < ButtonCount; ++i) {
        // Buttons are h - 12 wide at a pitch of h - 6. Eight of them take 7 * (h - 6) + (h - 12) =
        // 8h - 54, which is exactly the width given to row_.
        const int32_t x = static_cast<int32_t>(i) * (h - 6);
        const ButtonLook& look = Looks[i];
        if (repeats(i))
            buttons_[i] =
                std::make_unique<Control::RepeatClickButtonControl>(*row_, x, 0, h - 12, 0, look.icon);
        else
            buttons_[i] = std::make_unique<Control::IconButtonControl>(*row_, x, 0, h - 12, 0, look.icon);
        buttons_[i]->toolTipText = look.toolTip;
    }
    buttons_[Play]->clickCallback = [this](Control::ButtonControl&) { playOrPause(); };
    buttons_[Stop]->clickCallback = [this](Control::ButtonControl&) { stop(); };
    buttons_[PreviousFrame]->clickCallback = [this](Control::ButtonControl&) {
        // The cursor is read at each click, so a repeating button keeps stepping. At frame 0
        // updateButtonStates has disabled this button.
        edit_.setCurrentFrame(scene().cursorFrame - 1);
    };
    buttons_[NextFrame]->clickCallback = [this](Control::ButtonControl&) {
        edit_.setCurrentFrame(scene().cursorFrame + 1);
    };
    buttons_[PreviousSection]->clickCallback = [](Control::ButtonControl&) {
        Edit::EditCommand::movePrevSection();
    };
    buttons_[NextSection]->clickCallback = [](Control::ButtonControl&) {
        Edit::EditCommand::moveNextSection();
    };
    // The group is 2h - 34 wide: the volume button with h - 20, a gap of 6, and the zoom button
    // with h - 20 again.
    group_ = std::make_unique<Control::LayoutControl>(*strip_, 34 - 2 * h, GroupInset, 0, -GroupInset);
    volume_ = std::make_unique<VolulmeButtonControl>(*group_, 0, 0, h - 20, 0);
    zoom_ = std::make_unique<ZoomButtonControl>(*group_, h - 14, 0, h - 20, 0);
    buttons_[SelectionStart]->clickCallback = [this](Control::ButtonControl&) { setSelectionStart(); };
    buttons_[SelectionEnd]->clickCallback = [this](Control::ButtonControl&) { setSelectionEnd(); };
}

void PlayerNavigateControl::registerListeners() {
    Event::EventService& events = eventService();
    const void* owner = listenerOwner();
    events.playStateListeners.add(owner, [this](bool on) { onPlayState(on); });
    // The event carries a first frame and a count, while the marks take two ends. The sum matches
    // the one in refresh, so the two paths compare equal in shown_.
    events.viewRangeListeners.add(owner, [this](int first, int count) {
        setMarkRange(false, {first, first + count});
    });
    // storeSelection notifies this same list, so a selection made with the buttons here reaches
    // the bar through this handler too.
    events.selectionRangeListeners.add(owner, [this](int start, int end) {
        setMarkRange(true, {start, end});
    });
    events.frameListeners.add(owner, [this](int) { refresh(); });
    events.sceneListeners.add(owner, [this](int) { refresh(); });
    events.objectUpdatedListeners.add(owner, [this](const std::shared_ptr<Edit::Object>&) { refresh(); });
    // A change of focus affects the section buttons but not the bar or counter, so the full
    // refresh is skipped.
    events.focusObjectListeners.add(owner,
                                    [this](const std::shared_ptr<Edit::Object>&) { updateButtonStates(); });
    // The counter and the bar follow the frames playback presents.
    events.videoRenderedListeners.add(owner, [this](Render::RenderTaskType kind, int) {
        // Other kinds of render do not move the play frame shown here.
        if (kind == Render::RenderTaskType::Playback)
            refresh();
    });
}

// Fetched anew by each caller, because the current scene can be switched; the reference should not
// be kept between events.
Edit::Scene& PlayerNavigateControl::scene() const {
    const Edit::SceneHandle& current = edit_.currentScene();
    assert(current);
    return *current;
}

bool PlayerNavigateControl::playing() const {
    return scene().playing;
}

void PlayerNavigateControl::onPlayState(bool on) {
    Control::IconButtonControl& button = *buttons_[Play];
    // While playing, the button offers a pause, in line with what playOrPause does on the next
    // click.
    button.shape = on ? &Control::IconPause : Looks[Play].icon;
    button.toolTipText = on ? u"プレビュー一時停止" : Looks[Play].toolTip;
    button.procPaint();
}

// Updates a single mark without a full refresh. Writing the value into shown_ as well keeps the
// snapshot true to the bar, so the next refresh does not repaint for it.
void PlayerNavigateControl::setMarkRange(bool selection, FrameSelection range) {
    Shown& shown = shown_;
    FrameSelection& stored = selection ? shown.selection : shown.view;
    if (stored == range)
        return;
    stored = range;
    if (selection)
        bar_->setMarkRangeB(range.start, range.end);
    else
        bar_->setMarkRangeA(range.start, range.end);
    bar_->updateGeometry();
    bar_->procPaint();
}

void PlayerNavigateControl::refresh() {
    const Edit::Scene& s = scene();
    Shown next;
    next.frame = s.playing ? s.playFrame : s.cursorFrame;
    // During playback the view mark is reduced to {0, 0}; it comes back with the first refresh
    // after the stop.
    next.view = s.playing ? FrameSelection{0, 0}
                          : FrameSelection{s.displayFrame, s.displayFrame + s.visibleFrameCount};
    next.selection = {s.selectionFirst, s.selectionLast};
    next.frameCount = s.lastFrame;
    // The buttons follow the cursor, which the bar does not show while playing: after playback the bar
    // may look the same while the cursor moved to the end.
    if (next == shown_) {
        updateButtonStates();
        return;
    }
    shown_ = next;
    // The range goes first, because the minimum and maximum that the value is clamped to belong to
    // it.
    bar_->setRange(next.frameCount);
    bar_->value = std::clamp(next.frame, bar_->minimum(), bar_->maximum());
    bar_->updateGeometry();
    bar_->setMarkRangeA(next.view.start, next.view.end);
    bar_->updateGeometry();
    bar_->setMarkRangeB(next.selection.start, next.selection.end);
    bar_->updateGeometry();
    bar_->procPaint();
    counter_->procPaint();
    updateButtonStates();
}

void PlayerNavigateControl::updateButtonStates() {
    const Edit::Scene& s = scene();
    // The states go by the cursor even while another frame is being played, because the step
    // buttons move from the cursor.
    const int32_t cursor = s.cursorFrame;
    const Edit::ObjectHandle& focus = s.focusObject;
    setEnabled(*buttons_[PreviousFrame], cursor != 0);
    setEnabled(*buttons_[NextFrame], cursor != s.lastFrame);
    // Without a focused object both section buttons are off. With one, the cursor must lie
    // strictly past its start or strictly before its end, so there is still somewhere to go in
    // that direction.
    setEnabled(*buttons_[PreviousSection], focus && cursor > focus->start);
    setEnabled(*buttons_[NextSection], focus && cursor < focus->end);
}

void PlayerNavigateControl::playOrPause() {
    Render::MoviePlayer* player = moviePlayer();
    if (!player)
        return;
    if (playing())
        player->stop(false);
    else
        player->play(false);
}

void PlayerNavigateControl::stop() {
    if (Render::MoviePlayer* player = moviePlayer())
        player->stop(true);
}

void PlayerNavigateControl::setSelectionStart() {
    const Edit::Scene& s = scene();
    // Read from the scene, not from shown_, so the new range builds on the stored selection.
    storeSelection(selectionWithStart({s.selectionFirst, s.selectionLast}, s.cursorFrame, s.lastFrame));
}

void PlayerNavigateControl::setSelectionEnd() {
    const Edit::Scene& s = scene();
    storeSelection(selectionWithEnd({s.selectionFirst, s.selectionLast}, s.cursorFrame));
}

void PlayerNavigateControl::clearSelection() {
    storeSelection({});
}

void PlayerNavigateControl::storeSelection(FrameSelection range) {
    Edit::Scene& s = scene();
    // An unchanged range ends here, so the listeners hear of real changes only.
    if (s.selectionFirst == range.start && s.selectionLast == range.end)
        return;
    s.selectionFirst = range.start;
    s.selectionLast = range.end;
    // Notified after both ends are stored, so a listener that reads the scene finds the new range
    // and never half of it.
    eventService().selectionRangeListeners.notify(range.start, range.end);
}

void PlayerNavigateControl::onContextMenu(int32_t, int32_t) {
    const bool on = playing();
    const Edit::Scene& s = scene();
    Window::PopupMenu menu;
    auto add = [&menu](const char16_t* text, std::function<void()> handler, bool grayed) {
        const Window::MenuItem item = menu.insertItem(text, std::move(handler));
        item.menu->setItemEnabled(item.id, !grayed);
    };
    // The play, pause and stop handlers use this pointer without a test. Greying them when it is
    // null is what prevents such a call, so the !player conditions must stay with the items.
    Render::MoviePlayer* player = moviePlayer();
    add(
        u"再生", [player] { player->play(false); }, on || !player);
    add(
        u"一時停止", [player] { player->stop(false); }, !on || !player);
    add(
        u"停止", [player] { player->stop(true); }, !on || !player);
    menu.insertSeparator();
    // The same call as plain play, with the flag that first fills the playback buffer as far as it
    // goes.
    add(
        u"再生バッファの最大まで取得して再生", [player] { player->play(true); }, on || !player);
    menu.insertSeparator();
    add(
        u"指定時間に移動", [] { Edit::EditCommand::moveFrameToTime(); }, false);
    // Greyed when either end is negative, which is how a missing selection is stored.
    add(
        u"フレーム範囲選択を解除", [this] { clearSelection(); }, s.selectionFirst < 0 || s.selectionLast < 0);
    menu.show();
}

void PlayerNavigateControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    if (visible.width <= 0 || visible.height <= 0)
        return;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    // The background has to come before the children, which it would otherwise paint over. They
    // are then repainted one by one, as the fill wiped out what they showed.
    fillRectangle(resources().brush(BrushSlot::Background));
    counter_->procPaint();
    bar_->procPaint();
    for (const auto& button : buttons_)
        button->procPaint();
    volume_->procPaint();
    zoom_->procPaint();
}

void PlayerNavigateControl::procMove() {
    // Children follow their parents: the strip, then what it holds, in creation order.
    strip_->updateRect();
    counter_->updateRect();
    bar_->updateRect();
    bar_->procMove();
    row_->updateRect();
    for (const auto& button : buttons_)
        button->updateRect();
    // The group hangs on the strip, not on the button row, so it needs its own update before the
    // volume and zoom buttons inside it.
    group_->updateRect();
    volume_->updateRect();
    zoom_->updateRect();
}

} // namespace Component
