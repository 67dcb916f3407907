#pragma once

#include "platform/ui/Message.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform::Ui {

// Where the input method shows its composition for the focused field, in client device pixels.
struct ImeArea {
    Point caret; // the caret's top
    int32_t caretHeight = 0;
    Point fieldTopLeft;
    Point fieldSize;
    std::u16string family;
    int32_t fontHeight = 0; // pixels
    bool operator==(const ImeArea&) const = default;
};

// A top-level window of the program as the input router sees it: the real windows implement it, tests
// replace it. UI thread only.
class HostWindow {
public:
    virtual ~HostWindow() = default;

    // Mouse messages keep coming to this window until releaseCapture; losing the capture sends
    // CaptureChanged.
    virtual void setCapture() = 0;
    virtual void releaseCapture() = 0;
    virtual bool hasFocus() const = 0;
    virtual void setFocus() = 0;
    // Asks for one MouseHover after the pointer rests and one MouseLeave when it leaves; false cancels.
    virtual void trackMouse(bool track) = 0;
    virtual bool isForeground() const = 0;
    virtual void setForeground() = 0;
    virtual Point clientToScreen(Point point) const = 0;
    // Whether the input method serves this window's text input.
    virtual void setImeEnabled(bool enabled) = 0;
    // The input method's queries about the focused field are answered from this area.
    virtual void setImeArea(const ImeArea& area) {}
};

struct Rgb {
    uint8_t red, green, blue;
};

// Cursors by id: 0 hides the pointer, the system's own shapes have the ids below, other ids are the
// program's cursor images.
namespace CursorId {
inline constexpr int Hidden = 0;
inline constexpr int Arrow = 32512;
inline constexpr int IBeam = 32513;
inline constexpr int Wait = 32514;
inline constexpr int SizeNS = 32645; // listed in the order of their ids
inline constexpr int SizeWE = 32644;
inline constexpr int SizeAll = 32646;
inline constexpr int No = 32648;
inline constexpr int Hand = 32649;
inline constexpr int AppStarting = 32650;
inline constexpr int ScrollNS = 32652;
inline constexpr int ScrollWE = 32653;
} // namespace CursorId

// The pointer, the keyboard state, the clock and the screen as the router needs them. The program uses
// the desktop's (desktopInput); tests give their own. UI thread only.
class InputDevices {
public:
    virtual ~InputDevices() = default;
    // Milliseconds of a steady clock.
    virtual uint64_t tickCount() const = 0;
    virtual Point cursorPos() const = 0;
    virtual void setCursorPos(Point screen) = 0;
    // Whether the virtual key is held now.
    virtual bool isKeyDown(uint32_t key) const = 0;
    // The screen's pixel at a screen point; nothing when it cannot be read.
    virtual std::optional<Rgb> screenPixel(Point screen) const = 0;
    // Shows the cursor over every top-level window of the program; false when the id has no image.
    virtual bool setCursor(int cursorId) = 0;
};

// The desktop's devices; lives as long as the process.
InputDevices& desktopInput();

} // namespace Platform::Ui
