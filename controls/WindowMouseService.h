#pragma once

#include "controls/WindowMouse.h"
#include "platform/ui/HostWindow.h"
#include "platform/ui/Message.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Window {

using Platform::Ui::InputDevices;
using Platform::Ui::Message;
using Platform::Ui::MessageKind;

// The cursors that targets ask for, by the ids the platform shows.
namespace Cursor {
inline constexpr int Hidden = Platform::Ui::CursorId::Hidden;
inline constexpr int Arrow = Platform::Ui::CursorId::Arrow;
inline constexpr int SizeWE = Platform::Ui::CursorId::SizeWE;
inline constexpr int SizeNS = Platform::Ui::CursorId::SizeNS;
inline constexpr int SizeAll = Platform::Ui::CursorId::SizeAll;
inline constexpr int Hand = Platform::Ui::CursorId::Hand;
inline constexpr int IBeam = Platform::Ui::CursorId::IBeam;
inline constexpr int No = Platform::Ui::CursorId::No;
inline constexpr int Wait = Platform::Ui::CursorId::Wait;
inline constexpr int AppStarting = Platform::Ui::CursorId::AppStarting;
inline constexpr int SlideX = 129; // the program's horizontal slide
inline constexpr int SlideY = 143; // the program's vertical slide
inline constexpr int Pick = 130;   // the program's small cross
inline constexpr int ScrollNS = Platform::Ui::CursorId::ScrollNS;
inline constexpr int ScrollWE = Platform::Ui::CursorId::ScrollWE;
} // namespace Cursor

// The input values the router reads at each use.
struct InputSettings {
    int32_t dragX = 6; // drag threshold, at least 1
    int32_t dragY = 6;
    uint32_t doubleClickTime = 500; // ms
    bool altLeftClickToRightClick = false;
};

// The drag threshold and double-click time of the settings service and the edit option that makes Alt
// with the left button the right button; the defaults while those services do not exist.
InputSettings readInputSettings();

// The key code of a hold that lasts while a keyboard-focus target exists.
inline constexpr uint32_t kFocusBoundHold = 0x10000;

// Turns the input messages of the program's top-level windows into calls of the targets' handlers: hit
// tests, press and capture, hover, keyboard focus, drops, key holds, colour picks, double clicks, drags
// and the cursor. One instance; UI thread only.
class WindowMouseService {
public:
    // The cursor part: what the targets ask for and what was shown last.
    struct MouseCursor {
        int defaultCursor = Cursor::Arrow;
        int asked = Cursor::Arrow;
        std::optional<int> applied;
    };

    explicit WindowMouseService(InputDevices& devices);
    ~WindowMouseService();
    WindowMouseService(const WindowMouseService&) = delete;
    WindowMouseService& operator=(const WindowMouseService&) = delete;

    // The living router, or null.
    static WindowMouseService* instance();

    // True when the message was used; false lets it go on to the window's own procedure.
    bool handleMessage(HostWindow* window, const Message& message);

    void registerMouse(WindowMouse& target);
    void unregisterMouse(WindowMouse& target);

    // The topmost target under the point (the press target while there is one); null while a handler of
    // another routed message runs. A found target marks the router busy until its message is done.
    WindowMouse* hitTest(HostWindow* window, int32_t x, int32_t y);
    WindowMouse* hitTest(HostWindow* window, int32_t x, int32_t y,
                         const std::function<bool(WindowMouse&)>& accept);

    // Called from a press handler: the press target drags from (x, y) relative to its rectangle, showing
    // the cursor; with the hidden cursor the pointer stays where it is.
    void startDrag(int32_t x, int32_t y, int cursor);
    // Takes the keyboard focus from every target but keep; true when one lost it.
    bool setFocusTarget(WindowMouse* keep);
    // The target takes the keyboard focus.
    void takeFocus(WindowMouse& target);
    // Cancels another target's pick and makes this one the colour-pick target.
    void startColorPick(WindowMouse& target);
    // A popup takes the mouse: the press ends as when its window loses the capture.
    void endPress();
    // Applies the cursor asked for when it changed.
    void updateWindowCursor();

    // Where the keys go that no keyboard-focus target takes; returns whether a shortcut ran.
    std::function<bool(HostWindow* window, uint32_t key, bool system)> dispatchShortcut;
    std::function<InputSettings()> settings = readInputSettings;

    MouseCursor cursor;
    ImeState ime;
    WindowMouse* focusTarget = nullptr;
    WindowMouse* pressTarget = nullptr;
    WindowMouse* hoverTarget = nullptr;
    WindowMouse* dropTarget = nullptr;
    WindowMouse* keyHoldTarget = nullptr;
    uint32_t keyHoldKey = 0;
    WindowMouse* colorPickTarget = nullptr;
    WindowMouse* lastLeftPressTarget = nullptr; // hit by the last left press, null for none
    bool dragging = false;
    Point dragAnchor;
    bool moved = false;
    Point lockedPos; // screen
    bool doubleClick = false;
    bool busy() const { return busy_; }
    // Where the last routed move put the pointer, in client pixels of its window; nothing before one.
    std::optional<Point> lastMovePoint() const { return lastMove_; }
    // The pointer in screen coordinates.
    Point cursorPos() const { return devices_.cursorPos(); }
    // Ctrl, Shift and Alt answer as they were held when the key being routed was typed: the program may
    // take a key after they were let go.
    bool isKeyHeld(uint32_t key) const;
    // The keys, pointer and clock the router reads.
    InputDevices& devices() const { return devices_; }

    const std::vector<WindowMouse*>& targets() const { return targets_; }

private:
    struct Press {
        MessageKind kind;
        uint64_t time;
        Point point;
    };

    bool mouseMove(HostWindow* window, const Message& message);
    bool dragMove(HostWindow* window, Point point);
    bool lButtonDown(HostWindow* window, const Message& message);
    bool lButtonUp(HostWindow* window, const Message& message);
    bool rButtonDown(HostWindow* window, const Message& message);
    bool rightPress(HostWindow* window, const Message& message);
    bool rButtonUp(HostWindow* window, const Message& message);
    bool mouseWheel(HostWindow* window, const Message& message);
    bool captureChanged();
    bool mouseHover();
    bool keyDown(HostWindow* window, const Message& message);
    bool sysKeyDown(HostWindow* window, const Message& message);
    bool keyUp(const Message& message);
    bool imeStartComposition(HostWindow* window);
    bool imeComposition(const Message& message);
    bool contextMenu(HostWindow* window, const Message& message);
    bool activate(HostWindow* window, bool active);
    bool dragOver(HostWindow* window, const Message& message);
    bool drop(HostWindow* window, const Message& message);

    void beginClick(HostWindow* window, const Message& message);
    void swapPressTarget(WindowMouse* target);
    void clearHover();
    void clearDropTarget();
    WindowMouse* dropHitTest(HostWindow* window, Point point);
    void cancelColorPick();
    void finishColorPick(HostWindow* window);
    bool wheelAccepts(WindowMouse& target) const;

    InputDevices& devices_;
    std::vector<WindowMouse*> targets_;
    bool busy_ = false; // a hit test found a target whose message is still being routed
    std::optional<Press> lastPress_;
    std::optional<Point> lastMove_;
    uint64_t lastWheelTime_ = 0;
    WindowMouse* lastWheelTarget_ = nullptr;
    bool rightPressMovedFocus_ = false;
    bool lastShortcutResult_ = false;
    std::optional<uint8_t> keyModifiers_; // the modifiers of the key message being routed
};

} // namespace Window
