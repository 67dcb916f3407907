#pragma once

#include <string>

namespace System {

// The error boxes captioned "Zelto Sablo2", shown while every top-level window is disabled; the dialog
// module provides them. Each logs its ERROR line itself. UI thread only.
class ErrorDialogs {
public:
    virtual ~ErrorDialogs() = default;
    // The finished text, shown as is.
    virtual void showError(const std::u16string& text) = 0;
    // The application exception dialog with an exception's text.
    virtual void showException(const std::string& text) = 0;
};

} // namespace System
