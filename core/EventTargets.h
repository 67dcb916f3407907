#pragma once

namespace Event {

// The request of a general plug-in's edit section; the plug-in host derives its own.
class EditSectionRequest {
public:
    virtual ~EditSectionRequest() = default;
};

// What the commands 3, 7 and 9 of other threads run on the UI thread. The services above the event
// service provide them; a command without a provider is dropped. The error boxes of the commands 5 and 6
// are System::ErrorDialogs. UI thread only.

// Runs a general plug-in's edit section; the plug-in host provides it.
class EditSectionCaller {
public:
    virtual ~EditSectionCaller() = default;
    virtual void callEditSection(EditSectionRequest& request) = 0;
};

// Lays the main window out again; the window service provides it.
class LayoutUpdater {
public:
    virtual ~LayoutUpdater() = default;
    virtual void updateLayout() = 0;
};

// Ends an export once its worker has finished; the output service provides it.
class OutputEnd {
public:
    virtual ~OutputEnd() = default;
    virtual void outputFileEnd() = 0;
};

} // namespace Event
