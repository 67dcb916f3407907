#pragma once

namespace Platform::Ui {

// The toolkit ends the process at its next event once the connection to the display breaks (the display
// server ended, or the connection's descriptor was closed). While a watch lives, that end is taken over: it
// runs `beforeEnding` on the UI thread, then ends the process with status 1 and a line on stderr, without
// the rest of the program's exit (its windows are gone and its threads still run). Made on the UI thread
// after the application object; one at a time; nothing without a display connection (the offscreen
// platform). It takes the toolkit's message handler, passing every message on to the one before.
class DisplayLossWatch {
public:
    explicit DisplayLossWatch(void (*beforeEnding)());
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;
};

} // namespace Platform::Ui
