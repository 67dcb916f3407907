#pragma once

#include <exception>
#include <string>

// The program's error, exception and confirm boxes. Each box runs under the modal scope: with the window
// service, its window lock and the main window as owner; before or after it, without owner and
// task-modal. UI thread only, except postError and postException.
namespace Dialog {

inline constexpr char16_t kCaption[] = u"Zelto Sablo2";
inline constexpr char kExceptionCaption[] = "Zelto Sablo2 [2.0vazi18d] : Application Exception";

// printf into 1023 units at most (%s takes const char16_t*), an ERROR line, the Message translation when
// there is one, then the error box.
void showError(const char16_t* format, ...);
// printf into 1023 bytes at most, an ERROR line, then the error box; no translation.
void showError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The error box with 8-bit texts as they are; returns the answer's number.
int showErrorMessageA(const char* text, const char* caption);
// The OK/Cancel warning with the Message translation of the text; true only for OK.
bool showConfirmMessage(const std::u16string& text);
// The information box with the text as it is.
void showInformation(const std::u16string& text);
// The application exception box: the message, then the notice that the project is backed up.
void showException(const std::exception& error);

// Any thread: formats as showError does and has the UI thread show the text as it is, in posting order.
void postError(const char16_t* format, ...);
// Any thread: the UI thread shows the message in the exception box, without the backup notice.
void postException(const std::exception& error);

} // namespace Dialog
