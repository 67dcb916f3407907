#pragma once

#include <functional>

namespace Window {
struct StartupHost;
}

namespace App {

// The whole editor on the calling thread, which becomes the UI thread: the application object, the quit
// signals, the data folder taken for this copy alone, the adapters and the start-up of the shell with the
// panes. `prepare` runs just before the start-up, with the host and every runner in place. Returns the
// process's exit code; 1 when another running copy uses the data folder.
// Every message box, dialog and file dialog ends as if closed unanswered, so no question is taken as
// agreed: for runs without a screen, where nobody could answer.
void answerNothing();

int runEditor(int argc, char** argv, const std::function<void(Window::StartupHost&)>& prepare = {});

} // namespace App
