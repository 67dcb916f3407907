/*
 * Checks the memory layout of ImageBuffer for each picture format and its conversion to and from
 * Windows bitmaps (DIBs). The conversion tests first let getBitmapInfoHeader describe the DIB,
 * then pass that header with raw bytes to convertFrom or convertToDIB, which take size, bit depth
 * and row order from it. DIB rows are padded to 4 bytes; the 24 and 32 bit forms store the bottom
 * row first, the forms with a FourCC the top row. Buffers are filled with marker bytes such as
 * 0x55 beforehand, to show which bytes a conversion writes.
 */
#include "media/ImageBuffer.h"

#include "media/Dxgi.h"
#include "support/LogCapture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace Media;

TEST(ImageBufferTest, DefaultPitchesRoundUpTo32Bytes) {
    struct Case {
        uint32_t format, width, pitch;
    };
    // YUY2 takes 2 bytes a pixel, so 17 pixels need at least 34 bytes and get 64. Eight pixels of
    // 4 bytes are exactly 32 and stay there.
    const Case cases[] = {{Dxgi::R16G16B16A16_FLOAT, 1, 32},
                          {Dxgi::YUY2, 17, 64},
                          {Dxgi::B8G8R8A8_UNORM, 8, 32},
                          {Dxgi::R16G16B16A16_SNORM, 5, 64},
                          {Dxgi::B8G8R8X8_UNORM, 9, 64}};
    for (const auto& c : cases) {
        auto image = ImageBuffer::make(c.format, c.width, 3);
        EXPECT_EQ(image->pitch, c.pitch) << c.format;
        EXPECT_EQ(image->dataSize(), c.pitch * 3);
        // The start of the memory is aligned too, so with these pitches each row starts on a 32
        // byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image->data.data()) % 32, 0u);
    }
    try {
        ImageBuffer::getDefaultPitchSize(41, 4);
        // Reached only when nothing was thrown.
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "image format not supported.\n\n[Note]\ndxgi format = 41\n\n[Place]\n"
                  "Media::ImageBuffer::getDefaultPitchSize()");
    }
}

TEST(ImageBufferTest, ShrinkingKeepsTheMemory) {
    auto image = ImageBuffer::make(Dxgi::B8G8R8A8_UNORM, 100, 100);
    const auto capacity = image->data.capacity();
    const auto* memory = image->data.data();
    // Pitch 0 asks for the default: 10 × 4 = 40 rounds up to 64, and ten rows make 640 bytes.
    image->resize(10, 10, 0);
    EXPECT_EQ(image->data.capacity(), capacity);
    EXPECT_EQ(image->data.data(), memory);
    EXPECT_EQ(image->pitch, 64u);
    EXPECT_EQ(image->dataSize(), 640u);
}

TEST(ImageBufferTest, BitmapHeadersOfTheExchangeForms) {
    struct Case {
        uint32_t format;
        uint16_t bits;
        uint32_t compression;
        // Rows are padded to 4 bytes: at 24 bits 3 pixels take 9 bytes, padded to 12, and two rows
        // make 24. At 48 bits 18 becomes 20, which makes 40.
        uint32_t sizeImage; // for 3 x 2
    };
    const Case cases[] = {
        {Dxgi::R16G16B16A16_FLOAT, 64, 0x34364648, 48},
        {Dxgi::R16G16B16A16_UNORM, 64, 0x34364150, 48},
        {Dxgi::R16G16B16A16_SNORM, 48, 0x38344359, 40},
        {Dxgi::B8G8R8A8_UNORM, 32, 0, 24},
        {Dxgi::B8G8R8X8_UNORM, 24, 0, 24},
        {Dxgi::YUY2, 16, 0x32595559, 16},
    };
    for (const auto& c : cases) {
        BitmapInfoHeader header{};
        // Set beforehand to show that the call leaves the fields it doesn't own alone.
        header.biXPelsPerMeter = 7;
        ImageBuffer::getBitmapInfoHeader(header, c.format, 3, 2);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, 3);
        EXPECT_EQ(header.biHeight, 2);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, c.bits);
        EXPECT_EQ(header.biCompression, c.compression);
        EXPECT_EQ(header.biSizeImage, c.sizeImage) << c.format;
        EXPECT_EQ(header.biXPelsPerMeter, 7) << "other fields are the caller's";
    }
    BitmapInfoHeader header{};
    try {
        ImageBuffer::getBitmapInfoHeader(header, Dxgi::R8G8B8A8_UNORM, 3, 2);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("dxgi format = 28"), std::string::npos);
    }
}

TEST(ImageBufferTest, TwentyFourBitDibsAreBottomUpAndRoundTrip) {
    BitmapInfoHeader header{};
    ImageBuffer::getBitmapInfoHeader(header, Dxgi::B8G8R8X8_UNORM, 3, 2);
    // Bottom row first: DIB row 1 is the top row, red (B, G, R = 0, 0, 255).
    std::vector<uint8_t> dib(header.biSizeImage, 0);
    for (int x = 0; x < 3; ++x) {
        // A row is 9 bytes of pixels and 3 of padding, so the second row starts at 12. The bottom
        // row gets blue values 1 to 3 to tell its pixels apart.
        dib[12 + x * 3 + 2] = 255;
        dib[x * 3 + 0] = uint8_t(x + 1);
    }
    dib[9] = dib[10] = dib[11] = 0xEE; // padding of the bottom row
    auto image = ImageBuffer::make(Dxgi::B8G8R8X8_UNORM, 3, 2);
    // The fourth byte of each pixel must become 0, which the marker makes visible.
    std::memset(image->data.data(), 0x55, image->dataSize());
    image->convertFrom(header, dib.data());
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ((std::vector<uint8_t>(image->row(0) + x * 4, image->row(0) + x * 4 + 4)),
                  (std::vector<uint8_t>{0, 0, 255, 0}));
        EXPECT_EQ(image->row(1)[x * 4], x + 1);
    }
    std::vector<uint8_t> back(header.biSizeImage, 0xEE);
    image->convertToDIB(header, back.data());
    for (size_t i = 0; i < back.size(); ++i) {
        // Compares the 9 pixel bytes of each 12 byte row and passes over the padding.
        if (i % 12 < 9) {
            EXPECT_EQ(back[i], dib[i]) << i;
        }
    }
}

TEST(ImageBufferTest, HeadersOfAnotherSizeConvertTheCommonTopLeftPart) {
    // A 16 x 3 DIB into a 4 x 2 buffer: the top two rows, their first four pixels.
    BitmapInfoHeader header{};
    ImageBuffer::getBitmapInfoHeader(header, Dxgi::B8G8R8A8_UNORM, 16, 3);
    std::vector<uint8_t> dib(header.biSizeImage);
    // 16 × 3 × 4 = 192 bytes, so no value repeats and a wrong offset can't match.
    for (size_t i = 0; i < dib.size(); ++i)
        dib[i] = uint8_t(i);
    auto image = ImageBuffer::make(Dxgi::B8G8R8A8_UNORM, 4, 2);
    image->convertFrom(header, dib.data());
    // A row is 16 × 4 = 64 bytes and the last of the three is the top one, hence 2 × 64. Four
    // pixels make the 16 bytes compared.
    EXPECT_EQ(std::memcmp(image->row(0), dib.data() + 2 * 64, 16), 0) << "top row";
    EXPECT_EQ(std::memcmp(image->row(1), dib.data() + 1 * 64, 16), 0);

    // A 2 x 1 DIB into a 4 x 1 buffer: two pixels, nothing read past the DIB.
    ImageBuffer::getBitmapInfoHeader(header, Dxgi::B8G8R8X8_UNORM, 2, 1);
    const std::vector<uint8_t> narrow = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE};
    auto wide = ImageBuffer::make(Dxgi::B8G8R8X8_UNORM, 4, 1);
    std::memset(wide->data.data(), 0x55, wide->dataSize());
    wide->convertFrom(header, narrow.data());
    // Two pixels grow from 3 to 4 bytes each. The third keeps its marker, since the DIB has
    // nothing for it.
    EXPECT_EQ((std::vector<uint8_t>(wide->row(0), wide->row(0) + 12)),
              (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0, 0x55, 0x55, 0x55, 0x55}));

    // Back into a 2 x 1 DIB: only its one row of two pixels is written.
    ImageBuffer::getBitmapInfoHeader(header, Dxgi::B8G8R8A8_UNORM, 2, 1);
    std::vector<uint8_t> small(header.biSizeImage);
    image->convertToDIB(header, small.data());
    EXPECT_EQ(std::memcmp(small.data(), image->row(0), 8), 0);
}

TEST(ImageBufferTest, FourCcDibsAreTopDown) {
    BitmapInfoHeader header{};
    ImageBuffer::getBitmapInfoHeader(header, Dxgi::YUY2, 2, 2);
    const uint8_t dib[] = {1, 2, 3, 4, 5, 6, 7, 8};
    auto image = ImageBuffer::make(Dxgi::YUY2, 2, 2);
    image->convertFrom(header, dib);
    // Two YUY2 pixels fill 4 bytes, so the second row starts with 5.
    EXPECT_EQ(image->row(0)[0], 1);
    EXPECT_EQ(image->row(1)[0], 5);

    ImageBuffer::getBitmapInfoHeader(header, Dxgi::R16G16B16A16_SNORM, 1, 2);
    // One pixel is three 16 bit values, 6 bytes, padded to 8 in the DIB. In the buffer it has a
    // fourth value, which is set to 0.
    const uint8_t yc48[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    auto wide = ImageBuffer::make(Dxgi::R16G16B16A16_SNORM, 1, 2);
    std::memset(wide->data.data(), 0x55, wide->dataSize());
    wide->convertFrom(header, yc48);
    EXPECT_EQ((std::vector<uint8_t>(wide->row(1), wide->row(1) + 8)),
              (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 0, 0}));
    uint8_t back[16] = {};
    wide->convertToDIB(header, back);
    // Only the 6 pixel bytes of each row are compared, not the 2 of padding.
    EXPECT_EQ(std::memcmp(back, yc48, 6), 0);
    EXPECT_EQ(std::memcmp(back + 8, yc48 + 8, 6), 0);
}

TEST(ImageBufferTest, SixtyFourBitCopiesRowsOfThePixelsOnly) {
    BitmapInfoHeader header{};
    ImageBuffer::getBitmapInfoHeader(header, Dxgi::R16G16B16A16_UNORM, 3, 2);
    auto image = ImageBuffer::make(Dxgi::R16G16B16A16_UNORM, 3, 2); // pitch 32 > 24
    for (uint32_t i = 0; i < image->dataSize(); ++i)
        image->data.data()[i] = uint8_t(i);
    // Four bytes more than the header asks for, to catch a write past the end.
    std::vector<uint8_t> dib(header.biSizeImage + 4, 0xCC);
    image->convertToDIB(header, dib.data());
    EXPECT_EQ(std::memcmp(dib.data(), image->row(0), 24), 0);
    EXPECT_EQ(std::memcmp(dib.data() + 24, image->row(1), 24), 0);
    EXPECT_EQ(dib[48], 0xCC);

    auto tight = std::make_shared<ImageBuffer>();
    tight->format = Dxgi::R16G16B16A16_UNORM;
    // An explicit pitch is taken as it is, here exactly 3 × 8 = 24 without rounding to 32, so both
    // rows lie end to end and can be compared in one go.
    tight->resize(3, 2, 24);
    tight->convertFrom(header, dib.data());
    EXPECT_EQ(std::memcmp(tight->row(0), dib.data(), 48), 0);
}

TEST(ImageBufferTest, UnsupportedPairingsWarnAndClear) {
    TestSupport::LogCapture log;
    BitmapInfoHeader header{};
    ImageBuffer::getBitmapInfoHeader(header, Dxgi::B8G8R8A8_UNORM, 2, 2);
    std::vector<uint8_t> dib(header.biSizeImage, 9);
    auto image = ImageBuffer::make(Dxgi::B8G8R8X8_UNORM, 2, 2);
    std::memset(image->data.data(), 0x55, image->dataSize());
    // A 32 bit DIB does not fit a buffer whose exchange form has 24 bits. The buffer is cleared,
    // so no old picture stays in it.
    image->convertFrom(header, dib.data());
    for (uint32_t i = 0; i < image->dataSize(); ++i)
        ASSERT_EQ(image->data.data()[i], 0);
    auto warnings = log.of(System::Log::Type::Warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "Media::ImageBuffer::convertFrom: can not convert DIB image data. bit=32 fcc=0000");

    std::vector<uint8_t> untouched(header.biSizeImage, 7);
    // In this direction the caller's memory is left as it was, not cleared.
    image->convertToDIB(header, untouched.data());
    EXPECT_EQ(untouched, std::vector<uint8_t>(header.biSizeImage, 7));
}

TEST(ImageBufferTest, Yuy2PackingTakesTheFirstChromaOfEachPair) {
    const uint8_t source[] = {10, 20, 30, 0, 40, 50, 60, 0};
    auto image = ImageBuffer::make(Dxgi::YUY2, 2, 1);
    // The source has 4 bytes a pixel, luma, two chroma values and an unused one, with 8 bytes a
    // row. Both luma values, 10 and 40, are kept with the first pixel's chroma 20 and 30; the
    // second's 50 and 60 are dropped.
    image->packYUY2(source, 2, 1, 8);
    EXPECT_EQ((std::vector<uint8_t>(image->row(0), image->row(0) + 4)),
              (std::vector<uint8_t>{10, 20, 40, 30}));
}
