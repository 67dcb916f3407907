#pragma once

#include "platform/ui/HostWindow.h"

#include <optional>
#include <string>

namespace Platform::Ui {

// The window's colours as the toolkit's own widgets (file dialogs, message boxes, dialogs built at run
// time, menus) take them; a colour left out keeps the toolkit's own.
struct ToolkitColours {
    std::optional<Rgb> window;
    std::optional<Rgb> text;
    std::optional<Rgb> disabledText;
    std::optional<Rgb> base; // edits and lists
    std::optional<Rgb> button;
    std::optional<Rgb> highlight; // chosen items
    std::optional<Rgb> highlightedText;
};

// Gives every widget of the application the colours. UI thread only.
void setToolkitColours(const ToolkitColours& colours);

// The toolkit's own texts (standard buttons, the file dialog's labels) in a language: a locale name such
// as "ja" or "fr_FR"; a name that is no language takes the user's. The translation comes from the
// toolkit's translations folder and replaces the one set before; false when the folder has none for the
// language, which leaves the toolkit's own English. UI thread only.
bool setToolkitLanguage(const std::u16string& language);

} // namespace Platform::Ui
