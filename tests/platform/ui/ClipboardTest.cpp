/*
 * Checks that text and a device-independent bitmap survive the trip through the clipboard. The
 * bitmap is built byte by byte, handed over without a file header, and then read back through Qt
 * both as a BMP file and as a decoded picture.
 */
#include "platform/ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <array>
#include <gtest/gtest.h>

namespace Clipboard = Platform::Ui::Clipboard;

namespace {

TEST(PlatformClipboard, TextRoundTrip) {
    ASSERT_TRUE(Clipboard::isAvailable());
    const std::u16string text = u"クリップ board\n2 行目";
    Clipboard::setText(text);
    EXPECT_EQ(Clipboard::text(), text);
}

// A 1 x 1 picture of 32 bits per pixel: header, then one blue-green-red-alpha pixel.
std::array<std::byte, 44> onePixelDib() {
    std::array<std::byte, 44> dib{};
    // Values go in least significant byte first, so the pixel 0xFF3366CC is stored as CC 66 33 FF:
    // blue, green, red, alpha.
    auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            dib[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    };
    put(0, 40, 4);  // header size
    put(4, 1, 4);   // width
    put(8, 1, 4);   // height
    put(12, 1, 2);  // planes
    put(14, 32, 2); // bits per pixel
    put(20, 4, 4);  // image size
    put(40, 0xFF3366CC, 4);
    return dib;
}

TEST(PlatformClipboard, DibIsOfferedAsBmpFileAndPicture) {
    // Text is put there first so that the missing text below shows the bitmap replaced it, not
    // that the clipboard was empty.
    Clipboard::setText(u"before");
    auto dib = onePixelDib();
    Clipboard::setDib(dib);

    EXPECT_FALSE(Clipboard::text());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    QByteArray bmp = data->data("image/bmp");
    ASSERT_EQ(bmp.size(), 14 + 44);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(static_cast<unsigned char>(bmp[10]), 54); // pixels start behind both headers
    EXPECT_EQ(bmp.mid(14), QByteArray(reinterpret_cast<const char*>(dib.data()), 44));
    ASSERT_TRUE(data->hasImage());
    QImage image = qvariant_cast<QImage>(data->imageData());
    ASSERT_EQ(image.size(), QSize(1, 1));
    QRgb pixel = image.pixel(0, 0);
    EXPECT_EQ(qRed(pixel), 0x33);
    EXPECT_EQ(qGreen(pixel), 0x66);
    EXPECT_EQ(qBlue(pixel), 0xCC);
}

} // namespace
