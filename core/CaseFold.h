#pragma once

#include <string>
#include <string_view>

namespace System {

// Simple one-unit case mapping for the scripts that file names use in practice: ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic and the full-width Latin letters. Other units map to themselves.
char16_t toUpperChar(char16_t c);
char16_t toLowerChar(char16_t c);

std::u16string toLowerText(std::u16string_view text);
std::u16string toUpperText(std::u16string_view text);

// Orders like a case-insensitive file system lists a folder: by upper-cased code units, with the
// exact code units only deciding between names that differ in case alone.
int compareNoCase(std::u16string_view a, std::u16string_view b);

} // namespace System
