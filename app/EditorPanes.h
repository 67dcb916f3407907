#pragma once

namespace Window {
struct StartupHost;
}

namespace App {

// Puts the panes that have landed in place of their placeholders: the timeline with the status strip's
// texts, the preview with its player bar and level meter, each fed by the render workers and the movie
// player; the object setting pane, which colours the preview's section anchors, the time, text and colour
// setting panes; the explorer panes; the dialogs they open and the registry menus of the setting pane's
// blocks.
void addPanes(Window::StartupHost& host);

} // namespace App
