#pragma once

#include "controls/PaneFrameService.h"
#include "controls/WindowClient.h"
#include "core/Provider.h"

namespace Window {

class BaseMenu;
class DockService;

// What detaching, docking and closing panes ask of the window service, which provides it
// (System::Provider) and makes the floating frames; without it panes are not offered to float. UI thread
// only.
class PaneWindowHost {
public:
    virtual ~PaneWindowHost() = default;
    // Posts the layout refresh command to the main window.
    virtual void postLayoutRefresh() = 0;
    // Lays the main window out and shows or hides the floating frames.
    virtual void updateLayout() = 0;
};

// The window items that every pane adds to its context menu, and those of a group tab strip's menu.
// UI thread only.
namespace PaneMenu {

// The submenu "ウィンドウ配置": dock back, or area, order, detach and grouping; then closing.
void appendWindowMenu(DockService& dock, WindowClient& client, BaseMenu& menu);
// For a tab: the member's area, detach and grouping items, and the strip pane's order submenu.
void appendTabMenu(DockService& dock, WindowClient& member, WindowClient& stripPane, BaseMenu& menu);
// Detaches the pane into a floating frame or docks it back, then rebuilds it.
void setFloating(DockService& dock, WindowClient& client, bool floating);
// Hides a shown pane, or docks and shows a hidden one.
void toggleShown(DockService& dock, WindowClient& client);

} // namespace PaneMenu

// The floating frames as the panes' title bars reach them. UI thread only.
class PaneFrames final : public PaneFrameService {
public:
    explicit PaneFrames(DockService& dock) : dock_(dock) {}

    // Nothing while the pane has no frame.
    Rect frameRect(WindowClient& client) override;
    void startSystemMove(WindowClient& client) override;
    // Opens the menu filled by appendFrameItems and runs the chosen item.
    void showFrameMenu(WindowClient& client, Point screen) override;
    void setFloating(WindowClient& client, bool floating) override;

    // Dock back, maximise or restore the frame, close the pane.
    static void appendFrameItems(DockService& dock, WindowClient& client, BaseMenu& menu);

private:
    DockService& dock_;
    System::Provider<PaneFrameService> provider_{*this};
};

} // namespace Window
