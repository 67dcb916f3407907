/*
 * Keeps, for each thread, a stack of notes on the work it is inside, and one process-wide time of
 * the last progress. A BusyNote pushes its note when built and pops it when destroyed, so both
 * must happen on the same thread and in nested order. A waiting thread asks heldFor whether that
 * work has stalled; giveUpOnHeldWork then reads the other threads' notes, tells the listener of
 * their modules and builds the user's text.
 */
#include "core/BusyNote.h"

#include "core/Provider.h"
#include "core/Text.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace System {

namespace {

struct Note {
    std::u16string text;
    std::u16string module;
    BusyNote::Clock::time_point begun;
};

// Lives as long as the process: a thread may still note while the program ends.
struct Table {
    std::mutex mutex;
    std::unordered_map<std::thread::id, std::vector<Note>> notes; // guarded by mutex
};

Table& table() {
    static Table shared;
    return shared;
}

// The time of the last mark of progress, as ticks of the clock.
std::atomic<BusyNote::Clock::rep>& lastMark() {
    static std::atomic<BusyNote::Clock::rep> ticks{0};
    return ticks;
}

// Calls `visit` with each note of every other thread begun before `since`, under the table's lock.
template <typename Visit> void forNotesOfOthersBefore(BusyNote::Clock::time_point since, Visit visit) {
    Table& all = table();
    // The lock is held while `visit` runs and is not recursive, so a visitor that makes or ends a
    // BusyNote would deadlock.
    std::lock_guard lock(all.mutex);
    for (const auto& [thread, notes] : all.notes) {
        // The caller's own notes are skipped: it is the one waiting, not what it waits for.
        if (thread == std::this_thread::get_id())
            continue;
        for (const Note& note : notes) {
            if (note.begun < since)
                visit(note);
        }
    }
}

// The files of the modules whose calls every other thread began before `since`, each once.
std::vector<std::u16string> busyModulesSince(BusyNote::Clock::time_point since) {
    std::vector<std::u16string> modules;
    forNotesOfOthersBefore(since, [&](const Note& note) {
        // Notes without a module are passed over; the rest keep the order in which they are first
        // met.
        if (!note.module.empty() && std::find(modules.begin(), modules.end(), note.module) == modules.end())
            modules.push_back(note.module);
    });
    return modules;
}

} // namespace

void markProgress() {
    // Relaxed order is enough, since no other data is published through this number.
    lastMark().store(BusyNote::Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

bool heldFor(BusyNote::Clock::time_point since, std::chrono::milliseconds limit) {
    // Before the first mark the ticks are 0, the clock's epoch, so `since` decides. With `since`
    // at 10 s, a mark at 12 s and a limit of 6 s, the answer turns true at 18 s.
    const BusyNote::Clock::time_point marked{
        BusyNote::Clock::duration{lastMark().load(std::memory_order_relaxed)}};
    return BusyNote::Clock::now() - std::max(since, marked) >= limit;
}

BusyNote::BusyNote(std::u16string text, std::u16string module) {
    // The start time is taken before the lock, so a wait for the table does not make the note look
    // younger.
    Note note{std::move(text), std::move(module), Clock::now()};
    Table& all = table();
    std::lock_guard lock(all.mutex);
    all.notes[std::this_thread::get_id()].push_back(std::move(note));
}

BusyNote::~BusyNote() {
    // Marked before locking, so that the end of the call counts at once even if the table is busy.
    markProgress();
    Table& all = table();
    std::lock_guard lock(all.mutex);
    const auto found = all.notes.find(std::this_thread::get_id());
    if (found == all.notes.end())
        return;
    found->second.pop_back();
    // Dropping the empty entry keeps finished threads from piling up in the table.
    if (found->second.empty())
        all.notes.erase(found);
}

std::vector<std::u16string> busyNotesSince(BusyNote::Clock::time_point since) {
    std::vector<std::u16string> texts;
    forNotesOfOthersBefore(since, [&](const Note& note) { texts.push_back(note.text); });
    return texts;
}

std::string busyNotesText(BusyNote::Clock::time_point since) {
    std::string text;
    for (const std::u16string& line : busyNotesSince(since))
        text += (text.empty() ? "" : "\n") + toUtf8String(line);
    return text.empty() ? "nothing noted" : text;
}

std::string giveUpOnHeldWork() {
    const auto since = BusyNote::Clock::now();
    // The modules are copied out and the lock released before the listener is called, so the
    // listener may use notes itself.
    const std::vector<std::u16string> modules = busyModulesSince(since);
    if (auto* listener = findService<HeldWorkListener>(); listener && !modules.empty())
        listener->workHeld(modules);
    std::string advice = "Save the project and restart the editor.";
    for (const std::u16string& module : modules) {
        const std::string path = toUtf8String(module);
        // Keeps the file name only: "/a/b.so" gives "b.so". Without a separator, npos + 1 wraps to
        // 0 and the whole name stays.
        advice += " " + path.substr(path.find_last_of("/\\") + 1) +
                  " is not run at the next start unless you trust it again.";
    }
    return busyNotesText(since) + "\n" + advice;
}

} // namespace System
