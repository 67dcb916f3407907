#pragma once

namespace Window {
struct StartupHost;
}

namespace App {

// Puts the panes that have landed in place of their placeholders: the timeline with the status strip's
// texts, the preview with its player bar and level meter, each fed by the render workers and the movie
// player; the object setting pane, which colours the preview's section anchors, the time setting pane and
// the colour setting pane; and the dialogs they open.
void addPanes(Window::StartupHost& host);

} // namespace App
