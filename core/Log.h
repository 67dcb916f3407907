#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The log front end: six line types, one writer per type and one process-wide sink.
// Writers run on any thread; the sink serialises its own work.
namespace System::Log {

struct Type {
    const char* name;
    int32_t level;
    uint32_t color; // 0xRRGGBB, the colour of the line in the log pane

    // Compared by address.
    static const Type Verbose;
    static const Type Info;
    static const Type Script;
    static const Type Plugin;
    static const Type Warn;
    static const Type Error;
};

using Output = void (*)(const Type& type, const char* place, const char* message);

// Replaces the sink; nullptr puts back the default sink, which drops every line.
// Called on the UI thread at start-up and teardown only.
void setOutput(Output output);

#define ZELTO_PRINTF(f, a) __attribute__((format(printf, f, a)))

void verbose(const char* place, const char* format, ...) ZELTO_PRINTF(2, 3);
void info(const char* place, const char* format, ...) ZELTO_PRINTF(2, 3);
void warn(const char* place, const char* format, ...) ZELTO_PRINTF(2, 3);
void error(const char* place, const char* format, ...) ZELTO_PRINTF(2, 3);
void script(std::u16string_view scriptName, const char* format, ...) ZELTO_PRINTF(2, 3);

// UTF-16 formats: %s takes const char16_t*.
void verbose(const char* place, const char16_t* format, ...);
void info(const char* place, const char16_t* format, ...);
void warn(const char* place, const char16_t* format, ...);
void error(const char* place, const char16_t* format, ...);
void script(std::u16string_view scriptName, const char16_t* format, ...);
void plugin(std::u16string_view pluginName, const char16_t* format, ...);

#undef ZELTO_PRINTF

constexpr std::size_t LineSize = 1024;

// "[MM/DD hh:mm:ss] [type] [place] message\n" in local time, cut at 1023 bytes.
// Returns the length written.
std::size_t formatLine(char (&buffer)[LineSize], const Type& type, const char* place, const char* message);

} // namespace System::Log
