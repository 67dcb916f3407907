#pragma once

#include <functional>
#include <string>

namespace Platform::Ui {

class TopWindow;

// The texts of the warning shown before a plug-in or script file is used or installed, already
// translated, from the top of the dialog down.
struct TrustDialogRequest {
    std::u16string title;
    std::u16string headline; // beside the warning icon
    std::u16string file;     // framed, in bold
    std::u16string risk;
    std::u16string advice;
    std::u16string note; // in bold
    std::u16string confirm;
    std::u16string decline;
    TopWindow* owner = nullptr;
};

using TrustDialogRunner = std::function<bool(const TrustDialogRequest& request)>;

// Shows the dialog modally through the current runner: true when the user confirms, false for the
// second button or a closed dialog. UI thread only.
bool showTrustDialog(const TrustDialogRequest& request);
// Replaces the runner (tests answer in its place); returns the one it replaced. Null restores the
// desktop's.
TrustDialogRunner setTrustDialogRunner(TrustDialogRunner runner);

} // namespace Platform::Ui
