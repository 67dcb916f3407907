#pragma once

#include <cstdint>

namespace Platform::Ui {

// The keys held now, as the program's windows saw them go down and up. UI thread only.
void noteKeyState(uint32_t key, bool down);
bool isKeyHeld(uint32_t key);
// Drops the character step of the key being handled, so that a key a handler consumed types nothing.
void drainCharMessages();

} // namespace Platform::Ui
