#pragma once

#include "core/ErrorDialogs.h"
#include "core/Provider.h"
#include "timeline/EditTargets.h"

#include <deque>
#include <functional>
#include <string>
#include <variant>

namespace Dialog {

// The error boxes that the layers below ask for, and the display of the errors and exceptions that other
// threads post (event commands 6 and 5). An error that arrives while a message box or dialog is open
// (platform/ui/Modal.h) waits until the last one closed, so that no box opens on top of another; waiting
// errors show in arrival order.
// UI thread only, except postError.
class ErrorDisplay final : public System::ErrorDialogs, public Edit::EditDialogs {
public:
    ErrorDisplay();
    ~ErrorDisplay() override;
    ErrorDisplay(const ErrorDisplay&) = delete;
    ErrorDisplay& operator=(const ErrorDisplay&) = delete;

    // The finished text, never read as a format; cut at 1023 units.
    void showError(const std::u16string& text) override;
    // The exception box with the 8-bit message as it is.
    void showException(const std::string& text) override;
    void postError(const std::u16string& text) override;
    bool confirmRelink(const std::u16string& question) override;

private:
    // An error text, or an exception's message.
    using Waiting = std::variant<std::u16string, std::string>;

    void show(const Waiting& item);
    void showWaiting();

    std::deque<Waiting> waiting_;
    bool showingWaiting_ = false;
    std::function<void()> previousObserver_;
    System::Provider<System::ErrorDialogs> errorProvider_{*this};
    System::Provider<Edit::EditDialogs> editProvider_{*this};
};

} // namespace Dialog
