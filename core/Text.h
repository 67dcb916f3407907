#pragma once

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Text forms of the system: UTF-16 for interface texts, names and paths, UTF-8 for files and
// for the 8-bit system texts (log lines, exception texts), CP932 for files written by older
// versions in the Windows "ANSI" code page.
namespace System {

std::u16string toWideString(std::string_view utf8);
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut character.
bool isValidUtf8(std::string_view text);
std::string toUtf8String(std::u16string_view text);
// The system's 8-bit text (UTF-8 here). Unpaired surrogates become '?'.
std::string toAnsiString(std::u16string_view text);

// Code page 932 of older files; characters that do not map become '?'.
std::u16string fromCp932(std::string_view text);
std::string toCp932(std::u16string_view text);

// printf into buffer[0..count]; numbers always in the C locale. Returns the length, or -1 when
// the text was cut or the format failed (the buffer then holds what fitted, terminated).
int formatV(char* buffer, std::size_t count, const char* format, va_list args);
// The UTF-16 counterpart: %s takes const char16_t*, %hs const char*, %c a char16_t.
int formatWideV(char16_t* buffer, std::size_t count, const char16_t* format, va_list args);

// "%f", then trailing zeros and a trailing "." removed: 2.0 -> "2", 0.1234567 -> "0.123457".
std::u16string toShortDecimalString(double value);

// The length of text[0..length) without a character that the end cut in two.
std::size_t utf8CompleteLength(const char* text, std::size_t length);

namespace String {

std::vector<std::string> splitComma(std::string_view text);
std::vector<std::string> split(std::string_view text, char separator);
std::vector<std::u16string> splitWide(std::u16string_view text, char16_t separator);

void replaceAll(std::u16string& text, std::u16string_view find, std::u16string_view replacement);
// Fills every "{name}" with callback(name).
void replacePlaceholders(std::u16string& text,
                         const std::function<std::u16string(std::u16string_view)>& callback);
// Removes leading and trailing space characters (only ' ').
void trim(std::u16string& text);

// UTF-16 printf into 1024 units; a longer result is cut at 1023.
std::u16string format(const char16_t* format, ...);
std::u16string formatArgs(const char16_t* format, va_list args);

// "[-]hh:mm:ss" and "[-]hh:mm:ss.cc" of a time in seconds.
std::u16string formatTime(double seconds);
std::u16string formatTimeCentiseconds(double seconds);

// Removes trailing zeros after a "." and then a trailing ".".
void trimDecimalZeros(std::string& text);

} // namespace String
} // namespace System
