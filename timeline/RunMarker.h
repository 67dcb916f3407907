#pragma once

#include <string>

namespace Edit {

// Tells a start whether the run before it ended without its exit (killed, or the machine went down): a
// lock file held while the process lives, and beside it a file naming the backup that holds that run's
// unsaved work. The system drops the lock with the process, so a start that gets it and finds a name left
// behind knows that run died. One running copy per data folder holds the marker. UI thread only.
class RunMarker {
public:
    RunMarker() = default;
    // Lets the lock go and leaves the named backup, as a killed run would.
    ~RunMarker();
    RunMarker(const RunMarker&) = delete;
    RunMarker& operator=(const RunMarker&) = delete;

    // Takes the folder's lock before anything of the program exists, for the marker that acquire makes
    // later in this process. False only when another running copy holds it.
    static bool claim(const std::u16string& folder);

    // Takes the marker in the folder (the lock claimed for it, else its own) and returns the backup that
    // a dead run named, or an empty text. The name stays until a newer backup replaces it or the run ends
    // cleanly, so that a run killed before then, even while the question is open, offers it again.
    std::u16string acquire(const std::u16string& folder);
    // Names the backup that holds the unsaved work; nothing unless held. A failure only loses the offer.
    void setBackup(const std::u16string& path);
    // Nothing left to offer: the work was saved, or there is none.
    void clearBackup();
    // A clean end: nothing left to offer, the lock let go.
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::u16string nameFile_;
};

} // namespace Edit
