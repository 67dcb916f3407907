#pragma once

#include "controls/WindowClient.h"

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

} // namespace Window
