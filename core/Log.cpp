/*
 * Turns a printf-style call into one finished message and hands it to the current sink on the
 * calling thread. The writers come from one macro and differ in line type, place type and
 * character width; UTF-16 messages are narrowed first, so a sink receives char text alone.
 * formatLine stands apart from that path: a sink calls it to put time, type and place before a
 * message.
 */
#include "core/Log.h"

#include "core/Text.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

namespace System::Log {

// LogService passes a type whose level is at least the configured one: ViewLogLevel 2 drops
// Verbose and shows the other five.
const Type Type::Verbose{"VERBOSE", 1, 0xCCCCCC};
const Type Type::Info{"INFO", 2, 0xFFFFFF};
const Type Type::Script{"SCRIPT", 2, 0x7FFF7F};
const Type Type::Plugin{"PLUGIN", 2, 0x7FFF7F};
const Type Type::Warn{"WARN", 3, 0xFFFF7F};
const Type Type::Error{"ERROR", 4, 0xFF7F7F};

namespace {

void discard(const Type&, const char*, const char*) {
}

// Never null, since setOutput stores discard in place of nullptr; writers call it without a test.
std::atomic<Output> sink{discard};

void writeNarrow(const Type& type, const char* place, const char* format, va_list args) {
    char message[LineSize];
    formatV(message, sizeof message, format, args);
    sink.load()(type, place, message);
}

void writeWide(const Type& type, const char* place, const char16_t* format, va_list args) {
    char16_t message[LineSize];
    formatWideV(message, LineSize, format, args);
    // The narrowed text is a temporary that dies with this statement, so a sink that keeps the
    // message must copy it.
    sink.load()(type, place, toAnsiString(message).c_str());
}

} // namespace

void setOutput(Output output) {
    sink.store(output ? output : discard);
}

// placeExpr is evaluated within the call to write, so the temporary string made for a script or
// plugin name lives until the sink returns.
#define ZELTO_LOG_WRITER(name, type, PlaceType, placeExpr, FormatType, write)                                \
    void name(PlaceType place, const FormatType* format, ...) {                                              \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        write(type, placeExpr, format, args);                                                                \
        va_end(args);                                                                                        \
    }

ZELTO_LOG_WRITER(verbose, Type::Verbose, const char*, place, char, writeNarrow)
ZELTO_LOG_WRITER(info, Type::Info, const char*, place, char, writeNarrow)
ZELTO_LOG_WRITER(warn, Type::Warn, const char*, place, char, writeNarrow)
ZELTO_LOG_WRITER(error, Type::Error, const char*, place, char, writeNarrow)
ZELTO_LOG_WRITER(script, Type::Script, std::u16string_view, toAnsiString(place).c_str(), char, writeNarrow)
ZELTO_LOG_WRITER(verbose, Type::Verbose, const char*, place, char16_t, writeWide)
ZELTO_LOG_WRITER(info, Type::Info, const char*, place, char16_t, writeWide)
ZELTO_LOG_WRITER(warn, Type::Warn, const char*, place, char16_t, writeWide)
ZELTO_LOG_WRITER(error, Type::Error, const char*, place, char16_t, writeWide)
ZELTO_LOG_WRITER(script, Type::Script, std::u16string_view, toAnsiString(place).c_str(), char16_t, writeWide)
ZELTO_LOG_WRITER(plugin, Type::Plugin, std::u16string_view, toAnsiString(place).c_str(), char16_t, writeWide)

#undef ZELTO_LOG_WRITER

std::size_t formatLine(char (&buffer)[LineSize], const Type& type, const char* place, const char* message) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int length =
        std::snprintf(buffer, LineSize, "[%02d/%02d %02d:%02d:%02d] [%s] [%s] %s\n", local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, type.name, place, message);
    if (length < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // snprintf returns the length the whole line needs without its NUL: 1023 just fits, 1024 or
    // more means the buffer holds a cut line.
    if (static_cast<std::size_t>(length) < LineSize) {
        return length;
    }
    // A cut line still ends its line, so that the next one starts on its own.
    const std::size_t cut = utf8CompleteLength(buffer, LineSize - 2);
    // The cut is at most 1022, which leaves index 1022 for the line feed and 1023 for the NUL.
    buffer[cut] = '\n';
    buffer[cut + 1] = '\0';
    return cut + 1;
}

} // namespace System::Log
