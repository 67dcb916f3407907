#pragma once

#include <memory>

class QSocketNotifier;

namespace App {

// The command-line switch that makes the editor quit as soon as its loop runs (start-up checks, scripts).
inline constexpr const char* QuitAfterStartSwitch = "--quit-after-start";
bool hasQuitAfterStartSwitch(int argc, char** argv);

// Turns SIGTERM and SIGINT into a quit of the UI loop, so that the editor shuts down the normal way and
// writes its settings whole; before the loop exists they close the box that shows, whose answer ends the
// editor, and a plug-in's start-up call that holds the start is cut. The handler only writes a byte to a
// pipe that the loop watches; in a child process that a plug-in forked, which keeps the handler, the
// signal does what it would without it. One at a time, made on the UI thread after the application object
// and kept until main returns: a signal during the shutdown that follows the loop changes nothing.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Quits the loop once it runs, as a signal would.
    void quitWhenRunning();

private:
    int m_readEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace App
