#pragma once

#include <cstddef>
#include <string>

namespace Plugin {

// Texts read from plug-in memory: call inside the guard. A text without its end within the limit is cut
// there, so a missing terminator cannot run through the whole address space.
constexpr size_t kMaxPluginText = 4096;
constexpr size_t kMaxPluginFilter = 65536;

// Up to the first zero; empty for null.
std::u16string copyPluginText(const char16_t* text, size_t limit = kMaxPluginText);
// A file-dialog filter up to its double zero, the zeros between its entries kept and its last one not.
std::u16string copyPluginFilter(const char16_t* filter);

} // namespace Plugin
