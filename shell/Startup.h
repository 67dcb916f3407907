#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace System {
class UiThread;
}

namespace Window {

// Set by the installer once it saved the restart project and closed the main window: the close asks no
// question, the window service leaves the window alone and the program starts again with "-restart".
inline std::atomic<bool> restartRequested{false};

// What the program gives the start-up besides the steps of the shell. UI thread only.
struct StartupHost {
    using Maker = std::function<std::shared_ptr<void>()>;

    // The UI thread's loop as the event service reaches it; outlives the start-up.
    System::UiThread* ui = nullptr;
    // The message loop: returns when the main window went, throws what ended it.
    std::function<void()> runLoop;
    // Starts the program again with "-restart".
    std::function<void()> relaunch;
    // The 3D service's warnings.
    std::function<void(const std::u16string& text)> warn;
    // Pieces of the program made right after the named step and released just before it.
    std::map<std::string, Maker, std::less<>> after;
    // The panes of the layers above, by settings section, made in place of their placeholders; each is
    // released where its placeholder would be. "Window.explorer" makes every explorer pane.
    std::map<std::string, Maker, std::less<>> panes;
    // Sees each step as it runs and each release, by step name.
    std::function<void(std::string_view step, bool made)> observer;
};

// The whole life of the program on the UI thread: the services made in one fixed order, the main window
// shown and laid out, the start-up listeners, the loop, then the exit listeners and the release of the
// services in reverse. A failure during start-up releases what was made and shows the text without an
// owner; a failure that ends the loop backs the project up first. Returns 1 after either failure, else 0.
int runApplication(StartupHost& host);

// The number of explorer panes: ExplorerWindowNum of the style's layout, 1 when it is no number.
int32_t explorerWindowCount();

} // namespace Window
