#include "core/BusyNote.h"

#include "core/Text.h"

#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace System {

namespace {

struct Note {
    std::u16string text;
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

} // namespace

BusyNote::BusyNote(std::u16string text) {
    Note note{std::move(text), Clock::now()};
    Table& all = table();
    std::lock_guard lock(all.mutex);
    all.notes[std::this_thread::get_id()].push_back(std::move(note));
}

BusyNote::~BusyNote() {
    Table& all = table();
    std::lock_guard lock(all.mutex);
    const auto found = all.notes.find(std::this_thread::get_id());
    if (found == all.notes.end())
        return;
    found->second.pop_back();
    if (found->second.empty())
        all.notes.erase(found);
}

std::vector<std::u16string> busyNotesSince(BusyNote::Clock::time_point since) {
    std::vector<std::u16string> texts;
    Table& all = table();
    std::lock_guard lock(all.mutex);
    for (const auto& [thread, notes] : all.notes) {
        if (thread == std::this_thread::get_id())
            continue;
        for (const Note& note : notes) {
            if (note.begun < since)
                texts.push_back(note.text);
        }
    }
    return texts;
}

std::string busyNotesText(BusyNote::Clock::time_point since) {
    std::string text;
    for (const std::u16string& line : busyNotesSince(since))
        text += (text.empty() ? "" : "\n") + toUtf8String(line);
    return text.empty() ? "nothing noted" : text;
}

} // namespace System
