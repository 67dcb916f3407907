#pragma once

namespace TestSupport {

// Makes the application object on first use, with the desktop adapter (clipboard, desktop values) that the
// application installs; the calling thread (the main thread) is the UI thread. Both live until the tests
// end.
void ensureUiApplication();

} // namespace TestSupport
