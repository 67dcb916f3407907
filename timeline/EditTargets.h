#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the edit model calls in the services above it. Each service provides its interface for its
// lifetime (System::Provider); the model finds them with System::findService and skips any that is
// missing. The listener lists are the event service's. UI thread only, except EditDialogs::postError.
namespace System {
class ClipboardImage;
}

namespace Edit {

class Object;

// Stops playback, leaving the cursor where playback got to; the movie player provides it.
class PlaybackControl {
public:
    virtual ~PlaybackControl() = default;
    virtual void stopPlayback() = 0;
};

// Asks the renders that read the model to end soon, since an edit waits for them: told as the wait starts
// and every EditLock::WaitStep after, with how long the edit has waited. The render service provides it.
// On the waiting thread, without the lock's mutex held.
class EditWaitListener {
public:
    virtual ~EditWaitListener() = default;
    virtual void editWaits(std::chrono::milliseconds waited) = 0;
};

// The object setting pane's part of the end of an update scope; the pane provides it.
class ObjectSettingView {
public:
    virtual ~ObjectSettingView() = default;
    // The section gauge works out the current section again.
    virtual void resetSectionGauge() = 0;
    // Drops every effect block, so that they are built anew for the focused object.
    virtual void rebuildSetting() = 0;
    // Every block re-reads its effect and items.
    virtual void refreshSetting() = 0;
};

// The time setting pane; the pane provides it.
class TimeSettingView {
public:
    virtual ~TimeSettingView() = default;
    // Refreshes when the pane edits the object, or whatever it edits when the object is empty.
    virtual void refreshTimeSetting(const std::shared_ptr<Object>& object) = 0;
};

// The colour setting pane; the pane provides it.
class ColorSettingView {
public:
    virtual ~ColorSettingView() = default;
    virtual void refreshColorSetting() = 0;
};

// The text setting pane; the pane provides it.
class TextSettingView {
public:
    virtual ~TextSettingView() = default;
    virtual void refreshTextSetting() = 0;
};

// The boxes that loading a project shows; the dialogs provide them.
class EditDialogs {
public:
    virtual ~EditDialogs() = default;
    // Any thread: an error box shown later on the UI thread.
    virtual void postError(const std::u16string& text) = 0;
    // The OK/Cancel warning before moved file paths are relinked; true for OK.
    virtual bool confirmRelink(const std::u16string& question) = 0;
};

// A tooltip at the mouse, moved down by the height of the mouse cursor; the window shell's tooltips
// provide it.
class ToolTip {
public:
    virtual ~ToolTip() = default;
    virtual void showToolTip(const std::u16string& text) = 0;
};

// Takes a failure that the end of an update scope could not throw (it ended during unwinding); the
// application shell provides it.
class FailureCarrier {
public:
    virtual ~FailureCarrier() = default;
    virtual void carryFailure(std::exception_ptr failure) = 0;
};

// The length and number dialogs of the edit commands; the dialogs provide them.
class CommandDialogs {
public:
    virtual ~CommandDialogs() = default;
    // The length dialog (seconds and frames rows, 0 to 2000000000 frames): the frames entered, or
    // nothing on Cancel.
    virtual std::optional<int32_t> askFrameLength(const std::u16string& title, int32_t frames) = 0;
    // One number row from -2147483648 to 2147483647, fractions kept: the number entered, or nothing on
    // Cancel.
    virtual std::optional<double> askNumber(const std::u16string& title, const std::u16string& row,
                                            double value) = 0;
};

// The mouse pointer over the timeline's object area, in pixels from the area's top left corner.
struct ObjectAreaPointer {
    int32_t x = 0;
    int32_t y = 0;
    int32_t layerHeight = 1; // the height of one layer row
};

// The timeline pane's pointer state; the pane provides it.
class TimelinePointer {
public:
    virtual ~TimelinePointer() = default;
    // Nothing when the pointer is outside the object area.
    virtual std::optional<ObjectAreaPointer> objectAreaPointer() = 0;
};

// Whether the control key is held down; the window shell provides it.
class KeyState {
public:
    virtual ~KeyState() = default;
    virtual bool controlHeld() = 0;
};

// The window mouse service's key-hold target: a control that keeps the mouse until a key is released or
// the mouse press ends. The window shell provides it; a control is only compared, never used.
class MouseHold {
public:
    static constexpr int32_t kControlKey = 17;    // waits for the release of Ctrl
    static constexpr int32_t kPressEnd = 0x10000; // waits until the mouse press ends

    virtual ~MouseHold() = default;
    // What the key-hold target waits for, or nothing without a key-hold target.
    virtual std::optional<int32_t> keyHoldCode() = 0;
    virtual void setKeyHold(const void* control, int32_t code) = 0;
    // Whether a control holds a mouse press now.
    virtual bool pressHeld() = 0;
};

// The preview's view switches, kept by the video render worker in its settings group; the worker
// provides them.
class ViewSwitches {
public:
    enum class Switch { GridXY, CameraGrid, CameraFreeView, VisibleClippingObject };

    virtual ~ViewSwitches() = default;
    virtual bool viewSwitch(Switch which) const = 0;
    virtual void setViewSwitch(Switch which, bool value) = 0;
};

// Frames rendered for the clipboard; the video render worker provides it.
class ClipboardFrames {
public:
    // DXGI formats of the picture: with alpha, or with the alpha byte left undefined.
    static constexpr uint32_t kWithAlpha = 87;    // B8G8R8A8_UNORM
    static constexpr uint32_t kWithoutAlpha = 88; // B8G8R8X8_UNORM
    // Runs on the render thread with the picture of the frame, or with null when it could not be rendered.
    using Done = std::function<void(std::shared_ptr<const System::ClipboardImage> picture)>;

    virtual ~ClipboardFrames() = default;
    // Any thread; returns at once.
    virtual void requestClipboardFrame(int32_t frame, uint32_t format, Done done) = 0;
};

} // namespace Edit
