#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace System {

// What a thread is busy with while it may keep others waiting: the object a render thread draws, the
// plug-in call it is in. A wait that gives up tells the user the notes of what it waited for. Notes nest on
// their thread and end with it; the table of every thread's notes is guarded by its own mutex.
class BusyNote {
public:
    using Clock = std::chrono::steady_clock;

    // `module`: the file of the plug-in or script module whose call the note stands for, if any.
    explicit BusyNote(std::u16string text, std::u16string module = {});
    ~BusyNote();
    BusyNote(const BusyNote&) = delete;
    BusyNote& operator=(const BusyNote&) = delete;
};

// How long a thread's work may go without a mark of progress before a wait takes it as held for good:
// longer than one honest step (a plug-in call, one object's drawing) takes on a slow machine.
constexpr std::chrono::milliseconds HeldLimit{6000};

// Marks that the calling thread's work moved on: an object drawn, a filter applied, a plug-in call
// returned (the end of every note), a script's stop check. Any thread.
void markProgress();
// Whether the work waited for since `since` has not moved on for `limit`: no mark since the later of
// `since` and the last mark.
bool heldFor(BusyNote::Clock::time_point since, std::chrono::milliseconds limit);

// The notes of every other thread begun before `since`, the outer ones of a thread first.
std::vector<std::u16string> busyNotesSince(BusyNote::Clock::time_point since);
// The same as the UTF-8 lines of an error's note; "nothing noted" when there are none.
std::string busyNotesText(BusyNote::Clock::time_point since);

// Told when a wait gives up on work held for good, with the files of the modules whose calls hold it:
// they lose their trust, so that the next start does not run them. The module service provides it.
// On the waiting thread.
class HeldWorkListener {
public:
    virtual ~HeldWorkListener() = default;
    virtual void workHeld(const std::vector<std::u16string>& modules) = 0;
};

// Gives up on the work that holds a wait and has not moved on for HeldLimit: every other thread's notes
// stand for it, since none has ended meanwhile. The HeldWorkListener hears of the modules in it. Returns
// the note for the user: the notes' lines, then what to do.
std::string giveUpOnHeldWork();

} // namespace System
