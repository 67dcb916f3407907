/*
 * Passes Unicode text and pictures between the program and the desktop's clipboard service. Each
 * text or picture call builds a local Clipboard, whose constructor finds the service or throws, so
 * the code after it uses m_desktop unchecked. A picture is measured first, then packed as a header
 * and its pixel rows in one block.
 */
#include "core/Clipboard.h"

#include "core/Error.h"
#include "core/Provider.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace System {

namespace {

constexpr std::uint32_t kFormatB8G8R8A8 = 87;
constexpr std::uint32_t kHeaderSize = sizeof(BitmapInfoHeader);

std::uint32_t bytesPerPixel(std::uint32_t format) {
    return format == kFormatB8G8R8A8 ? 4 : 3;
}

// Rows padded to whole 4-byte units.
std::uint64_t imageSize(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
    // Computed in 64 bits so that the size can be checked before it is narrowed. A row of 3 pixels
    // at 3 bytes is 9 bytes, padded to 12.
    return (std::uint64_t{bytesPerPixel(format)} * width + 3) / 4 * 4 * height;
}

} // namespace

Clipboard::Clipboard() : m_desktop(findService<DesktopClipboard>()) {
    if (!m_desktop || !m_desktop->isAvailable())
        throw Error::fromErrno("OpenClipboard", "System::Clipboard::Clipboard", EACCES);
}

bool Clipboard::getText(std::u16string& text) {
    Clipboard open;
    std::optional<std::u16string> found = open.m_desktop->text();
    // Without text the caller's string is left untouched.
    if (!found)
        return false;
    text = std::move(*found);
    return true;
}

bool Clipboard::setText(std::u16string_view text) {
    Clipboard open;
    open.m_desktop->setText(text);
    return true;
}

BitmapInfoHeader Clipboard::makeBitmapInfoHeader(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t format) {
    // Fields not set here stay 0, which for `compression` means plain pixels. The positive height
    // stands for bottom-up rows, the order convertToDIB writes.
    BitmapInfoHeader header;
    header.size = kHeaderSize;
    header.width = static_cast<std::int32_t>(width);
    header.height = static_cast<std::int32_t>(height);
    header.planes = 1;
    header.bitCount = static_cast<std::uint16_t>(bytesPerPixel(format) * 8);
    header.sizeImage = static_cast<std::uint32_t>(imageSize(width, height, format));
    return header;
}

bool Clipboard::setImage(const ClipboardImage& image) {
    Clipboard open;
    // Checked before the header is made, since that cuts the size to 32 bits. Header and rows
    // together must fit a signed 32-bit size, so the rows may take at most 2147483607 bytes.
    if (imageSize(image.width(), image.height(), image.format()) >
        std::numeric_limits<std::int32_t>::max() - kHeaderSize)
        throw Error::fromErrno("GlobalAlloc", "System::Clipboard::setImage", ENOMEM);
    BitmapInfoHeader header = makeBitmapInfoHeader(image.width(), image.height(), image.format());
    std::vector<std::byte> block(kHeaderSize + header.sizeImage);
    std::memcpy(block.data(), &header, kHeaderSize);
    image.convertToDIB(header, block.data() + kHeaderSize);
    open.m_desktop->setDib(block);
    return true;
}

} // namespace System
