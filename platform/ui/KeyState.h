#pragma once

#include <cstdint>

namespace Platform::Ui {

// The keys held now, as the program's windows saw them go down and up. UI thread only.
void noteKeyState(uint32_t key, bool down);
bool isKeyHeld(uint32_t key);

} // namespace Platform::Ui
