#pragma once

#include <string>

namespace Edit {

// Tells a start whether the run before it ended without its exit (killed, or the machine went down): a
// lock file held while the process lives, and beside it a file naming that run's last automatic backup.
// The system drops the lock with the process, so a start that gets it and finds a name left behind knows
// that run died. Of two running copies only the first holds the marker. UI thread only.
class RunMarker {
public:
    RunMarker() = default;
    // Lets the lock go and leaves the named backup, as a killed run would.
    ~RunMarker();
    RunMarker(const RunMarker&) = delete;
    RunMarker& operator=(const RunMarker&) = delete;

    // Takes the marker in the folder and returns the backup a dead run named, or an empty text; the name
    // is forgotten, so it is offered once.
    std::u16string acquire(const std::u16string& folder);
    // Names the newest backup; nothing unless held. A failure only loses the offer.
    void setBackup(const std::u16string& path);
    // A clean end: nothing left to offer.
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::u16string nameFile_;
};

} // namespace Edit
