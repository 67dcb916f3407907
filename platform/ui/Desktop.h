#pragma once

#include <optional>
#include <string>

namespace Platform::Ui {

// Shows a folder in the desktop's file manager through xdg-open, which outlives the program. Returns why
// the opener could not be started, or nothing once it runs. UI thread only.
std::optional<std::u16string> openFolder(const std::u16string& path);

} // namespace Platform::Ui
