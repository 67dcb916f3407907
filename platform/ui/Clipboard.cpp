/*
 * Moves text and bitmaps between the program and Qt's clipboard. Text is converted between QString
 * and UTF-16 strings, while a bitmap is first wrapped into a complete BMP file and then offered in
 * two forms. The accessors dereference the clipboard unchecked, so isAvailable() has to hold
 * before they are called.
 */
#include "platform/ui/Clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>
#include <cstdint>
#include <memory>

namespace Platform::Ui::Clipboard {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

// Writes the lowest byte first whatever the machine's byte order: 70 in 4 bytes becomes 46 00 00
// 00 in hex.
void putLittleEndian(QByteArray& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A BMP file is the DIB behind a 14-byte file header that gives the offset of the pixels.
QByteArray bmpFileFromDib(std::span<const std::byte> dib) {
    QByteArray file;
    file.reserve(static_cast<qsizetype>(kFileHeaderSize + dib.size()));
    file.append("BM");
    // The size covers the header too: a 2 by 2 picture of 24 bits has two padded rows of 8 bytes,
    // so the DIB is 40 + 16 = 56 bytes and the file 70.
    putLittleEndian(file, static_cast<std::uint32_t>(kFileHeaderSize + dib.size()), 4);
    putLittleEndian(file, 0, 4);
    // 14 + 40 = 54 holds only when the pixels directly follow a 40-byte info header; a colour
    // table between them would be read as pixels.
    putLittleEndian(file, kFileHeaderSize + kInfoHeaderSize, 4);
    file.append(reinterpret_cast<const char*>(dib.data()), static_cast<qsizetype>(dib.size()));
    return file;
}

QClipboard& clipboard() {
    return *QGuiApplication::clipboard();
}

} // namespace

bool isAvailable() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application && QThread::currentThread() == application->thread();
}

std::optional<std::u16string> text() {
    const QMimeData* data = clipboard().mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    QString text = data->text();
    // The length is passed along, so embedded null characters survive; the copy is made while the
    // local string still owns the buffer.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

void setText(std::u16string_view text) {
    clipboard().setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

void setDib(std::span<const std::byte> dib) {
    QByteArray file = bmpFileFromDib(dib);
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/bmp"), file);
    QImage image;
    // If Qt cannot decode the bitmap, the BMP bytes are still offered, just without the picture
    // form.
    if (image.loadFromData(file, "BMP"))
        data->setImageData(image);
    clipboard().setMimeData(data.release()); // the clipboard owns it now
}

} // namespace Platform::Ui::Clipboard
