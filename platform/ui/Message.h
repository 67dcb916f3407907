#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Ui {

class HostWindow;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

// What one input event of a top-level window says; the window procedure receives each as one record.
enum class MessageKind : uint8_t {
    MouseMove,
    LButtonDown,
    LButtonUp,
    RButtonDown,
    RButtonUp,
    MouseWheel,
    CaptureChanged, // the window lost the capture (release, popup, modal start, deactivation)
    MouseHover,     // the pointer rested for the hover time after trackMouse
    MouseLeave,     // the pointer left the window after trackMouse
    KeyDown,
    KeyUp,
    SysKeyDown, // a key pressed with Alt held
    SysChar,
    Char,
    ImeStartComposition, // the procedure's result: whether the input method serves the focus target
    ImeComposition,      // text holds the committed string
    ContextMenu,
    Activate,
    Deactivate,
    KillFocus,
    DragOver, // drop holds the record
    Drop,
    DragLeave,
    MouseActivate, // a press on an inactive window; the procedure's result: the press is eaten
    Size,          // the client area's new size in size
    Placed,        // the frame moved, was sized, maximised or minimised: point and size, state
    Close,         // the user asks to close the window; it stays unless the procedure closes it
    ImePreedit,    // text holds the composition being typed; empty when it ended
};

enum class WindowState : uint8_t { Normal, Maximised, Minimised };

enum Modifier : uint8_t {
    ModShift = 1,
    ModCtrl = 2,
    ModAlt = 4,
};

enum class MouseButton : uint8_t { None, Left, Right, Middle };

// Files dragged from another program over a window. The router marks it accepted for a target that takes
// the files at the point.
struct DropRecord {
    std::vector<std::u16string> files;
    Point point; // client device pixels of the window the record was sent to
    bool accepted = false;
};

struct Message {
    MessageKind kind = MessageKind::MouseMove;
    Point point; // client device pixels, also for the wheel and the context menu
    MouseButton button = MouseButton::None;
    uint32_t key = 0;                        // virtual key, by physical key position
    uint8_t modifiers = 0;                   // Modifier bits held when the event happened
    bool repeat = false;                     // KeyDown: an auto-repeat of a held key
    int32_t wheelDelta = 0;                  // 120 a notch, positive away from the user
    std::u16string text;                     // Char: one UTF-16 unit; ImeComposition: the committed string
    DropRecord* drop = nullptr;              // DragOver and Drop
    Point size;                              // Size: client device pixels; Placed: the frame's outer size
    WindowState state = WindowState::Normal; // Placed
};

// Virtual keys the system's own code names.
namespace Key {
inline constexpr uint32_t Back = 0x08;
inline constexpr uint32_t Tab = 0x09;
inline constexpr uint32_t Return = 0x0D;
inline constexpr uint32_t Shift = 0x10;
inline constexpr uint32_t Control = 0x11;
inline constexpr uint32_t Menu = 0x12; // Alt
inline constexpr uint32_t Escape = 0x1B;
inline constexpr uint32_t Space = 0x20;
inline constexpr uint32_t Left = 0x25;
inline constexpr uint32_t Up = 0x26;
inline constexpr uint32_t Right = 0x27;
inline constexpr uint32_t Down = 0x28;
inline constexpr uint32_t Delete = 0x2E;
} // namespace Key

} // namespace Platform::Ui
