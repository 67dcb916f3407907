/*
 * Stops playback, notes which top-level windows are enabled and disables just those; the
 * destructor undoes exactly that. A nested lock finds the windows already disabled and so leaves
 * them disabled for the outer one.
 */
#include "controls/WindowLock.h"

#include "core/Provider.h"
#include "timeline/EditTargets.h"

namespace Window {

WindowLock::WindowLock() {
    if (auto* playback = System::findService<Edit::PlaybackControl>())
        playback->stopPlayback();
    auto* windows = System::findService<LockableWindows>();
    if (!windows)
        return;
    if (LockableWindow* main = windows->mainWindow()) {
        held_.push_back({main, main->isEnabled()});
        hasMain_ = true;
    }
    for (LockableWindow* frame : windows->floatingFrames())
        held_.push_back({frame, frame->isEnabled()});
    // Runs after all states are recorded, so disabling one window cannot change what is noted for
    // another.
    for (const Held& held : held_) {
        if (held.enabled)
            held.window->setEnabled(false);
    }
}

WindowLock::~WindowLock() {
    for (const Held& held : held_) {
        if (held.enabled)
            held.window->setEnabled(true);
    }
    if (hasMain_ && held_.front().enabled)
        held_.front().window->setForeground();
}

} // namespace Window
