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

    explicit BusyNote(std::u16string text);
    ~BusyNote();
    BusyNote(const BusyNote&) = delete;
    BusyNote& operator=(const BusyNote&) = delete;
};

// The notes of every other thread begun before `since`, the outer ones of a thread first.
std::vector<std::u16string> busyNotesSince(BusyNote::Clock::time_point since);
// The same as the UTF-8 lines of an error's note; "nothing noted" when there are none.
std::string busyNotesText(BusyNote::Clock::time_point since);

} // namespace System
