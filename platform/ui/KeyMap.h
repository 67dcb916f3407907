#pragma once

#include "platform/ui/Message.h"

#include <cstdint>
#include <deque>
#include <optional>

class QKeyEvent;

namespace Platform::Ui {

// The virtual key of a key event: by the physical key where the window system reports it, else by the
// key the event names; 0 for keys the program has no code for.
uint32_t virtualKeyOf(const QKeyEvent& event);

// Shift, Ctrl and Alt bits of the event.
uint8_t modifiersOf(const QKeyEvent& event);

// The character step of a key that nothing handled: Ctrl with a letter gives 1-26, Ctrl with Backspace
// 127, other keys their typed text; empty when the key types nothing.
std::u16string charactersOf(const Message& keyDown, const std::u16string& typed);

// Key messages in arrival order until the window procedure takes them. A repeated press of a key whose
// press still waits behind it is dropped, so a slow handler does not run a backlog of repeats.
class KeyQueue {
public:
    void push(Message message) { waiting_.push_back(std::move(message)); }
    // The next message to run, or nothing.
    std::optional<Message> take();
    bool empty() const { return waiting_.empty(); }

private:
    std::deque<Message> waiting_;
};

} // namespace Platform::Ui
