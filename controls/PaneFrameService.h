#pragma once

#include "controls/WindowMouse.h"

namespace Window {

class WindowClient;

// What a pane's title bar asks of the floating frame that hosts the pane, and of detaching; the shell
// provides it (System::Provider). UI thread only.
class PaneFrameService {
public:
    virtual ~PaneFrameService() = default;
    // The frame's place on the screen.
    virtual Rect frameRect(WindowClient& client) = 0;
    // Hands the pointer to the system, which moves the frame while the button is held.
    virtual void startSystemMove(WindowClient& client) = 0;
    // The frame's own menu at a screen point: dock back, maximise or restore, close.
    virtual void showFrameMenu(WindowClient& client, Point screen) = 0;
    // Detaches the pane into a floating frame or docks it back.
    virtual void setFloating(WindowClient& client, bool floating) = 0;
};

} // namespace Window
