#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

// Builders of the system's failures. Every failure travels as a standard exception whose
// text is the finished message for the user; each builder first writes one ERROR log line
// with the place "Exception" and returns the exception for the caller to throw.
namespace System::Error {

// The program's own error codes (Windows numbering, kept in messages and files).
constexpr uint32_t OutOfMemory = 14;
constexpr uint32_t WriteFault = 29;
constexpr uint32_t ReadFault = 30;

// A fault inside foreign code, filled by filterStructuredException.
struct StructuredExceptionInfo {
    const void* address = nullptr;
    uint32_t code = 0;
    char module[256] = "unknown";
    // The foreign code's frames were left unfinished (Platform::Module::Fault::unfinished).
    bool unfinished = false;
};

// An error code turned into an HRESULT: positive codes get the Win32 facility, others pass.
int32_t toHResult(int32_t code);
// The system's text for an HRESULT; "unknown error" when there is none.
const char* systemText(int32_t hresult);

std::runtime_error fromHResult(const char* function, const char* place, int32_t hresult);
// The same with a text of its own in place of the HRESULT's (the dynamic loader's, for one).
std::runtime_error fromHResultText(const char* function, const char* place, int32_t hresult,
                                   const char* text);
// Uses the calling thread's errno.
std::runtime_error fromLastError(const char* function, const char* place);
std::runtime_error fromErrno(const char* function, const char* place, int error);
std::runtime_error fromErrorCode(const char* place, uint32_t code);
// A null note gives the short layout; an empty note still gives a [Note] section.
std::runtime_error withNote(const char* place, const char* message, const char* note = nullptr);
// A failure that gives up only what the user asked for now (an edit while a frame being rendered holds the
// model): the main loop shows it and goes on, where any other failure that reaches the loop ends the program.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// As withNote, as a refusal.
Refusal refusal(const char* place, const char* message, const char* note);
// The note is formatted from a UTF-16 printf format (%s takes const char16_t*).
std::runtime_error withNoteFormat(const char* place, const char* message, const char16_t* noteFormat, ...);
std::runtime_error fromStructuredException(const char* function, const char* place,
                                           const StructuredExceptionInfo& info);
std::runtime_error fromPluginStructuredException(const char* function, const char* place,
                                                 const StructuredExceptionInfo& info,
                                                 std::u16string_view pluginName);

// Fills the record for a fault at `address`: the loaded module that holds it, else "unknown".
void filterStructuredException(const void* address, uint32_t code, StructuredExceptionInfo& info);

} // namespace System::Error
