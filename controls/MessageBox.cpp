/*
 * Turns messages into modal boxes, or queues them for the UI thread. The show functions prepare a
 * text, log it if it reports an error, and pass it to showBox(), which picks the owner and waits
 * for the answer. The post functions show nothing themselves: they hand the text or a copied
 * exception to the event service, or only log it while that service does not exist.
 */
#include "controls/MessageBox.h"

#include "controls/WindowLock.h"
#include "core/EventService.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "platform/ui/MessageBox.h"

#include <cstdarg>
#include <optional>
#include <stdexcept>

namespace Dialog {

namespace {

using Platform::Ui::MessageAnswer;
using Platform::Ui::MessageButtons;
using Platform::Ui::MessageIcon;

// Counted in elements with the terminator, for both the char16_t and the char buffers.
constexpr std::size_t kTextSize = 1024;
constexpr char16_t kBackupNotice[] = u"\n\nプロジェクトをバックアップしてアプリケーションを終了します";

// The lock is taken only when a main window exists and is held until the box has been answered.
// Without a lock, or with a lock that has no owner, the box is task-modal instead.
MessageAnswer showBox(std::u16string caption, std::u16string text, MessageIcon icon, MessageButtons buttons) {
    std::optional<Window::WindowLock> lock;
    auto* windows = System::findService<Window::LockableWindows>();
    if (windows && windows->mainWindow())
        lock.emplace();
    Platform::Ui::MessageBoxRequest request{std::move(caption), std::move(text), icon, buttons};
    request.owner = lock ? lock->owner() : nullptr;
    request.taskModal = !request.owner;
    return Platform::Ui::showMessageBox(request);
}

// Returns the text unchanged when translation is off or its service does not exist.
std::u16string translated(const std::u16string& text) {
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    if (!Translate::isEnabled() || !translator)
        return text;
    return translator->translate(Translate::Map::Message, text.c_str());
}

// Uses up the argument list, so a caller can pass it only once and must end it itself.
std::u16string formatted(const char16_t* format, va_list args) {
    char16_t buffer[kTextSize];
    // A cut text keeps what fitted, never half a surrogate pair.
    System::formatWideV(buffer, kTextSize, format, args);
    return buffer;
}

} // namespace

void showError(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::u16string text = formatted(format, args);
    va_end(args);
    // The log gets the untranslated text, before the box blocks. It is passed as an argument, so
    // percent signs in it are not read as formats.
    System::Log::error("Dialog::showError", u"show error dialog.\n%s", text.c_str());
    showBox(kCaption, translated(text), MessageIcon::Error, MessageButtons::Ok);
}

void showError(const char* format, ...) {
    char buffer[kTextSize];
    va_list args;
    va_start(args, format);
    System::formatV(buffer, kTextSize, format, args);
    va_end(args);
    System::Log::error("Dialog::showError", "show error dialog.\n%s", buffer);
    // The caption goes through UTF-8 because showErrorMessageA() takes 8-bit texts and widens both
    // again.
    showErrorMessageA(buffer, System::toUtf8String(kCaption).c_str());
}

int showErrorMessageA(const char* text, const char* caption) {
    return static_cast<int>(showBox(System::toWideString(caption), System::toWideString(text),
                                    MessageIcon::Error, MessageButtons::Ok));
}

// Any answer other than Ok, not just Cancel, counts as a refusal.
bool showConfirmMessage(const std::u16string& text) {
    return showBox(kCaption, translated(text), MessageIcon::Warning, MessageButtons::OkCancel) ==
           MessageAnswer::Ok;
}

void showInformation(const std::u16string& text) {
    showBox(kCaption, text, MessageIcon::Information, MessageButtons::Ok);
}

void showException(const std::exception& error) {
    const std::u16string text = System::toWideString(error.what()) + kBackupNotice;
    System::Log::error("Dialog::showException", u"show exception dialog.\n%s", text.c_str());
    showBox(System::toWideString(kExceptionCaption), text, MessageIcon::Error, MessageButtons::Ok);
}

// The text is formatted before posting because the arguments are valid only during this call.
void postError(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = formatted(format, args);
    va_end(args);
    auto* events = Event::EventService::instance();
    if (!events) {
        // No window to show it in: the log keeps it.
        System::Log::error("Dialog::postError", u"show error dialog.\n%s", text.c_str());
        return;
    }
    events->postEventCommand(Event::EventCommandType::ErrorDialog, std::move(text));
}

// Copying the error through its std::exception reference would slice off the derived part and its
// message, so a runtime_error is built from what() instead.
void postException(const std::exception& error) {
    auto* events = Event::EventService::instance();
    if (!events) {
        System::Log::error("Dialog::postException", "show exception dialog.\n%s", error.what());
        return;
    }
    // The copy keeps the message, which is all that is shown.
    events->postEventCommand(Event::EventCommandType::ExceptionDialog,
                             std::make_exception_ptr(std::runtime_error(error.what())));
}

} // namespace Dialog
