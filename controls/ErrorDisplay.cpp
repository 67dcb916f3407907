/*
 * Shows error and exception boxes one at a time. A request that comes while a modal is open goes
 * into a queue, and the observer registered with the platform empties that queue once the modals
 * have ended. Both the direct and the queued path end in show, which picks the box by the type the
 * variant holds.
 */
#include "controls/ErrorDisplay.h"

#include "controls/MessageBox.h"
#include "core/Log.h"
#include "platform/ui/Modal.h"

namespace Dialog {

namespace {

// Marks a stretch of code for its lifetime, also when it throws.
struct Marked {
    explicit Marked(bool& flag) : flag(flag) { flag = true; }
    ~Marked() { flag = false; }
    Marked(const Marked&) = delete;
    Marked& operator=(const Marked&) = delete;
    bool& flag;
};

} // namespace

ErrorDisplay::ErrorDisplay() : previousObserver_(Platform::Ui::setModalsEnded([this] { showWaiting(); })) {
}

ErrorDisplay::~ErrorDisplay() {
    // Hands the slot back to the observer that was registered before this object.
    Platform::Ui::setModalsEnded(std::move(previousObserver_));
}

void ErrorDisplay::showError(const std::u16string& text) {
    if (Platform::Ui::modalOpen()) {
        waiting_.emplace_back(text);
        return;
    }
    show(text);
}

void ErrorDisplay::showException(const std::string& text) {
    if (Platform::Ui::modalOpen()) {
        waiting_.emplace_back(text);
        return;
    }
    show(text);
}

void ErrorDisplay::postError(const std::u16string& text) {
    Dialog::postError(u"%s", text.c_str());
}

bool ErrorDisplay::confirmRelink(const std::u16string& question) {
    return showConfirmMessage(question);
}

// An exception is logged here and not on arrival, so one that waited reaches the log only when its
// turn comes.
void ErrorDisplay::show(const Waiting& item) {
    if (const auto* text = std::get_if<std::u16string>(&item)) {
        Dialog::showError(u"%s", text->c_str());
        return;
    }
    const std::string& message = std::get<std::string>(item);
    System::Log::error("Dialog::showException", "show exception dialog.\n%s", message.c_str());
    showErrorMessageA(message.c_str(), kExceptionCaption);
}

void ErrorDisplay::showWaiting() {
    // Each box shown here closes into this observer again; the loop below takes what it left.
    if (showingWaiting_)
        return;
    Marked marked(showingWaiting_);
    // The modal check is repeated for each item, because another modal may be open by then; the
    // rest stays queued for the next call.
    while (!waiting_.empty() && !Platform::Ui::modalOpen()) {
        const Waiting next = std::move(waiting_.front());
        // The item leaves the queue before its box opens, so a throw from show cannot bring it up
        // a second time.
        waiting_.pop_front();
        show(next);
    }
}

} // namespace Dialog
