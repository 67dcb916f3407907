/*
 * Draws the time gauge in the setting pane's header and turns pointer, wheel and menu input into
 * cursor moves and section edits. Free functions convert between frames, pixels and section
 * points; the gauge calls them with a GaugeTrack built afresh from its layout. Points are numbered
 * along the object: 0 is its start, 1 to n are the entries of its sections, and n + 1 is the frame
 * after its end. SettingHeader::update() hands the pane's object to the gauge and repaints it. The
 * margins set in procMove() must be in place before hit testing or painting.
 */
#include "panes/SectionGauge.h"

#include "controls/ButtonIcons.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Log.h"
#include "core/Text.h"
#include "media/TextFormat.h"
#include "panes/EffectBlock.h"
#include "panes/EffectItemControl.h"
#include "panes/SettingComponent.h"
#include "platform/ui/Menu.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Component {

namespace {

// How far from a point the pointer still takes it.
constexpr int32_t kHitPixels = 8;

int32_t clampToInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Hundredths of a second of a frame count.
int64_t hundredths(int64_t frames, int32_t rate, int32_t scale) {
    assert(rate > 0 && "a scene has a positive frame rate");
    // Multiplies before dividing to keep the fraction, and cuts toward zero. 100 frames at rate
    // 30000 and scale 1001 give 10010000 / 30000 = 333, that is 3.33 seconds.
    return frames * scale * 100 / rate;
}

// Taken from the value already cut to hundredths, so a negative time that rounds to nothing shows
// no minus.
const char16_t* signOf(int64_t value) {
    return value < 0 ? u"-" : u"";
}

std::u16string sceneTime(int64_t frames, int32_t rate, int32_t scale) {
    const int64_t t = hundredths(frames, rate, scale);
    // The sign is printed apart, so the digits come from the absolute value; otherwise each field
    // would carry a minus of its own. 372345 reads 01:02:03.45.
    const int64_t a = std::llabs(t);
    return System::String::format(u"%s%02d:%02d:%02d.%02d", signOf(t), int(a / 360000), int(a / 6000 % 60),
                                  int(a / 100 % 60), int(a % 100));
}

} // namespace

// The pixel counts from the track's left end, without the margin, and -1 means outside the track.
// With start 100, length 101 and width 201, frame 150 gives 50 * 200 / 100 = 100, and the last
// frame, 200, gives pixel 200.
int32_t GaugeTrack::frameToPixel(int32_t frame) const {
    const int64_t offset = int64_t(frame) - start;
    if (offset < 0 || offset >= length)
        return -1;
    // A track of one pixel or one frame has no span to divide by.
    if (width - 1 < 1 || length - 1 < 1)
        return 0;
    return int32_t(offset * (width - 1) / (length - 1));
}

// Takes x with the margin included, unlike the result of frameToPixel(). It does not clamp to the
// object, because gaugeHitPoint() needs frames beyond both ends.
int32_t GaugeTrack::pixelToFrame(int32_t x) const {
    if (width - 1 < 1 || length - 1 < 1)
        return start;
    // Half the width rounds to the nearest frame. With margin 10, start 100, length 101 and width
    // 201, x = 110 gives (100 * 100 + 100) / 200 = 50, so frame 150.
    const int64_t along = (int64_t(x) - marginX) * (int64_t(length) - 1) + width / 2;
    return clampToInt32(start + along / (width - 1));
}

int32_t GaugeTrack::clampedFrame(int32_t x) const {
    // The length must be at least 1, or the upper bound would fall below the lower one, which
    // std::clamp does not allow. track() sees to that.
    return std::clamp(pixelToFrame(x), start, clampToInt32(int64_t(start) + length - 1));
}

// With start 100, end 199 and offsets 30 and 60, points 0 to 3 give 100, 130, 160 and 200. The
// last is one past the end, so that section lengths are plain differences; a caller that wants a
// frame inside the object has to cut it back.
int32_t gaugePointFrame(int32_t start, int32_t end, const std::vector<int32_t>& offsets, int32_t point) {
    if (point <= 0)
        return start;
    if (point > int32_t(offsets.size()))
        return clampToInt32(int64_t(end) + 1);
    return clampToInt32(int64_t(start) + offsets[size_t(point - 1)]);
}

// The offsets must ascend. A point's frame belongs to the section it opens: with an offset of 30
// and start 100, frame 129 is in section 0 and frame 130 in section 1. Frames before the start
// give 0, those past the end the last section.
int32_t gaugeSectionAt(int32_t start, const std::vector<int32_t>& offsets, int32_t frame) {
    const int64_t offset = int64_t(frame) - start;
    return int32_t(std::upper_bound(offsets.begin(), offsets.end(), offset) - offsets.begin());
}

// Picks the nearer of the two points around x, the left one on a tie, then checks that it lies
// within the hit distance. At two pixels a frame, margin 0, start 100 and a point at 130, x = 56
// is frame 128; the reach extends to frame 132, so the result is 1.
int32_t gaugeHitPoint(const GaugeTrack& track, int32_t end, const std::vector<int32_t>& offsets, int32_t x) {
    const int32_t frame = track.pixelToFrame(x);
    const int32_t section = gaugeSectionAt(track.start, offsets, frame);
    const int64_t first = gaugePointFrame(track.start, end, offsets, section);
    const int64_t second = gaugePointFrame(track.start, end, offsets, section + 1);
    const bool takeSecond = second - frame < frame - first;
    const int64_t candidate = takeSecond ? second : first;
    // The distance is compared in frames, by converting x moved eight pixels either way. A miss
    // gives -1, since 0 is the start point.
    if (candidate < track.pixelToFrame(x - kHitPixels) || candidate > track.pixelToFrame(x + kHitPixels))
        return -1;
    return takeSecond ? section + 1 : section;
}

// Length 100 with 3 points gives 25, 50 and 75; length 10 gives 2, 5 and 7, as each share is cut
// down on its own and no error adds up. With fewer frames than sections some offsets coincide:
// length 2 gives 0, 1 and 1.
std::vector<int32_t> evenSectionOffsets(int64_t length, int32_t points) {
    std::vector<int32_t> offsets;
    offsets.reserve(size_t(std::max(points, 0)));
    for (int64_t k = 1; k <= points; ++k)
        offsets.push_back(int32_t(k * length / (int64_t(points) + 1)));
    return offsets;
}

// Has no hours field, so the minutes run on past 59: an hour and a quarter reads 75:00.00.
std::u16string gaugeDuration(int64_t frames, int32_t rate, int32_t scale) {
    const int64_t t = hundredths(frames, rate, scale);
    const int64_t a = std::llabs(t);
    return System::String::format(u"%s%02d:%02d.%02d", signOf(t), int(a / 6000), int(a / 100 % 60),
                                  int(a % 100));
}

// The time in the scene comes first, then in brackets the time from the object's start.
std::u16string gaugePointToolTip(int32_t frame, int32_t start, int32_t rate, int32_t scale) {
    const std::u16string scene = sceneTime(frame, rate, scale);
    const std::u16string object = gaugeDuration(int64_t(frame) - start, rate, scale);
    return System::String::format(u"%s ( %s )", scene.c_str(), object.c_str());
}

SectionMenuState sectionMenuState(const Edit::Object& object, int32_t cursor, int32_t currentPoint,
                                  int32_t sectionCount, int32_t hoveredSection, int32_t sectionViewMode) {
    SectionMenuState state;
    state.canCreate = object.canCreateSection(cursor);
    // The start and the end are points as well but belong to the object, so just those in between
    // can be deleted.
    state.canDelete = currentPoint >= 1 && currentPoint <= object.sectionPointCount();
    // A single section has no middle point to move.
    state.canSpaceEvenly = sectionCount >= 2;
    state.selectedSection = hoveredSection;
    // A hovered section wins. The pane's current section stands in for it just in the mode that
    // shows a section, and otherwise -1 disables the length item.
    if (state.selectedSection < 0 && sectionViewMode == kSectionShown)
        state.selectedSection = currentPoint;
    return state;
}

void appendSectionMenu(Window::PopupMenu& menu, SettingComponent& pane, int32_t cursor,
                       int32_t hoveredSection) {
    // Without an object the section items are left out and the menu holds the window items alone.
    if (const std::shared_ptr<Edit::Object> object = pane.object()) {
        const SectionMenuState state = sectionMenuState(*object, cursor, pane.currentPoint, pane.sectionCount,
                                                        hoveredSection, pane.options.sectionViewMode);
        const auto add = [&menu](const char16_t* text, bool enabled, std::function<void()> action) {
            const Window::MenuItem item = menu.insertItem(text, std::move(action));
            item.menu->setItemEnabled(item.id, enabled);
        };
        // Copied now, so that the action works on the point the menu was opened for even if the
        // pane's current point changes meanwhile. The shared pointer in each action likewise keeps
        // the object alive.
        const int32_t point = pane.currentPoint;
        add(u"カーソル位置に中間点を追加", state.canCreate,
            [object, cursor] { Edit::EditCommand::createSection(object, cursor); });
        add(u"中間点を削除", state.canDelete,
            [object, point] { Edit::EditCommand::deleteSection(object, point); });
        menu.insertSeparator();
        add(u"中間点を均等配置", state.canSpaceEvenly, [object] { changeSectionSpaceEvenly(object); });
        const int32_t section = state.selectedSection;
        add(u"選択区間の長さを変更", section >= 0,
            [object, section] { Edit::EditCommand::changeSectionLength(object, section); });
        menu.insertSeparator();
    }
    pane.appendWindowMenu(menu);
}

void changeSectionSpaceEvenly(const std::shared_ptr<Edit::Object>& object) {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && object && "the gauge spaces the shown object's points");
    // Ends an edit still running in a row before this one opens its own update and undo step.
    EffectItemControl::endActiveLiveEdit();
    System::Log::info("Edit::EditCommand::changeSectionSpaceEvenly", "change section space evenly");
    Edit::UpdateSection scope = edit->beginUpdate();
    scope.layoutObjects = scope.resetSectionGauge = scope.refreshTimeSetting = scope.notifyObject = true;
    scope.object = object;
    Undo::UndoService* undo = Undo::UndoService::instance();
    assert(undo && "edits record undo steps");
    undo->beginRecord(scope);
    // Has to be added before the sections are overwritten, as it keeps the object's state for
    // undo.
    undo->add<Edit::ObjectUndoUpdate>(object);
    // The end frame belongs to the object, hence + 1; the subtraction is done in 64 bits so that
    // it cannot overflow.
    const int64_t length = int64_t(object->end) - object->start + 1;
    // The number of points stays the same and just their places change.
    object->sections = evenSectionOffsets(length, object->sectionPointCount());
    scope.end();
}

} // namespace Component

namespace Control {

using Window::BrushSlot;

namespace {

// How far below the pointer a tooltip shows.
constexpr int32_t kCursorHeight = 20;

} // namespace

SettingHeaderGaugeControl::SettingHeaderGaugeControl(Component::SettingComponent& pane,
                                                     Window::WindowControl& parent, int32_t x, int32_t y,
                                                     int32_t w, int32_t h)
    : WindowControlRenderTarget(parent, x, y, w, h), pane_(pane) {
}

Component::GaugeTrack SettingHeaderGaugeControl::track() const {
    // Leaves a margin on both sides, and a gauge narrower than its margins gets width 0. The
    // length is raised to 1 because it is 0 while no object is shown.
    const int32_t width = std::max(fullRect().width - 2 * marginX, 0);
    return {start, std::max(length, 1), width, marginX};
}

int32_t SettingHeaderGaugeControl::trackHeight() const {
    const int32_t text = int32_t(std::ceil(textFormat_.getLineHeight()));
    // Reserves one line of text below the track, rounded up so that the line is not cut.
    return std::max(fullRect().height - marginTop - text, 0);
}

void SettingHeaderGaugeControl::setObject(const std::shared_ptr<Edit::Object>& shown) {
    // The hover marks are numbers into the old object's points. They survive an update of the same
    // object, so a repaint during hovering does not flicker.
    if (shown != object)
        hoveredPoint = hoveredSection = -1;
    object = shown;
    start = shown ? shown->start : 0;
    // Both end frames count, so an object from 100 to 199 has length 100. The clamp keeps an
    // object at 1 or more, and 0 is left to mean no object.
    length = shown ? int32_t(std::clamp<int64_t>(int64_t(shown->end) - shown->start + 1, 1,
                                                 std::numeric_limits<int32_t>::max()))
                   : 0;
}

int32_t SettingHeaderGaugeControl::pointFrame(int32_t point) const {
    assert(object && "points belong to the shown object");
    return Component::gaugePointFrame(object->start, object->end, object->sections, point);
}

int32_t SettingHeaderGaugeControl::pointX(int32_t point, int32_t width) const {
    // The point after the last section lies at end + 1, for which frameToPixel() would give -1, so
    // it is put on the track's right edge.
    if (point >= pane_.sectionCount || point > object->sectionPointCount())
        return width - 1;
    return track().frameToPixel(pointFrame(point));
}

// Derives the proportions from the height: 40 gives a bar of 5 + 2 = 7, a side margin of 10 and a
// top margin of 9.
void SettingHeaderGaugeControl::procMove() {
    const int32_t h = fullRect().height;
    barHeight = int32_t(std::lround(h * 0.125)) + 2;
    marginX = int32_t(std::lround(h * 0.25));
    marginTop = int32_t(std::lround(h / 4.5));
}

// Sets the frame in the edit service and leaves the gauge's own cursor field alone.
void SettingHeaderGaugeControl::moveCursor(int32_t frame) {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the gauge moves the edit service's cursor");
    edit->setCurrentFrame(frame);
}

void SettingHeaderGaugeControl::onMouseMove(int32_t x, int32_t) {
    if (!object)
        return;
    const int32_t point = Component::gaugeHitPoint(track(), object->end, object->sections, x);
    if (point != hoveredPoint) {
        hoveredPoint = point;
        procPaint();
        if (point >= 0)
            trackMouseEvent();
    }
    int32_t section = -1;
    // In the mode that shows one section, hovering does not choose another; the section stays -1
    // and paintTrack() falls back on the current point.
    if (pane_.options.sectionViewMode != Component::kSectionShown) {
        const int32_t frame = track().pixelToFrame(x);
        // The pointer may be in a margin, where the frame lies outside the object; the clamp then
        // takes the first or last section.
        section = std::clamp(Component::gaugeSectionAt(start, object->sections, frame), 0,
                             std::max(pane_.sectionCount - 1, 0));
    }
    if (section != hoveredSection) {
        hoveredSection = section;
        procPaint();
    }
    if (hoveredPoint >= 0)
        mouseService().cursor.asked = Window::Cursor::Hand;
}

void SettingHeaderGaugeControl::onLButtonDown(int32_t x, int32_t) {
    if (!object)
        return;
    pressX_ = x;
    const int32_t point = Component::gaugeHitPoint(track(), object->end, object->sections, x);
    if (point >= 0) {
        mouseService().startDrag(x, 0, Window::Cursor::Hand);
        // A press near a point goes to the point's exact frame and not to the one under the
        // pointer. The end point is one past the last frame, so it is cut back to the object's
        // end.
        moveCursor(std::min(pointFrame(point), object->end));
        return;
    }
    mouseService().startDrag(x, 0, Window::Cursor::Arrow);
    moveCursor(track().clampedFrame(x));
}

void SettingHeaderGaugeControl::onMouseDrag(int32_t dx, int32_t) {
    if (!object)
        return;
    mouseService().cursor.asked = Window::Cursor::Arrow;
    // The drag reports its distance from the press, so pressX_ turns it back into a place on the
    // gauge. Dragging past either side holds the cursor at the object's first or last frame, and
    // points do not attract it.
    moveCursor(track().clampedFrame(pressX_ + dx));
}

void SettingHeaderGaugeControl::onMouseLeave() {
    hoveredPoint = -1;
    // An open menu may act on the hovered section, so its highlight stays while the pointer is
    // away over the menu. showSectionMenu() clears it when the menu closes.
    if (!Window::MenuState::active)
        hoveredSection = -1;
    procPaint();
}

void SettingHeaderGaugeControl::onMouseHover() {
    Edit::EditService* edit = Edit::EditService::instance();
    if (!object || hoveredPoint < 0 || object->layer < 0 || !edit || !edit->currentScene())
        return;
    const Edit::Scene& scene = *edit->currentScene();
    const std::u16string text =
        Component::gaugePointToolTip(pointFrame(hoveredPoint), start, scene.videoRate, scene.videoScale);
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, text, 0);
}

void SettingHeaderGaugeControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1 || full.width < 1 || full.height < 1)
        return;
    // The clips nest: the visible part, then the whole control, then the area inside the left and
    // top margins. paintTrack() counts its coordinates from the corner of the innermost.
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto whole = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    fillRectangle(resources().brush(BrushSlot::Grouping));
    const int32_t width = track().width;
    if (width < 1)
        return;
    auto inner =
        beginDraw(full.x + marginX, full.y + marginTop, full.x + full.width, full.y + full.height, true);
    paintTrack(width, trackHeight());
}

void SettingHeaderGaugeControl::paintMark(int32_t x, int32_t height, const Media::Brush& brush) {
    drawLine(x, barHeight, x, height, brush, 1, nullptr);
    // A dot of radius 2 as a fan of triangles.
    const float cx = float(x) + 0.5f, cy = float(barHeight / 2 - 1) + 0.5f;
    constexpr int kCorners = 8;
    for (int i = 0; i < kCorners; ++i) {
        const double a = 2 * M_PI * i / kCorners, b = 2 * M_PI * (i + 1) / kCorners;
        const Canvas::Point fan[3] = {{cx, cy},
                                      {cx + 2.0f * float(std::cos(a)), cy + 2.0f * float(std::sin(a))},
                                      {cx + 2.0f * float(std::cos(b)), cy + 2.0f * float(std::sin(b))}};
        fillPath(fan, brush);
    }
}

void SettingHeaderGaugeControl::paintCurrent(int32_t point, int32_t width, const Media::Brush& brush) {
    const int32_t x = pointX(point, width);
    if (x < 0)
        return;
    const float b = float(barHeight);
    // Centred on the middle of pixel x, with the tip at the bar's lower edge. For x = 50 and a bar
    // of 7, the base runs from 45 to 56 and the tip is at 50.5.
    const Canvas::Point triangle[3] = {
        {float(x) - b + 2, 1.0f}, {float(x) + b - 1, 1.0f}, {float(x) + 0.5f, b}};
    fillPath(triangle, brush);
}

// The order of drawing matters, as later shapes cover earlier ones: the selected section lies
// under the borders and marks, the highlight of a hovered point over them, and the frame cursor
// comes last.
void SettingHeaderGaugeControl::paintTrack(int32_t width, int32_t height) {
    Window::WindowResourceSet& set = resources();
    const Media::Brush& border = set.brush(BrushSlot::Border);
    fillRect(0, 0, width, barHeight, set.brush(BrushSlot::Background));
    fillGradientHorizontal(0, barHeight, width, height, set.gradient(BrushSlot::ObjectVideo));
    if (!object) {
        drawLine(0, 0, 0, height, border, 1, nullptr);
        drawLine(width - 1, 0, width - 1, height, border, 1, nullptr);
        auto text = Resource::TextLayout::create(textFormat_, u"--:--.-- / --:--.--");
        const int32_t size = Resource::TextLayout::getSize(textFormat_, u"--:--.-- / --:--.--");
        drawTextLayout(*text, float(width - 1 - size), float(height - 1), set.brush(BrushSlot::TextDisable));
        return;
    }
    const bool shownWhole = pane_.options.sectionViewMode == Component::kSectionShown;
    int32_t selected = hoveredSection;
    // With a single section nothing is filled, as the selection would cover the whole track.
    if (selected < 0 && shownWhole && pane_.sectionCount >= 2)
        selected = pane_.currentPoint;
    if (selected >= 0) {
        const int32_t left = pointX(selected, width);
        const int32_t right = selected + 1 >= pane_.sectionCount ? width - 1 : pointX(selected + 1, width);
        if (left >= 0 && right >= 0)
            fillRect(left, barHeight, right, height, set.brush(BrushSlot::ObjectVideoSelect));
    }
    drawLine(0, 0, 0, height, border, 1, nullptr);
    drawLine(width - 1, 0, width - 1, height, border, 1, nullptr);
    int32_t previous = -1;
    // Bounded by the pane's count as well as by the object's own points, so a pane count larger
    // than the object's cannot read past the sections.
    for (int32_t point = 1; point < pane_.sectionCount && point <= object->sectionPointCount(); ++point) {
        const int32_t x = track().frameToPixel(pointFrame(point));
        // On a long object neighbouring points can fall on the same pixel, which is then marked
        // once.
        if (x >= 0 && x != previous)
            paintMark(x, height, border);
        previous = x;
    }
    const Media::Brush& highlight = set.brush(BrushSlot::BorderSelect);
    // The two ends are highlighted as full-height edge lines, without the dot of a middle point.
    if (hoveredPoint == 0) {
        drawLine(0, 0, 0, height, highlight, 1, nullptr);
    } else if (hoveredPoint > object->sectionPointCount()) {
        drawLine(width - 1, 0, width - 1, height, highlight, 1, nullptr);
    } else if (hoveredPoint > 0) {
        const int32_t x = track().frameToPixel(pointFrame(hoveredPoint));
        if (x >= 0)
            paintMark(x, height, highlight);
    }
    const auto current = [&](int32_t point) {
        paintCurrent(point, width, point == hoveredPoint ? highlight : set.brush(BrushSlot::ObjectSection));
    };
    current(pane_.currentPoint);
    // In this mode the current point stands for the section it opens, so the point that closes it
    // is marked too.
    if (shownWhole)
        current(pane_.currentPoint + 1);
    paintTexts(width, height);
}

void SettingHeaderGaugeControl::paintTexts(int32_t width, int32_t height) {
    Edit::EditService* edit = Edit::EditService::instance();
    if (!edit || !edit->currentScene())
        return;
    const Edit::Scene& scene = *edit->currentScene();
    const std::u16string total = u" " + Component::gaugeDuration(length, scene.videoRate, scene.videoScale);
    const int32_t totalSize = Resource::TextLayout::getSize(textFormat_, total);
    auto totalText = Resource::TextLayout::create(textFormat_, total);
    const float top = float(height - 1);
    drawTextLayout(*totalText, float(width - 1 - totalSize), top, resources().brush(BrushSlot::Text));
    // Negative while the cursor is before the object. Such a time is still shown, with its minus,
    // but in the disabled colour and without a cursor line.
    const int64_t offset = int64_t(cursor) - start;
    const bool inside = offset >= 0 && offset < length;
    const std::u16string at = Component::gaugeDuration(offset, scene.videoRate, scene.videoScale) + u" /";
    const int32_t atSize = Resource::TextLayout::getSize(textFormat_, at);
    auto atText = Resource::TextLayout::create(textFormat_, at);
    // Both texts are set from the right edge inward, so this one ends where the total begins.
    drawTextLayout(*atText, float(width - 1 - totalSize - atSize), top,
                   resources().brush(inside ? BrushSlot::Text : BrushSlot::TextDisable));
    if (inside) {
        const int32_t x = track().frameToPixel(cursor);
        drawLine(x, 0, x, height, resources().brush(BrushSlot::FrameCursor), 1, nullptr);
    }
}

} // namespace Control

namespace Component {

// Gauge and button share one split. For h = 40, h / 4 is 10 and (3 * 10) / 2 - 40 is -25, which is
// both the gauge's width and the x of the button area, so the gauge stops where the button begins.
// The button is 40 - 2 * 10 = 20 wide.
SettingHeader::SettingHeader(SettingComponent& pane, Window::ControlHost& host, int32_t x, int32_t y,
                             int32_t w, int32_t h)
    : WindowControlRenderTarget(host, x, y, w, h), pane_(pane),
      gauge_(pane, *this, 0, 0, (3 * (h / 4)) / 2 - h, 0),
      buttonArea_(*this, (3 * (h / 4)) / 2 - h, h / 4, 0, -(h / 4)),
      addButton_(buttonArea_, 0, 0, h - 2 * (h / 4), 0, &Control::IconPlus) {
    receivesWheel = true;
    receivesContextMenu = true;
    // The area is there to place the button and is not to take the pointer itself.
    mouseService().unregisterMouse(buttonArea_);
    addButton_.framed = true;
    addButton_.toolTipText = u"フィルタ効果を追加";
    addButton_.enabled = false;
    addButton_.clickCallback = [this](Control::ButtonControl&) {
        // Read at the click and not when the header is made, because the pane's object changes
        // during the header's life.
        const std::shared_ptr<Edit::Object> object = pane_.object();
        if (!object)
            return;
        Window::PopupMenu menu;
        if (const EffectMenuFiller& filler = effectMenuFiller())
            filler(menu, object, 0, objectFilterMedia(*object), nullptr);
        menu.show();
    };
}

void SettingHeader::procPaint() {
    const Window::Rect& visible = visibleRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    auto scope = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    fillRectangle(resources().brush(Window::BrushSlot::Grouping));
}

void SettingHeader::update() {
    const std::shared_ptr<Edit::Object>& object = pane_.object();
    gauge_.setObject(object);
    gauge_.procPaint();
    const bool enable = object != nullptr;
    // The gauge is repainted on each update, since its object's points may have moved; the button
    // needs it just when its state flips.
    if (addButton_.enabled == enable)
        return;
    addButton_.enabled = enable;
    addButton_.procPaint();
}

void SettingHeader::onMouseWheel(int32_t, int32_t, int32_t delta) {
    const std::shared_ptr<Edit::Object>& object = pane_.object();
    Edit::EditService* edit = Edit::EditService::instance();
    if (!object || !edit || !edit->currentScene())
        return;
    const int32_t now = edit->currentScene()->cursorFrame;
    // One frame per event, whatever the size of delta; a positive delta goes back.
    const int64_t step = delta > 0 ? -1 : 1;
    // A cursor outside the object is brought to its nearer end: from frame 500, an object from 100
    // to 199 gives 199. The sum is 64-bit, so it cannot overflow at the limits.
    const int32_t frame = int32_t(std::clamp<int64_t>(now + step, object->start, object->end));
    if (frame != now)
        edit->setCurrentFrame(frame);
}

void SettingHeader::onContextMenu(int32_t, int32_t) {
    showSectionMenu();
}

void SettingHeader::showSectionMenu() {
    Window::PopupMenu menu;
    appendSectionMenu(menu, pane_, gauge_.cursor, gauge_.hoveredSection);
    menu.show([this] {
        // Done on closing because onMouseLeave() keeps the section while a menu is open.
        gauge_.hoveredSection = -1;
        gauge_.procPaint();
    });
}

} // namespace Component
