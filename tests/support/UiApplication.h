#pragma once

namespace TestSupport {

// Makes the application object on first use; the calling thread (the main thread) is the UI thread.
// It lives until the tests end.
void ensureUiApplication();

} // namespace TestSupport
