/*
 * Asks the user a question in a modal box and turns the outcome into a MessageAnswer.
 * showMessageBox passes the request to the current runner inside runModal; the default runner
 * shows a QMessageBox and waits in its nested loop. A handler running meanwhile can end the box
 * through the request's closer, whose closed flag then decides the answer.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/Modal.h"
#include "platform/ui/TopWindow.h"

#include <QMessageBox>
#include <array>
#include <utility>

namespace Platform::Ui {

namespace {

constexpr std::array<std::pair<MessageAnswer, QMessageBox::StandardButton>, 7> kAnswers{{
    {MessageAnswer::Ok, QMessageBox::Ok},
    {MessageAnswer::Cancel, QMessageBox::Cancel},
    {MessageAnswer::Abort, QMessageBox::Abort},
    {MessageAnswer::Retry, QMessageBox::Retry},
    {MessageAnswer::Ignore, QMessageBox::Ignore},
    {MessageAnswer::Yes, QMessageBox::Yes},
    {MessageAnswer::No, QMessageBox::No},
}};

QMessageBox::StandardButtons buttonsOf(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    case MessageButtons::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    // Reached only by a value outside the enumerators.
    return QMessageBox::Ok;
}

QMessageBox::Icon iconOf(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The answer when no button was chosen: Cancel for every set but the single Ok, also for sets that
// show no Cancel button, such as YesNo.
MessageAnswer unanswered(const MessageBoxRequest& request) {
    return request.buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

MessageAnswer runOnDesktop(const MessageBoxRequest& request) {
    // Done before the box takes the mouse, so that a window in the middle of a drag is told it
    // lost the capture and does not wait for a release that goes elsewhere.
    TopWindow::releaseAllCaptures();
    QMessageBox box(iconOf(request.icon), QString::fromStdU16String(request.caption),
                    QString::fromStdU16String(request.text), buttonsOf(request.buttons),
                    request.owner ? request.owner->widget() : nullptr);
    if (request.taskModal)
        box.setWindowModality(Qt::ApplicationModal);
    if (request.closer)
        request.closer->closeShown = [&box] { box.reject(); };
    int chosen = box.exec();
    // The callback refers to the local box, so it must be gone before the box is; a later close
    // would otherwise reach a destroyed object.
    if (request.closer)
        request.closer->closeShown = nullptr;
    // Asked before the button is looked up, as a box ended by its closer holds no choice of the
    // user.
    if (request.closer && request.closer->closed())
        return unanswered(request);
    for (auto [answer, button] : kAnswers) {
        if (button == chosen)
            return answer;
    }
    return unanswered(request);
}

// Never holds an empty function: it starts with the desktop runner, and setMessageBoxRunner puts
// that in for null, so showMessageBox calls it unchecked.
MessageBoxRunner& currentRunner() {
    static MessageBoxRunner runner = runOnDesktop;
    return runner;
}

} // namespace

void MessageBoxCloser::close() {
    // Set before the box is rejected, so the runner finds it when exec returns.
    closed_ = true;
    if (closeShown)
        closeShown();
}

MessageAnswer showMessageBox(const MessageBoxRequest& request) {
    // Returns before runModal, so no box shows and no modal run is counted or reported as ended.
    if (request.closer && request.closer->closed())
        return unanswered(request);
    // A copy: the runner may replace itself.
    MessageBoxRunner runner = currentRunner();
    MessageAnswer answer = MessageAnswer::Cancel;
    runModal([&] { answer = runner(request); });
    return answer;
}

MessageBoxRunner setMessageBoxRunner(MessageBoxRunner runner) {
    return std::exchange(currentRunner(), runner ? std::move(runner) : MessageBoxRunner(runOnDesktop));
}

} // namespace Platform::Ui
