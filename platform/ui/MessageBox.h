#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Platform::Ui {

class TopWindow;

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
// The answers keep the numbers the system's own code compares with.
enum class MessageAnswer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// Closes the box asked for with it as if the user closed it unanswered, for a question that something else
// answered meanwhile; a box asked for after the close ends so at once. UI thread only.
class MessageBoxCloser {
public:
    void close();
    bool closed() const { return closed_; }
    // Set by the runner while its box shows: ends that box.
    std::function<void()> closeShown;

private:
    bool closed_ = false;
};

struct MessageBoxRequest {
    std::u16string caption;
    std::u16string text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    TopWindow* owner = nullptr; // none: the box has no owner
    bool taskModal = false;     // without an owner: the box blocks every window of the program
    std::shared_ptr<MessageBoxCloser> closer{}; // none: only the user ends the box
};

using MessageBoxRunner = std::function<MessageAnswer(const MessageBoxRequest& request)>;

// Shows a modal message box through the current runner (a modal run, Modal.h) and returns the button
// chosen; closing the box answers Cancel where there is one, else the only or last button. UI thread only.
MessageAnswer showMessageBox(const MessageBoxRequest& request);
// Replaces the runner (tests record and answer); returns the one it replaced. Null restores the desktop's.
MessageBoxRunner setMessageBoxRunner(MessageBoxRunner runner);

} // namespace Platform::Ui
