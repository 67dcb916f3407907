/*
 * Routes the input messages of host windows to the handlers of registered targets. handleMessage
 * chooses a path by message kind; pointer paths find a target with hitTest, turn the point into
 * coordinates of its rectangle, call its handler and then show the cursor it asked for. While a
 * press lasts, hitTest answers with the press target, so moves and releases follow it outside its
 * rectangle. Targets are held as raw pointers in several roles (focus, press, hover, drop, key
 * hold, colour pick) and must unregister before they die. A role is emptied before its old holder
 * is told, so the handler already sees the new state.
 */
#include "controls/WindowMouseService.h"

#include "controls/ToolTips.h"
#include "core/Error.h"
#include "core/SettingService.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace Window {

namespace {

WindowMouseService* g_service = nullptr;

bool isArrowKey(uint32_t key) {
    using namespace Platform::Ui;
    return key == Key::Left || key == Key::Up || key == Key::Right || key == Key::Down;
}

// The result may be negative or exceed the target's size: a press target keeps receiving points
// after the pointer has left it.
Point relative(const WindowMouse& target, Point point) {
    return {point.x - target.rect().x, point.y - target.rect().y};
}

// Horizontal plus vertical distance, enough to rank overlapping targets without a square root. The
// halves are integer divisions: x 10 with width 5 has its centre at 12.
int32_t centreDistance(const Rect& rect, Point point) {
    return std::abs(rect.x + rect.width / 2 - point.x) + std::abs(rect.y + rect.height / 2 - point.y);
}

} // namespace

// Each service is tested on its own, so one that does not exist leaves just its own fields at
// their defaults.
InputSettings readInputSettings() {
    InputSettings values;
    if (auto* setting = Setting::SettingService::instance()) {
        // A setting of zero or less becomes 1, the smallest threshold; dragMove has already
        // dropped moves of no distance, so at 1 any real movement starts the drag.
        values.dragX = std::max(1, setting->system.dragDistanceX);
        values.dragY = std::max(1, setting->system.dragDistanceY);
        // Clamped before the cast, since a negative time would wrap to a huge unsigned one. At 0
        // the "less than" tests never hold, so no press counts as a double click.
        values.doubleClickTime = uint32_t(std::max(0, setting->system.doubleClickTime));
    }
    if (auto* edit = Edit::EditService::instance())
        values.altLeftClickToRightClick = edit->options.altLeftClickToRightClick != 0;
    return values;
}

// The devices are kept by reference and have to outlive the router.
WindowMouseService::WindowMouseService(InputDevices& devices) : devices_(devices) {
    assert(!g_service && "one router per process");
    g_service = this;
}

WindowMouseService::~WindowMouseService() {
    assert(targets_.empty() && "targets outlive the router");
    g_service = nullptr;
}

WindowMouseService* WindowMouseService::instance() {
    return g_service;
}

void WindowMouseService::registerMouse(WindowMouse& target) {
    targets_.push_back(&target);
}

// Empties whatever roles the target holds without calling its handlers, so this can run while the
// target is being destroyed.
void WindowMouseService::unregisterMouse(WindowMouse& target) {
    // Targets mostly go last made first (a list's rows): searched from the back, each goes at once.
    const auto found = std::find(targets_.rbegin(), targets_.rend(), &target);
    // A reverse iterator refers to the element before its base, so the base of the next one points
    // at the match itself. For the last of three targets, found.base() is the end and
    // next(found).base() is index 2.
    if (found != targets_.rend())
        targets_.erase(std::next(found).base());
    for (WindowMouse** role : {&focusTarget, &hoverTarget, &dropTarget, &keyHoldTarget, &colorPickTarget,
                               &lastWheelTarget_, &lastLeftPressTarget}) {
        if (*role == &target)
            *role = nullptr;
    }
    // A drag cannot outlive its press target, so both end together.
    if (pressTarget == &target) {
        pressTarget = nullptr;
        dragging = false;
    }
    ToolTips::hideOwnedBy(target);
}

WindowMouse* WindowMouseService::hitTest(HostWindow* window, int32_t x, int32_t y) {
    return hitTest(window, x, y, [](WindowMouse&) { return true; });
}

// While a press target exists it is returned whatever the window, point or filter; the filter and
// the enabled test apply only to a fresh search. Candidates that the filter refuses are looked
// through to those beneath.
WindowMouse* WindowMouseService::hitTest(HostWindow* window, int32_t x, int32_t y,
                                         const std::function<bool(WindowMouse&)>& accept) {
    if (busy_)
        return nullptr;
    WindowMouse* found = pressTarget;
    if (!found) {
        Point point{x, y};
        for (WindowMouse* candidate : targets_) {
            if (candidate->window() != window || !candidate->hitTestable ||
                !candidate->rect().contains(x, y) || !accept(*candidate))
                continue;
            // Greater depth wins; at equal depth the nearer centre does, and on a full tie the
            // target registered first stays. Two targets 100 wide at x 0 and x 80, level with each
            // other, have centres at 50 and 130: at x 95 the distances are 45 and 35, so the
            // second is taken.
            if (!found || candidate->depth() > found->depth() ||
                (candidate->depth() == found->depth() &&
                 centreDistance(candidate->rect(), point) < centreDistance(found->rect(), point)))
                found = candidate;
        }
        // A disabled target still covers what lies beneath it.
        if (found && !found->enabled)
            return nullptr;
    }
    // A miss leaves the mark alone, so the same message may search again, perhaps with another
    // filter.
    busy_ = found != nullptr;
    return found;
}

// Outside the routing of a key message there are no stored modifiers and the devices answer for
// every key.
bool WindowMouseService::isKeyHeld(uint32_t key) const {
    using namespace Platform::Ui;
    if (!keyModifiers_)
        return devices_.isKeyDown(key);
    switch (key) {
    case Key::Shift:
        return *keyModifiers_ & ModShift;
    case Key::Control:
        return *keyModifiers_ & ModCtrl;
    case Key::Menu:
        return *keyModifiers_ & ModAlt;
    default:
        return devices_.isKeyDown(key);
    }
}

bool WindowMouseService::handleMessage(HostWindow* window, const Message& message) {
    // A hit test marks the router busy for the rest of this message, whichever path it takes; a message
    // routed from inside a handler (a modal loop) finds no target and leaves the mark to the outer one.
    struct BusyScope {
        bool& busy;
        bool outer = !busy;
        ~BusyScope() {
            if (outer)
                busy = false;
        }
    } scope{busy_};
    const bool key = message.kind == MessageKind::KeyDown || message.kind == MessageKind::SysKeyDown ||
                     message.kind == MessageKind::Char || message.kind == MessageKind::SysChar;
    // Restores the outer key's modifiers after a nested key message. A nested message of another
    // kind does not replace them, so isKeyHeld goes on answering for the key whose handler is
    // running.
    struct KeyScope {
        std::optional<uint8_t>& held;
        std::optional<uint8_t> outer = held;
        ~KeyScope() { held = outer; }
    } keyScope{keyModifiers_};
    if (key)
        keyModifiers_ = message.modifiers;

    switch (message.kind) {
    case MessageKind::MouseMove:
        return mouseMove(window, message);
    case MessageKind::LButtonDown:
        return lButtonDown(window, message);
    case MessageKind::LButtonUp:
        return lButtonUp(window, message);
    case MessageKind::RButtonDown:
        return rButtonDown(window, message);
    case MessageKind::RButtonUp:
        return rButtonUp(window, message);
    case MessageKind::MouseWheel:
        return mouseWheel(window, message);
    case MessageKind::CaptureChanged:
        return captureChanged();
    case MessageKind::MouseHover:
        return mouseHover();
    case MessageKind::MouseLeave:
        clearHover();
        return true;
    case MessageKind::KeyDown:
        return keyDown(window, message);
    case MessageKind::SysKeyDown:
        return sysKeyDown(window, message);
    case MessageKind::SysChar:
        // Repeats the answer of the last SysKeyDown, so the character that follows a shortcut's
        // key is treated as used exactly when the shortcut ran.
        return lastShortcutResult_;
    case MessageKind::KeyUp:
        return keyUp(message);
    case MessageKind::Char:
        return focusTarget && !message.text.empty() && focusTarget->onChar(message.text[0]);
    case MessageKind::ImeStartComposition:
        return imeStartComposition(window);
    case MessageKind::ImeComposition:
        return imeComposition(message);
    case MessageKind::ImePreedit:
        if (focusTarget && ime.associated)
            focusTarget->onImePreedit(message.text);
        return false;
    case MessageKind::ContextMenu:
        return contextMenu(window, message);
    case MessageKind::Activate:
        return activate(window, true);
    case MessageKind::Deactivate:
        return activate(window, false);
    case MessageKind::KillFocus:
        setFocusTarget(nullptr);
        return true;
    case MessageKind::DragOver:
        return dragOver(window, message);
    case MessageKind::Drop:
        return drop(window, message);
    case MessageKind::DragLeave:
        clearDropTarget();
        return true;
    case MessageKind::MouseActivate:
        // Clicking back onto the target of the last press only activates the window.
        return hitTest(window, message.point.x, message.point.y) == lastLeftPressTarget;
    case MessageKind::Size:
    case MessageKind::Placed:
    case MessageKind::Close:
        return false;
    }
    return false;
}

// Drops repeated positions, then either feeds the drag or updates hover and passes the move on.
bool WindowMouseService::mouseMove(HostWindow* window, const Message& message) {
    Point point = message.point;
    if (lastMove_ != point)
        ToolTips::hideUntilMove();
    // Moves the anchor left by as much as the pointer is put back, so horizontal travel adds up
    // while the pointer stands still. Locked at screen x 500, with the pointer at 507, client x
    // 307 and anchor 250: the anchor becomes 243 and the point 300, and the offset is still 57.
    // The anchor's y stays, so vertical travel is lost. Since moved is required, locking waits
    // until the drag threshold is passed.
    if (dragging && cursor.asked == Cursor::Hidden && moved) {
        // The pointer goes back to where it was locked; only the horizontal movement counts.
        Point screen = devices_.cursorPos();
        if (screen != lockedPos) {
            dragAnchor.x += lockedPos.x - screen.x;
            devices_.setCursorPos(lockedPos);
            point = {point.x + lockedPos.x - screen.x, point.y + lockedPos.y - screen.y};
            // Every locked move lands on the same point; it still moved.
            lastMove_.reset();
        }
    }
    if (lastMove_ == point)
        return true;
    lastMove_ = point;
    // During a pick only the position is recorded, which finishColorPick needs; returning here
    // also keeps the pick cursor from being reset below.
    if (colorPickTarget)
        return true;
    if (dragging)
        return dragMove(window, point);

    // Back to the default first, so a handler has to ask for its cursor on each move. Only the
    // final choice is shown, at the end, which avoids a flicker between the two.
    cursor.asked = cursor.defaultCursor;
    WindowMouse* target = hitTest(window, point.x, point.y);
    if (target != hoverTarget) {
        // The old target hears of the leave before the new one hears of the enter.
        clearHover();
        if (target) {
            hoverTarget = target;
            target->hovered = true;
            target->onMouseEnter();
            if (window)
                window->trackMouse(true);
        }
    }
    if (target) {
        Point at = relative(*target, point);
        target->onMouseMove(at.x, at.y);
    }
    updateWindowCursor();
    return true;
}

// Holds the drag back until the pointer has gone far enough or the button has been down long
// enough, then reports offsets from dragAnchor.
bool WindowMouseService::dragMove(HostWindow* window, Point point) {
    if (!moved) {
        Point press = lastPress_ ? lastPress_->point : point;
        int32_t dx = std::abs(point.x - press.x);
        int32_t dy = std::abs(point.y - press.y);
        if (dx == 0 && dy == 0)
            return true;
        InputSettings values = settings();
        // With thresholds of 6 and a time of 500 ms, 3 pixels after 200 ms are ignored, 6 pixels
        // after 200 ms start the drag, and 3 pixels after 600 ms start it too.
        bool early = lastPress_ && devices_.tickCount() - lastPress_->time < values.doubleClickTime;
        if (dx < values.dragX && dy < values.dragY && early)
            return true;
        moved = true;
    }
    WindowMouse* target = hitTest(window, point.x, point.y);
    // The offset is measured from the anchor that startDrag set: grabbed at client x 110, a
    // pointer at 130 gives 20.
    if (target && target->pressed)
        target->onMouseDrag(point.x - dragAnchor.x, point.y - dragAnchor.y);
    updateWindowCursor();
    return true;
}

// Shared start of left and right presses: focuses the window, tells single from double clicks and
// brings hover up to date. It must run before the press's own hit test.
void WindowMouseService::beginClick(HostWindow* window, const Message& message) {
    ToolTips::hideUntilMove();
    if (window && !window->hasFocus())
        window->setFocus();
    uint64_t now = devices_.tickCount();
    // A double click needs the same button at exactly the same point. lastPress_ is not renewed by
    // it, so time runs from the first press: with 500 ms, presses at 0, 200 and 400 ms make the
    // last two double clicks, and one at 600 ms is single again.
    if (lastPress_ && lastPress_->kind == message.kind && lastPress_->point == message.point &&
        now - lastPress_->time < settings().doubleClickTime) {
        doubleClick = true;
        return;
    }
    lastPress_ = Press{message.kind, now, message.point};
    doubleClick = false;
    if (lastMove_ == message.point)
        return;
    // Hover and position become current before the press.
    Message move;
    move.kind = MessageKind::MouseMove;
    move.point = message.point;
    move.modifiers = message.modifiers;
    // Goes through handleMessage, not mouseMove, so that the nested scope clears the busy mark
    // again; otherwise the hit test of the press that follows would find nothing.
    handleMessage(window, move);
}

// Pressing a second button on the same target keeps its press and drag. A different target, or
// null, ends them, and the old one gets onCaptureLost only if it was still pressed.
void WindowMouseService::swapPressTarget(WindowMouse* target) {
    if (target == pressTarget)
        return;
    WindowMouse* old = pressTarget;
    pressTarget = target;
    dragging = false;
    if (old && old->pressed) {
        old->pressed = false;
        old->onCaptureLost();
    }
}

bool WindowMouseService::lButtonDown(HostWindow* window, const Message& message) {
    // The click that ends a pick is not delivered to a target as a press.
    if (colorPickTarget) {
        finishColorPick(window);
        return false;
    }
    beginClick(window, message);
    if (window)
        window->setCapture();
    if (settings().altLeftClickToRightClick && (message.modifiers & Platform::Ui::ModAlt))
        return rightPress(window, message);

    WindowMouse* target = hitTest(window, message.point.x, message.point.y);
    lastLeftPressTarget = target;
    // This only takes the focus from others; a target that wants the keys calls takeFocus itself.
    setFocusTarget(target);
    swapPressTarget(target);
    // A target already pressed, say by the other button, does not get a second press.
    if (target && !target->pressed) {
        Point at = relative(*target, message.point);
        target->onLButtonDown(at.x, at.y);
    }
    updateWindowCursor();
    return target && target->pressed;
}

bool WindowMouseService::lButtonUp(HostWindow* window, const Message& message) {
    WindowMouse* target = hitTest(window, message.point.x, message.point.y);
    if (target && target->pressed) {
        Point at = relative(*target, message.point);
        target->onLButtonUp(at.x, at.y);
    }
    updateWindowCursor();
    // Worked out before the capture is released, because the release can lead to captureChanged,
    // which clears pressed.
    bool handled = target && target->pressed && moved;
    if (window)
        window->releaseCapture();
    return handled;
}

bool WindowMouseService::rButtonDown(HostWindow* window, const Message& message) {
    cancelColorPick();
    beginClick(window, message);
    if (window)
        window->setCapture();
    return rightPress(window, message);
}

// Serves both the right button and Alt with the left one. Targets that do not receive the right
// button are looked through, and whether the focus moved is kept for rButtonUp.
bool WindowMouseService::rightPress(HostWindow* window, const Message& message) {
    WindowMouse* target = hitTest(window, message.point.x, message.point.y,
                                  [](WindowMouse& candidate) { return candidate.receivesRButton; });
    rightPressMovedFocus_ = setFocusTarget(target);
    swapPressTarget(target);
    if (target && !target->pressed) {
        Point at = relative(*target, message.point);
        target->onRButtonDown(at.x, at.y);
    }
    updateWindowCursor();
    return target && target->pressed;
}

bool WindowMouseService::rButtonUp(HostWindow* window, const Message& message) {
    WindowMouse* target = hitTest(window, message.point.x, message.point.y,
                                  [](WindowMouse& candidate) { return candidate.receivesRButton; });
    if (target && target->pressed) {
        Point at = relative(*target, message.point);
        target->onRButtonUp(at.x, at.y);
    }
    updateWindowCursor();
    // A press that only took the focus away, or that became a drag, uses up the release, so the
    // window's own procedure does not act on it as a plain right click.
    bool handled = rightPressMovedFocus_ || (target && target->pressed && moved);
    if (window)
        window->releaseCapture();
    return handled;
}

bool WindowMouseService::wheelAccepts(WindowMouse& target) const {
    if (!target.receivesWheel || !target.canReceiveWheel())
        return false;
    // For a while after a wheel event only its target takes the wheel, so a scrolled list that moves
    // another list under the pointer does not hand the scroll over.
    return &target == lastWheelTarget_ || devices_.tickCount() - lastWheelTime_ > settings().doubleClickTime;
}

bool WindowMouseService::mouseWheel(HostWindow* window, const Message& message) {
    WindowMouse* target = hitTest(window, message.point.x, message.point.y,
                                  [this](WindowMouse& candidate) { return wheelAccepts(candidate); });
    // Scrolling takes the focus from any other target, even when nothing under the pointer accepts
    // the wheel.
    setFocusTarget(target);
    if (target) {
        // Recorded before the handler runs: if the handler unregisters the target, unregisterMouse
        // can still clear the pointer.
        lastWheelTarget_ = target;
        lastWheelTime_ = devices_.tickCount();
        Point at = relative(*target, message.point);
        target->onMouseWheel(at.x, at.y, message.wheelDelta);
    }
    updateWindowCursor();
    return true;
}

// Releasing the capture may already run captureChanged and empty pressTarget, hence the second
// test; onCaptureLost then comes once.
void WindowMouseService::endPress() {
    if (!pressTarget)
        return;
    if (HostWindow* window = pressTarget->window())
        window->releaseCapture();
    // A window that held no capture says nothing.
    if (pressTarget)
        captureChanged();
}

// Ends the press whatever the cause. A second call finds no press target and only resets the
// cursor.
bool WindowMouseService::captureChanged() {
    WindowMouse* old = pressTarget;
    pressTarget = nullptr;
    dragging = false;
    if (old && old->pressed) {
        old->pressed = false;
        old->onCaptureLost();
    }
    cursor.asked = cursor.defaultCursor;
    updateWindowCursor();
    return true;
}

bool WindowMouseService::mouseHover() {
    if (!hoverTarget || hoverTarget->pressed)
        return true;
    // The tip that the target shows goes when the pointer leaves it.
    ToolTips::Owner owner(*hoverTarget);
    hoverTarget->onMouseHover();
    return true;
}

// Keys go to the target being dragged first, then to the focus target, and to the shortcuts only
// when there is no focus target.
bool WindowMouseService::keyDown(HostWindow* window, const Message& message) {
    cancelColorPick();
    if (dragging && pressTarget) {
        // An arrow key counts as movement, so a drag steered from the keyboard is treated as a
        // drag on release even if the pointer stayed put.
        if (isArrowKey(message.key))
            moved = true;
        if (pressTarget->onDragKeyDown(message.key))
            return true;
    }
    // A focused control keeps its unhandled keys: a space typed in a field must not start playback.
    if (focusTarget)
        return focusTarget->onKeyDown(message.key);
    return dispatchShortcut && dispatchShortcut(window, message.key, false);
}

bool WindowMouseService::sysKeyDown(HostWindow* window, const Message& message) {
    cancelColorPick();
    // An empty dispatchShortcut tests false and is not called. System keys skip the focus target.
    lastShortcutResult_ = dispatchShortcut && dispatchShortcut(window, message.key, true);
    return lastShortcutResult_;
}

bool WindowMouseService::keyUp(const Message& message) {
    if (keyHoldTarget && keyHoldKey == message.key) {
        // The hold is emptied first, so onKeyRelease may begin a new one without it being wiped
        // afterwards.
        WindowMouse* target = keyHoldTarget;
        keyHoldTarget = nullptr;
        target->onKeyRelease();
    }
    return false;
}

// Asks the focus target whether it takes composed text and switches the window's input method only
// when the answer changes. The window is remembered so that setFocusTarget can switch it off
// later.
bool WindowMouseService::imeStartComposition(HostWindow* window) {
    bool keep = focusTarget && focusTarget->procFocusIme(ime);
    ime.window = window;
    if (keep != ime.associated) {
        ime.associated = keep;
        if (window)
            window->setImeEnabled(keep);
    }
    return keep;
}

bool WindowMouseService::imeComposition(const Message& message) {
    if (focusTarget && ime.associated && !message.text.empty())
        focusTarget->onImeComposition(message.text);
    return false;
}

bool WindowMouseService::contextMenu(HostWindow* window, const Message& message) {
    cancelColorPick();
    WindowMouse* target = hitTest(window, message.point.x, message.point.y,
                                  [](WindowMouse& candidate) { return candidate.receivesContextMenu; });
    if (target) {
        Point at = relative(*target, message.point);
        target->onContextMenu(at.x, at.y);
    }
    return true;
}

bool WindowMouseService::activate(HostWindow* window, bool active) {
    if (!active) {
        // Losing activation ends a pick like a click does, so clicking another program's window
        // picks the colour under the pointer.
        if (colorPickTarget)
            finishColorPick(window);
        return false;
    }
    if (!keyHoldTarget)
        return false;
    // The key may have been let go while another window was active, with no KeyUp arriving here,
    // so its present state decides. A focus-bound hold has no real key and ends once no target has
    // the focus.
    bool ended = keyHoldKey == kFocusBoundHold ? focusTarget == nullptr : !devices_.isKeyDown(keyHoldKey);
    if (ended) {
        WindowMouse* target = keyHoldTarget;
        keyHoldTarget = nullptr;
        target->onKeyRelease();
    }
    return false;
}

void WindowMouseService::clearHover() {
    WindowMouse* old = hoverTarget;
    hoverTarget = nullptr;
    if (!old || !old->hovered)
        return;
    old->hovered = false;
    old->onMouseLeave();
    if (old->window())
        old->window()->trackMouse(false);
    ToolTips::hideOwnedBy(*old);
}

void WindowMouseService::clearDropTarget() {
    WindowMouse* old = dropTarget;
    dropTarget = nullptr;
    if (!old)
        return;
    ToolTips::hide();
    old->onDragLeave();
}

// Keeps dropTarget in step with the pointer: the old target hears onDragLeave before the new one
// is recorded, also when nothing is found.
WindowMouse* WindowMouseService::dropHitTest(HostWindow* window, Point point) {
    WindowMouse* target =
        hitTest(window, point.x, point.y, [](WindowMouse& candidate) { return candidate.acceptsFiles; });
    if (target != dropTarget) {
        clearDropTarget();
        dropTarget = target;
    }
    return target;
}

bool WindowMouseService::dragOver(HostWindow* window, const Message& message) {
    DropRecord* record = message.drop;
    if (!record || record->files.empty())
        return true;
    WindowMouse* target = dropHitTest(window, record->point);
    if (!target)
        return true;
    Point at = relative(*target, record->point);
    // Only a target that takes the files marks the record and brings the window forward.
    if (target->onDragOver(at.x, at.y, *record)) {
        record->accepted = true;
        if (window && !window->isForeground())
            window->setForeground();
    }
    return true;
}

bool WindowMouseService::drop(HostWindow* window, const Message& message) {
    DropRecord* record = message.drop;
    if (!record || record->files.empty())
        return true;
    ToolTips::hide();
    // Searched again, since the drop point may differ from that of the last DragOver.
    WindowMouse* target = dropHitTest(window, record->point);
    if (!target)
        return true;
    Point at = relative(*target, record->point);
    if (target->onDrop(at.x, at.y, *record))
        record->accepted = true;
    return true;
}

// Does not give keep the focus, only spares it. Besides the old target's notice, it ends what
// depended on the focus: the input method and a focus-bound key hold.
bool WindowMouseService::setFocusTarget(WindowMouse* keep) {
    WindowMouse* old = focusTarget;
    if (!old || old == keep)
        return false;
    focusTarget = nullptr;
    old->focused = false;
    old->onKillFocus(keep);
    if (ime.associated) {
        ime.associated = false;
        if (ime.window)
            ime.window->setImeEnabled(false);
    }
    if (keyHoldTarget && keyHoldKey == kFocusBoundHold) {
        WindowMouse* holder = keyHoldTarget;
        keyHoldTarget = nullptr;
        holder->onKeyRelease();
    }
    cursor.asked = cursor.defaultCursor;
    updateWindowCursor();
    return true;
}

void WindowMouseService::takeFocus(WindowMouse& target) {
    // Runs first so that the old holder's onKillFocus and the end of its key hold are over before
    // the new target is set. A target that already has the focus loses nothing.
    setFocusTarget(&target);
    focusTarget = &target;
    target.focused = true;
}

// Marks the press target as pressed, which the move and release paths require before they call it.
// Without a press target no drag begins.
void WindowMouseService::startDrag(int32_t x, int32_t y, int cursorId) {
    if (!pressTarget) {
        if (dragging)
            cursor.asked = cursorId;
        return;
    }
    pressTarget->pressed = true;
    dragging = true;
    moved = false;
    // Fixed in client pixels of the window, so offsets stay steady even if the target moves while
    // dragged: a rectangle at x 100 grabbed at 10 anchors at 110.
    dragAnchor = {pressTarget->rect().x + x, pressTarget->rect().y + y};
    cursor.asked = cursorId;
    if (cursorId == Cursor::Hidden)
        lockedPos = devices_.cursorPos();
}

void WindowMouseService::startColorPick(WindowMouse& target) {
    if (colorPickTarget && colorPickTarget != &target)
        cancelColorPick();
    // Ends a running press before the pick is set, as the press target would otherwise win each
    // hit test.
    swapPressTarget(nullptr);
    colorPickTarget = &target;
    cursor.asked = Cursor::Pick;
    updateWindowCursor();
}

void WindowMouseService::cancelColorPick() {
    WindowMouse* picker = colorPickTarget;
    if (!picker)
        return;
    colorPickTarget = nullptr;
    // Null tells the picker that no colour was chosen.
    picker->onPickColor(nullptr);
    cursor.asked = cursor.defaultCursor;
    updateWindowCursor();
}

void WindowMouseService::finishColorPick(HostWindow* window) {
    WindowMouse* picker = colorPickTarget;
    colorPickTarget = nullptr;
    // A click on the picker itself cancels.
    bool inside =
        lastMove_ && picker->window() == window && picker->rect().contains(lastMove_->x, lastMove_->y);
    std::optional<Rgb> pixel;
    if (!inside)
        pixel = devices_.screenPixel(devices_.cursorPos());
    // The pointer refers to a local and is valid only during the call, so the picker has to copy
    // the colour.
    picker->onPickColor(pixel ? &*pixel : nullptr);
    cursor.asked = cursor.defaultCursor;
    updateWindowCursor();
}

// applied is empty at first, so the first call does set a cursor. It is updated only after
// success: when setting fails this throws, and the next call tries again.
void WindowMouseService::updateWindowCursor() {
    if (cursor.applied == cursor.asked)
        return;
    if (!devices_.setCursor(cursor.asked))
        throw System::Error::fromErrno("LoadCursor",
                                       "Window::WindowMouseService::MouseCursor::updateWindowCursor", ENOENT);
    cursor.applied = cursor.asked;
}

} // namespace Window
