/*
 * Turns failures into exceptions whose text is the finished message for the user, logging each one
 * before it is returned; throwing is left to the caller. System errors pass down a chain:
 * fromLastError reads errno, fromErrno makes it an HRESULT, fromHResult finds its text, and
 * fromHResultText logs and builds the message. The other builders do the last step themselves or
 * go through withNote. filterStructuredException fills the record that the two structured
 * exception builders print.
 */
#include "core/Error.h"

#include "core/Log.h"
#include "core/Text.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace System::Error {

namespace {

constexpr std::size_t TextSize = 1024;

// Declared apart to carry the attribute, which lets the compiler check the arguments from the
// second on against the format.
std::runtime_error carry(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::runtime_error carry(const char* format, ...) {
    char text[TextSize];
    va_list args;
    va_start(args, format);
    formatV(text, sizeof text, format, args);
    va_end(args);
    // The exception copies the text, so the local buffer may end here.
    return std::runtime_error(text);
}

// The program's own codes keep their Windows numbers; their texts come from the matching errno.
int errnoOfCode(uint32_t code) {
    // Read as a plain errno, 14 would be EFAULT on Linux and give the text of a bad address
    // instead of memory running out.
    switch (code) {
    case OutOfMemory:
        return ENOMEM;
    case WriteFault:
    case ReadFault:
        return EIO;
    default:
        return static_cast<int>(code);
    }
}

const char* errnoText(int error) {
    // Null comes back for a number the library does not know, and must not reach a %s. Known texts
    // are static, so nothing is to be freed.
    const char* text = strerrordesc_np(error);
    return text ? text : "unknown error";
}

unsigned long long addressValue(const void* address) {
    return reinterpret_cast<uintptr_t>(address);
}

} // namespace

// ENOENT, 2, becomes 0x80070002. Zero and negative values pass unchanged, so a code that is
// already a failed HRESULT is not wrapped twice.
int32_t toHResult(int32_t code) {
    return code > 0 ? static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(code) & 0xFFFF)) : code;
}

const char* systemText(int32_t hresult) {
    if (hresult == 0) {
        return errnoText(0);
    }
    // Undoes toHResult: 0x80070002 gives errno 2 and its text. Failures of other facilities have
    // no errno behind them.
    if ((static_cast<uint32_t>(hresult) & 0xFFFF0000u) == 0x80070000u) {
        return errnoText(static_cast<int>(hresult & 0xFFFF));
    }
    return "unknown error";
}

std::runtime_error fromHResult(const char* function, const char* place, int32_t hresult) {
    return fromHResultText(function, place, hresult, systemText(hresult));
}

std::runtime_error fromHResultText(const char* function, const char* place, int32_t hresult,
                                   const char* text) {
    const auto code = static_cast<uint32_t>(hresult);
    Log::error("Exception", "%s() failed in %s() [%s] (HRESULT: 0x%08X)", function, place, text, code);
    return carry("%s() failed.\n\n[Note]\nHRESULT: 0x%08X\n%s\n\n[Place]\n%s()", function, code, text, place);
}

// Any library call may overwrite errno, so this must come straight after the failed call, before
// any cleanup.
std::runtime_error fromLastError(const char* function, const char* place) {
    return fromErrno(function, place, errno);
}

std::runtime_error fromErrno(const char* function, const char* place, int error) {
    // EACCES, 13, is shown as 0x8007000D.
    return fromHResult(function, place, toHResult(error));
}

std::runtime_error fromErrorCode(const char* place, uint32_t code) {
    // Codes other than the program's three are taken as errno values. The message carries the text
    // alone, without a number.
    const char* text = errnoText(errnoOfCode(code));
    Log::error("Exception", "%s in %s()", text, place);
    return carry("%s\n\n[Place]\n%s()", text, place);
}

std::runtime_error withNote(const char* place, const char* message, const char* note) {
    if (!note) {
        Log::error("Exception", "%s in %s()", message, place);
        return carry("%s\n\n[Place]\n%s()", message, place);
    }
    Log::error("Exception", "%s in %s() [%s]", message, place, note);
    return carry("%s\n\n[Note]\n%s\n\n[Place]\n%s()", message, note, place);
}

Refusal refusal(const char* place, const char* message, const char* note) {
    // withNote does the logging and the layout; only its text is moved into the other type, by
    // which the main loop tells a refusal from a fatal failure.
    return Refusal(withNote(place, message, note).what());
}

std::runtime_error withNoteFormat(const char* place, const char* message, const char16_t* noteFormat, ...) {
    char16_t note[TextSize];
    va_list args;
    va_start(args, noteFormat);
    // The compiler does not check a UTF-16 format, so the caller must match the arguments to it by
    // hand.
    formatWideV(note, TextSize, noteFormat, args);
    va_end(args);
    // The converted temporary lives until the full expression ends, long enough for withNote to
    // copy it.
    return withNote(place, message, toAnsiString(note).c_str());
}

std::runtime_error fromStructuredException(const char* function, const char* place,
                                           const StructuredExceptionInfo& info) {
    const unsigned long long address = addressValue(info.address);
    Log::error("Exception", "%s() structured exception in %s() [Code: 0x%08X Address: 0x%016llX Module: %s]",
               function, place, info.code, address, info.module);
    return carry("%s() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x%016llX\nModule: %s\n\n"
                 "[Place]\n%s()",
                 function, info.code, address, info.module, place);
}

std::runtime_error fromPluginStructuredException(const char* function, const char* place,
                                                 const StructuredExceptionInfo& info,
                                                 std::u16string_view pluginName) {
    // Converted once for both the log line and the message; the copy also supplies the terminating
    // zero that a string view need not have.
    const std::string plugin = toAnsiString(pluginName);
    const unsigned long long address = addressValue(info.address);
    Log::error("Exception",
               "%s() structured exception in %s() [Code: 0x%08X Address: 0x%016llX Module: %s Plugin: %s]",
               function, place, info.code, address, info.module, plugin.c_str());
    return carry("%s() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x%016llX\nModule: %s\n\n"
                 "[Place]\n%s()\n\n[Plugin]\n%s",
                 function, info.code, address, info.module, place, plugin.c_str());
}

void filterStructuredException(const void* address, uint32_t code, StructuredExceptionInfo& info) {
    info.address = address;
    info.code = code;
    // Set before the lookup so that the early return leaves a printable name. `unfinished` is not
    // touched here and keeps the caller's value.
    std::strcpy(info.module, "unknown");
    Dl_info found{};
    // The lookup fails when no loaded module holds the address, as with a jump to a wild pointer.
    if (!dladdr(address, &found) || !found.dli_fname || !*found.dli_fname) {
        return;
    }
    // Only the file name is kept: "/usr/lib/libx.so" gives "libx.so".
    const char* slash = std::strrchr(found.dli_fname, '/');
    const char* name = slash ? slash + 1 : found.dli_fname;
    std::strncpy(info.module, name, sizeof info.module - 1);
    // strncpy writes no terminator when the name fills all 255 bytes it may copy, and the builders
    // print this field with %s.
    info.module[sizeof info.module - 1] = '\0';
}

} // namespace System::Error
