#pragma once

#include <exception>
#include <memory>
#include <string>

// What the edit model calls in the services above it. Each service provides its interface for its
// lifetime (System::Provider); the model finds them with System::findService and skips any that is
// missing. The listener lists are the event service's. UI thread only, except EditDialogs::postError.
namespace Edit {

class Object;

// Stops playback, leaving the cursor where playback got to; the movie player provides it.
class PlaybackControl {
public:
    virtual ~PlaybackControl() = default;
    virtual void stopPlayback() = 0;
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

} // namespace Edit
