#pragma once

#include <functional>

namespace Platform::Ui {

// Runs a modal box or dialog (its runner, with any nested loop) so that modalOpen() knows of it; when the
// last one ends the observer below is told, unless the run threw. UI thread only.
void runModal(const std::function<void()>& run);
// True while a run of runModal goes on.
bool modalOpen();
// Told each time the last modal run ended, so that what waited for it may show; null removes it. Returns
// the one it replaced.
std::function<void()> setModalsEnded(std::function<void()> observer);

} // namespace Platform::Ui
