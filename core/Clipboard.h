#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace System {

// The system's bitmap info header, laid out byte for byte.
struct BitmapInfoHeader {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40 && std::endian::native == std::endian::little);

// What the clipboard reads of a picture; media's image buffer provides it.
class ClipboardImage {
public:
    virtual ~ClipboardImage() = default;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // A DXGI format number; 87 is B8G8R8A8_UNORM.
    virtual std::uint32_t format() const = 0;
    // Writes the pixels as bottom-up rows laid out as the header says, each padded to 4 bytes.
    virtual void convertToDIB(const BitmapInfoHeader& header, std::byte* destination) const = 0;
};

// The desktop's clipboard; the application's desktop adapter provides it. UI thread only.
class DesktopClipboard {
public:
    virtual ~DesktopClipboard() = default;
    // False when there is no clipboard to open on this thread.
    virtual bool isAvailable() const = 0;
    // The clipboard's Unicode text, or nothing when it holds none.
    virtual std::optional<std::u16string> text() const = 0;
    virtual void setText(std::u16string_view text) = 0;
    // A bitmap info header followed by the pixel rows.
    virtual void setDib(std::span<const std::byte> dib) = 0;
};

// The system clipboard: Unicode text in and out, pictures out. UI thread only; other threads send
// pictures as an event command.
class Clipboard {
public:
    // False, without opening, when the clipboard holds no Unicode text.
    static bool getText(std::u16string& text);
    static bool setText(std::u16string_view text);
    static bool setImage(const ClipboardImage& image);

    // 32 bits per pixel for format 87, else 24; rows padded to whole 4-byte units.
    static BitmapInfoHeader makeBitmapInfoHeader(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t format);

private:
    // Opening: fails when there is no clipboard on this thread.
    Clipboard();

    DesktopClipboard* m_desktop = nullptr;
};

} // namespace System
