/*
 * Shows one number item's time curve as a graph and turns mouse and menu input into edits of it.
 * The points in points_ are the working copy: a target's stored curve is loaded into them, input
 * changes them, and the result is written back to the item inside an update scope. Moving the
 * pointer picks the hovered part, a press starts a drag of that part or, with none hovered, of the
 * cursor frame, and each drag step writes the curve. Undo is recorded at the press and committed
 * when the drag ends, while menu edits record and write in one scope. Painting and hit testing use
 * the same mapping from fractions to pixels, so a change to one must be made in the other.
 */
#include "panes/TimeCurveControl.h"

#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Math.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/MovementBase.h"
#include "panes/EffectItemControl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Message.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <vector>

namespace Component {

namespace {

using Window::BrushSlot;

// Inset of the graph on each side. A control 320 pixels wide has a graph of 300, and the fraction
// 0.5 lies at 300 * 0.5 + 10 = 160.
constexpr int32_t kMargin = 10;
// A part is hit only below this distance, measured in whole pixels: 11.9 is cut to 11 and hits,
// 12.0 does not.
constexpr int32_t kHitDistance = 12;

constexpr int kCircleSides = 24;

// The corners of a circle's polygon, the first repeated at the end.
std::vector<Canvas::Point> circle(float cx, float cy, float radius) {
    std::vector<Canvas::Point> corners;
    // The bound is inclusive, which gives 25 corners for 24 sides: fillCircle reads corner i + 1,
    // and strokeCircle needs the last corner to close its outline.
    for (int i = 0; i <= kCircleSides; ++i) {
        const double angle = 2 * std::numbers::pi * i / kCircleSides;
        corners.push_back({cx + radius * float(std::cos(angle)), cy + radius * float(std::sin(angle))});
    }
    return corners;
}

// Fills the disc as a fan of 24 triangles that share the centre.
void fillCircle(Media::RenderTarget& target, float cx, float cy, float radius, const Media::Brush& brush) {
    const std::vector<Canvas::Point> corners = circle(cx, cy, radius);
    for (int i = 0; i < kCircleSides; ++i) {
        const Canvas::Point triangle[3] = {{cx, cy}, corners[size_t(i)], corners[size_t(i) + 1]};
        target.fillPath(triangle, brush);
    }
}

void strokeCircle(Media::RenderTarget& target, float cx, float cy, float radius, const Media::Brush& brush) {
    const std::vector<Canvas::Point> corners = circle(cx, cy, radius);
    target.drawPath(corners.data(), uint32_t(corners.size()), brush, 2, nullptr);
}

} // namespace

EffectTimeSettingControl::EffectTimeSettingControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w,
                                                   int32_t h)
    : WindowControlRenderTarget(host, x, y, w, h) {
    receivesContextMenu = true;
}

EffectTimeSettingControl::~EffectTimeSettingControl() {
    try {
        // endDrag works through an update scope that may throw, and an exception leaving a
        // destructor would terminate the program.
        endDrag();
    } catch (...) {
        // The scope's end has handed its failure on already; the editor goes either way.
    }
}

bool EffectTimeSettingControl::setTarget(std::shared_ptr<Edit::Object> object,
                                         std::shared_ptr<Effect::EffectBase> effect,
                                         Effect::EffectItemNumber* item) {
    // A repeated call with the same target leaves points_ alone, so it neither reloads nor
    // repaints.
    if (object == object_ && effect == effect_ && item == item_)
        return false;
    object_ = std::move(object);
    effect_ = std::move(effect);
    item_ = item;
    // Later methods test only item_ and then use object_ and effect_ without a check, so the three
    // must be set together.
    assert((!item_ || (object_ && effect_)) && "a target item comes with its object and effect");
    if (item_)
        loadControlPoints(item_->timeCurve);
    else
        points_.clear();
    procPaint();
    return true;
}

bool EffectTimeSettingControl::clearTarget() {
    if (!item_)
        return false;
    // Must come first: the drag's undo step is committed while the target is still held, and
    // endDrag may set a new hover, which the lines below then clear.
    endDrag();
    object_.reset();
    effect_.reset();
    item_ = nullptr;
    hoverPart_ = CurvePart::None;
    hoverIndex_ = -1;
    points_.clear();
    procPaint();
    return true;
}

// Changes the working copy only; writing the item and repainting are left to the caller.
void EffectTimeSettingControl::loadControlPoints(const std::vector<double>& stored) {
    points_ = loadCurve(stored);
}

void EffectTimeSettingControl::writeControlData(const std::vector<double>& stored) {
    if (!item_)
        return;
    // The item itself is written after the loop in either case, so an item without a group, or in
    // one that is not grouped, changes alone. Nothing is recorded here: callers must have an
    // update scope open and the effect already added to the undo record.
    if (item_->group && item_->group->grouped) {
        for (Effect::EffectItemNumber* member : item_->group->members)
            member->timeCurve = stored;
    }
    item_->timeCurve = stored;
}

void EffectTimeSettingControl::setControlPoints(const std::vector<double>& stored) {
    if (!item_)
        return;
    // The list goes through loadCurve, so an unusable one becomes the diagonal, and what
    // commitPoints writes is the saved form of the points, not the list as given.
    loadControlPoints(stored);
    commitPoints();
}

void EffectTimeSettingControl::commitPoints() {
    // A live edit still open elsewhere is closed first, so that it does not mix with this undo
    // step.
    EffectItemControl::endActiveLiveEdit();
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the curve is edited through the edit service");
    Edit::UpdateSection scope = edit->beginUpdate();
    scope.notifyObject = true;
    scope.refreshTimeSetting = true;
    scope.object = object_;
    // The edit service is required, the undo service is not: without it the curve is still
    // written. The effect is added to the record before writeControlData, while the item still has
    // its old curve.
    if (Undo::UndoService* undo = Undo::UndoService::instance()) {
        undo->beginRecord(scope);
        undo->add<Effect::EffectUndoUpdate>(effect_);
    }
    writeControlData(collectControlPoints());
    scope.end();
    procPaint();
}

void EffectTimeSettingControl::updateFrame(int32_t frame) {
    if (!item_)
        return;
    const float before = cursorPosition_;
    // The end frame belongs to the object. Outside it the position becomes -1, which means no
    // cursor, and a repaint is needed only if one was shown before.
    if (frame < object_->start || frame > object_->end) {
        cursorPosition_ = -1.0f;
        if (before >= 0.0f)
            procPaint();
        return;
    }
    // With an object from 100 to 200, frame 150 gives 0.5. The divisor is at least 1, so an object
    // whose start equals its end gives 0 and no division by zero.
    cursorPosition_ = float(double(frame - object_->start) / std::max(object_->end - object_->start, 1));
    procPaint();
}

void EffectTimeSettingControl::addControlPoint(double x, double y) {
    if (!item_)
        return;
    addCurvePoint(points_, x, y);
    commitPoints();
}

void EffectTimeSettingControl::deleteControlPoint(size_t k) {
    // The point is removed within the condition; a refused removal, as for an end point, returns
    // before an undo step is made.
    if (!item_ || !deleteCurvePoint(points_, k))
        return;
    // The hovered index named the removed point and would now stand for its successor.
    hoverPart_ = CurvePart::None;
    hoverIndex_ = -1;
    commitPoints();
}

void EffectTimeSettingControl::procMove() {
    // Either size can be zero or negative in a small control, which is why the divisions by them
    // use at least 1 and procPaint stops early.
    graphWidth_ = fullRect().width - 2 * kMargin;
    graphHeight_ = fullRect().height - 2 * kMargin;
}

std::pair<CurvePart, int32_t> EffectTimeSettingControl::hitTest(int32_t x, int32_t y) const {
    if (!item_ || points_.size() < 2)
        return {CurvePart::None, -1};
    // Starts at the limit, so the first part found must already be within reach, and each later
    // one must be strictly nearer.
    int32_t best = kHitDistance;
    std::pair<CurvePart, int32_t> found{CurvePart::None, -1};
    const auto consider = [&](double px, double py, CurvePart part, size_t k) {
        // Cut to whole pixels, so 4.2 and 4.9 count as equal and the part considered first keeps
        // the hit.
        const int32_t distance = int32_t(std::hypot(px - x, py - y));
        if (distance < best) {
            best = distance;
            found = {part, int32_t(k)};
        }
    };
    const double w = graphWidth_, h = graphHeight_;
    for (size_t k = 0; k < points_.size(); ++k) {
        const ControlAnchor& p = points_[k];
        // Pixels grow downwards and progress upwards, hence 1 - y: with a height of 300, progress
        // 0.25 lies at 0.75 * 300 + 10 = 235. The handle's height changes its sign for the same
        // reason.
        const double px = w * p.x + kMargin, py = (1 - p.y) * h + kMargin;
        const double hx = w * p.dx, hy = -(h * p.dy);
        const bool first = k == 0, last = k + 1 == points_.size();
        // The first point has only an out handle, the last only an in handle. Handles are
        // considered before their own point, so a handle lying right on its point can still be
        // grabbed.
        if (!last)
            consider(px + hx, py + hy, CurvePart::OutHandle, k);
        if (!first)
            consider(px - hx, py - hy, CurvePart::InHandle, k);
        consider(px, py, first || last ? CurvePart::EndPoint : CurvePart::InnerPoint, k);
    }
    return found;
}

void EffectTimeSettingControl::updateHover(int32_t x, int32_t y) {
    const auto [part, index] = hitTest(x, y);
    // Runs for each pointer move outside a curve drag, so it repaints only when the hovered part
    // or point changes.
    if (part == hoverPart_ && index == hoverIndex_)
        return;
    hoverPart_ = part;
    hoverIndex_ = index;
    procPaint();
}

void EffectTimeSettingControl::onMouseMove(int32_t x, int32_t y) {
    lastX_ = x;
    lastY_ = y;
    // During a curve drag the hover stays as it was, so the dragged part remains highlighted even
    // when another comes nearer.
    if (dragMode_ == CurvePart::None)
        updateHover(x, y);
}

void EffectTimeSettingControl::setFrameAt(int32_t x) {
    const int32_t length = object_->end - object_->start;
    // With frames 100 to 200 and a graph 300 wide, x = 160 gives 100 * 150 / 300 = 50, thus frame
    // 150. Positions beyond the graph are clamped to the object's ends below. The caller makes
    // sure that a target is set.
    const int32_t offset = int32_t(std::lround(double(length) * (x - kMargin) / std::max(graphWidth_, 1)));
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the cursor frame belongs to the edit service");
    edit->setCurrentFrame(std::clamp(object_->start + offset, object_->start, object_->end));
}

void EffectTimeSettingControl::onLButtonDown(int32_t x, int32_t y) {
    lastX_ = x;
    lastY_ = y;
    if (!item_ || dragMode_ != CurvePart::None)
        return;
    // The press acts on the part found by the last hover update, not on a new hit test. With none
    // hovered it moves the cursor frame, which changes no curve and records no undo.
    if (hoverPart_ == CurvePart::None) {
        frameDrag_ = true;
        pressX_ = x;
        mouseService().startDrag(x, y, mouseService().cursor.defaultCursor);
        setFrameAt(x);
        return;
    }
    assert(hoverIndex_ >= 0 && size_t(hoverIndex_) < points_.size() && "a hovered part has a point");
    EffectItemControl::endActiveLiveEdit();
    dragMode_ = hoverPart_;
    dragIndex_ = size_t(hoverIndex_);
    // Kept for the whole drag: each step is worked out from this copy and the full offset since
    // the press, so snapping in one step does not add up in the next.
    dragStart_ = points_[dragIndex_];
    pressX_ = x;
    pressY_ = y;
    mouseService().startDrag(x, y, Window::Cursor::SizeAll);
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the curve is edited through the edit service");
    Edit::UpdateSection scope = edit->beginUpdate();
    if (Undo::UndoService* undo = Undo::UndoService::instance()) {
        // Recorded across the drag's scopes: none of them commits until the release.
        undo->recording = true;
        // Drops entries left pending, then adds the effect once, before the first step changes the
        // curve; this makes the whole drag one undo step.
        undo->pending.clear();
        undo->add<Effect::EffectUndoUpdate>(effect_);
    }
    scope.end();
}

std::vector<double> EffectTimeSettingControl::sectionFractions() const {
    std::vector<double> fractions;
    const double length = std::max(object_->end - object_->start, 1);
    // Section points are counted from 1 to the count inclusive. In an object from 100 to 200 a
    // point at frame 125 gives 0.25.
    for (int32_t k = 1; k <= object_->sectionPointCount(); ++k)
        fractions.push_back(double(object_->point(k) - object_->start) / length);
    return fractions;
}

std::vector<double> EffectTimeSettingControl::sectionPositions() const {
    // An item without a movement has no positions, so no lines are drawn and y does not snap.
    // item_ must be set.
    if (!item_->movement)
        return {};
    return item_->movement->getSectionTimes(*item_, object_->frames());
}

void EffectTimeSettingControl::onMouseDrag(int32_t dx, int32_t dy) {
    lastX_ = pressX_ + dx;
    lastY_ = pressY_ + dy;
    if (frameDrag_ && item_) {
        setFrameAt(pressX_ + dx);
        return;
    }
    // The index is checked again because points_ can be reloaded through public methods while a
    // drag runs.
    if (dragMode_ == CurvePart::None || !item_ || dragIndex_ >= points_.size())
        return;
    CurveDrag drag;
    drag.mode = dragMode_;
    drag.start = dragStart_;
    drag.dx = dx;
    drag.dy = dy;
    drag.shift = mouseService().isKeyHeld(Platform::Ui::Key::Shift);
    drag.width = std::max(graphWidth_, 1);
    drag.height = std::max(graphHeight_, 1);
    // A position of -1 means that no cursor is shown, and it must not become a snap target.
    // Likewise, the section values below are added only under the options that also draw their
    // lines.
    if (cursorPosition_ >= 0.0f)
        drag.xSnaps.push_back(cursorPosition_);
    if (showSectionTimes) {
        const std::vector<double> fractions = sectionFractions();
        drag.xSnaps.insert(drag.xSnaps.end(), fractions.begin(), fractions.end());
    }
    if (showSectionPositions)
        drag.ySnaps = sectionPositions();
    dragCurvePoint(points_, dragIndex_, drag);

    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the curve is edited through the edit service");
    // Writes the curve at each step so that the object follows the drag; this scope leaves the
    // undo record open for endDrag to commit.
    Edit::UpdateSection scope = edit->beginUpdate();
    scope.notifyObject = true;
    scope.refreshTimeSetting = true;
    scope.object = object_;
    writeControlData(collectControlPoints());
    scope.end();
    procPaint();
}

void EffectTimeSettingControl::endDrag() {
    frameDrag_ = false;
    // Several events and clearTarget end a drag, so a second call must do nothing. A cursor frame
    // drag has no undo record and ends with its flag.
    if (dragMode_ == CurvePart::None)
        return;
    // Cleared before the scope, so that a call arriving while it ends cannot commit again, and so
    // that updateHover below sees a finished drag.
    dragMode_ = CurvePart::None;
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the curve is edited through the edit service");
    Edit::UpdateSection scope = edit->beginUpdate();
    scope.commitUndo = Undo::UndoService::instance() != nullptr;
    scope.end();
    // The hover was frozen during the drag; the last known pointer position brings it up to date.
    updateHover(lastX_, lastY_);
}

void EffectTimeSettingControl::onCaptureLost() {
    endDrag();
}

void EffectTimeSettingControl::onKeyRelease() {
    endDrag();
}

void EffectTimeSettingControl::onContextMenu(int32_t x, int32_t y) {
    // The reverse of the mapping in hitTest: with a graph of 300 by 300, the pixel (160, 85)
    // becomes (0.5, 0.75).
    const double px = double(x - kMargin) / std::max(graphWidth_, 1);
    const double py = 1.0 - double(y - kMargin) / std::max(graphHeight_, 1);
    const bool target = item_ != nullptr;
    // Only an inner point can be deleted, so a hovered handle or end point counts as none. The
    // menu action captures this value and keeps its point even if the hover changes later.
    const int32_t hovered = hoverPart_ == CurvePart::InnerPoint ? hoverIndex_ : -1;
    Window::PopupMenu menu;
    const auto add = [&menu](const char16_t* text, bool enabled, std::function<void()> action) {
        const Window::MenuItem item = menu.insertItem(text, std::move(action));
        item.menu->setItemEnabled(item.id, enabled);
    };
    add(u"制御点を追加", target, [this, px, py] { addControlPoint(px, py); });
    add(u"制御点を削除", target && hovered >= 0, [this, hovered] { deleteControlPoint(size_t(hovered)); });
    menu.insertSeparator();
    // The copy stays in this control's own clipboard_, in stored form. Pasting before a copy
    // passes an empty list, which gives the diagonal.
    add(u"コピー", target, [this] { clipboard_ = collectControlPoints(); });
    add(u"貼り付け", target, [this] { setControlPoints(clipboard_); });
    if (appendPaneMenu) {
        menu.insertSeparator();
        appendPaneMenu(menu);
    }
    menu.show();
}

void EffectTimeSettingControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    Window::WindowResourceSet& style = resources();
    fillRectangle(style.brush(BrushSlot::Background));
    const int32_t w = graphWidth_, h = graphHeight_;
    if (w < 1 || h < 1)
        return;
    // The right and bottom edges are margin + size + 1, so the last graph pixel, at w + 10, lies
    // inside the frame.
    fillRect(kMargin, kMargin, w + 11, h + 11, style.brush(BrushSlot::Grouping));
    drawRectangle(kMargin, kMargin, w + 11, h + 11, style.brush(BrushSlot::Border), 1, nullptr);
    const Media::Brush& guide = style.brush(BrushSlot::BorderHalf);
    // Half of the size plus both margins is the graph's middle: a height of 300 gives 160.
    drawLine(kMargin, (h + 20) / 2, w + kMargin, (h + 20) / 2, guide, 1, nullptr);
    drawLine((w + 20) / 2, kMargin, (w + 20) / 2, h + kMargin, guide, 1, nullptr);
    if (points_.size() < 2)
        return;
    if (item_ && showSectionTimes) {
        for (double f : sectionFractions()) {
            const int32_t x = int32_t(std::lround(f * w + kMargin));
            drawLine(x, kMargin, x, h + kMargin, guide, 1, nullptr);
        }
    }
    if (item_ && showSectionPositions) {
        for (double value : sectionPositions()) {
            const int32_t y = int32_t(std::lround((1 - value) * h + kMargin));
            drawLine(kMargin, y, w + kMargin, y, guide, 1, nullptr);
        }
    }
    if (cursorPosition_ >= 0.0f) {
        const int32_t x = int32_t(std::lround(w * cursorPosition_)) + kMargin;
        drawLine(x, 0, x, full.height, style.brush(BrushSlot::FrameCursor), 1, nullptr);
    }
    // One sample every three pixels, at least one segment.
    const int32_t n = std::max(w / 3, 1);
    const Media::Brush& anchor = style.brush(BrushSlot::Anchor);
    int32_t lastX = 0, lastY = 0;
    // The inclusive bound makes n + 1 samples, so the curve is drawn from exactly t = 0 to t = 1.
    // A width of 300 gives 100 segments; the first sample only sets the starting point.
    for (int32_t i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        const int32_t x = int32_t(std::lround(w * t + kMargin));
        const int32_t y = int32_t(std::lround((1 - curveValueAt(points_, t)) * h + kMargin));
        if (i > 0)
            drawLine(lastX, lastY, x, y, anchor, 1, nullptr);
        lastX = x;
        lastY = y;
    }
    for (size_t k = 0; k < points_.size(); ++k)
        drawControlPoint(k, CurvePart::None);
    // The hovered point is drawn a second time after all others, so that a neighbour cannot cover
    // its highlight.
    if (hoverPart_ != CurvePart::None && hoverIndex_ >= 0 && size_t(hoverIndex_) < points_.size())
        drawControlPoint(size_t(hoverIndex_), hoverPart_);
}

void EffectTimeSettingControl::drawControlPoint(size_t k, CurvePart state) {
    Window::WindowResourceSet& style = resources();
    const ControlAnchor& p = points_[k];
    const float px = float(graphWidth_ * p.x + kMargin), py = float((1 - p.y) * graphHeight_ + kMargin);
    const float hx = float(graphWidth_ * p.dx), hy = float(-(graphHeight_ * p.dy));
    fillCircle(*this, px, py, 4, style.brush(BrushSlot::Anchor));
    const Media::Brush& line =
        style.brush(state == CurvePart::None ? BrushSlot::Anchor : BrushSlot::AnchorSelect);
    const auto handle = [&](float sign, BrushSlot ring) {
        const float ex = px + sign * hx, ey = py + sign * hy;
        const float length = std::hypot(ex - px, ey - py);
        // The line ends 4 pixels short of the handle's centre to keep the ring open: a length of
        // 20 gives a cut of 0.8 and a line of 16. Shorter handles get no line, which also avoids
        // dividing by zero.
        if (length >= 4) {
            const float cut = (length - 4) / length;
            drawLine(int32_t(px), int32_t(py), int32_t(std::lround(px + (ex - px) * cut)),
                     int32_t(std::lround(py + (ey - py) * cut)), line, 2, nullptr);
        }
        strokeCircle(*this, ex, ey, 3.5f, style.brush(ring));
    };
    // The in handle takes the AnchorOut brush and the out handle AnchorIn. The switch below uses
    // the same pairs, so change both together.
    if (k > 0)
        handle(-1, BrushSlot::AnchorOut);
    if (k + 1 < points_.size())
        handle(1, BrushSlot::AnchorIn);
    switch (state) {
    case CurvePart::None:
        return;
    case CurvePart::OutHandle:
        // The ring has radius 3.5 and a stroke of 2, so it reaches 4.5; a disc of that radius
        // covers it.
        fillCircle(*this, px + hx, py + hy, 4.5f, style.brush(BrushSlot::AnchorIn));
        return;
    case CurvePart::InHandle:
        fillCircle(*this, px - hx, py - hy, 4.5f, style.brush(BrushSlot::AnchorOut));
        return;
    case CurvePart::EndPoint:
    case CurvePart::InnerPoint:
        fillCircle(*this, px, py, 5, style.brush(BrushSlot::AnchorSelect));
        return;
    }
}

} // namespace Component
