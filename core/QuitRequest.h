#pragma once

// A shutdown that the user asked for (a quit signal), noted where long work on the UI thread (opening a
// large project) sees it and stops, instead of holding the shutdown until it ends.
namespace System {

// Async-signal-safe.
void requestQuit() noexcept;
bool quitRequested() noexcept;

} // namespace System
