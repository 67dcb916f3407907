#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Platform::Ui {

// The system clipboard. UI thread only, once the application object exists.
namespace Clipboard {

// False when there is no clipboard to open (no application object, or not on the UI thread).
bool isAvailable();
// The clipboard's Unicode text, or nothing when it holds none.
std::optional<std::u16string> text();
void setText(std::u16string_view text);
// A device-independent bitmap: a 40-byte info header followed by the pixel rows. Other programs read it as
// a BMP file and as a picture.
void setDib(std::span<const std::byte> dib);

} // namespace Clipboard

} // namespace Platform::Ui
