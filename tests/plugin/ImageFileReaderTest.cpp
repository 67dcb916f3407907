// BMP and TGA files written here, read back row by row in both row orders; the files the uncompressed
// reader refuses; PNG through the platform's decoding.

#include "plugin/ImageFileReader.h"

#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "support/ImageBytes.h"
#include "support/LogCapture.h"
#include "support/ProgressWatch.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Plugin::MediaInfo;

void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Pixel (x, y) of a picture, y = 0 at the top: blue, green, red, alpha all telling the place apart.
uint8_t channelAt(uint32_t x, uint32_t y, uint32_t c) {
    return uint8_t(x * 40 + y * 7 + c * 60 + 1);
}

// The stored rows, first row of the file first, padded to `align` bytes.
std::string rows(uint32_t width, uint32_t height, uint32_t bytes, bool topFirst, uint32_t align) {
    std::string out;
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t y = topFirst ? r : height - 1 - r;
        std::string row;
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < bytes; ++c)
                row += char(channelAt(x, y, c));
        row.resize((row.size() + align - 1) / align * align, '\0');
        out += row;
    }
    return out;
}

struct BmpSpec {
    uint32_t width = 3;
    int32_t height = 2; // negative: top row first
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
};

std::string bmpFile(const BmpSpec& spec) {
    const uint32_t height = uint32_t(spec.height < 0 ? -spec.height : spec.height);
    const std::string pixels = rows(spec.width, height, spec.bits / 8, spec.height < 0, 4);
    std::string out = "BM";
    put32(out, uint32_t(54 + pixels.size()));
    put32(out, 0);
    put32(out, 54);
    put32(out, spec.headerSize);
    put32(out, spec.width);
    put32(out, uint32_t(spec.height));
    put16(out, 1);
    put16(out, spec.bits);
    put32(out, spec.compression);
    out += std::string(20, '\0');
    return out + pixels;
}

struct TgaSpec {
    uint8_t type = 2;
    uint8_t depth = 24;
    uint8_t descriptor = 0; // 0x20: top row first; 0x10: right to left
    uint8_t idLength = 0;
    uint16_t mapLength = 0; // entries of 24 bits when not 0
};

std::string tgaFile(const TgaSpec& spec, uint32_t width = 3, uint32_t height = 2) {
    std::string out;
    out += char(spec.idLength);
    out += char(spec.mapLength ? 1 : 0);
    out += char(spec.type);
    put16(out, 0);
    put16(out, spec.mapLength);
    out += char(spec.mapLength ? 24 : 0);
    put32(out, 0);
    put16(out, width);
    put16(out, height);
    out += char(spec.depth);
    out += char(spec.descriptor);
    out += std::string(spec.idLength, 'i');
    out += std::string(spec.mapLength * 3u, 'm');
    return out + rows(width, height, spec.depth / 8, (spec.descriptor & 0x20) != 0, 1);
}

class ImageFileReaderTest : public testing::Test {
protected:
    std::shared_ptr<Plugin::InputFile> open(const std::string& name, const std::string& bytes) {
        folder.writeFile(name, bytes);
        return reader.open(folder.wide(name), 0);
    }

    // Every pixel in place; a 24-bit source gives a fourth byte of 0.
    static void expectPicture(const Media::ImageBuffer& image, uint32_t bytes) {
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                    ASSERT_EQ(image.row(y)[x * 4 + c], c < bytes ? channelAt(x, y, c) : 0)
                        << "x " << x << " y " << y << " c " << c;
    }

    TestSupport::TempFolder folder;
    Plugin::ImageFileReader reader;
};

TEST_F(ImageFileReaderTest, BmpRowsReadInBothOrdersAndDepths) {
    const BmpSpec cases[] = {{3, 2, 24}, {3, -2, 24}, {2, 3, 32}, {2, -3, 32}, {1, 1, 24}};
    for (const BmpSpec& spec : cases) {
        SCOPED_TRACE(testing::Message() << "height " << spec.height << " bits " << spec.bits);
        const auto file = open("p.bmp", bmpFile(spec));
        ASSERT_TRUE(file);
        const MediaInfo& info = file->mediaInfo();
        EXPECT_EQ(info.flags, MediaInfo::kHasVideo);
        EXPECT_EQ(info.frameCount, 1);
        EXPECT_EQ(info.videoRate, 1);
        EXPECT_EQ(info.videoFormat,
                  spec.bits == 32 ? Media::Dxgi::B8G8R8A8_UNORM : Media::Dxgi::B8G8R8X8_UNORM);
        EXPECT_EQ(info.width, int32_t(spec.width));
        EXPECT_EQ(info.height, spec.height < 0 ? -spec.height : spec.height);
        const auto image = file->readVideo(7);
        ASSERT_TRUE(image);
        expectPicture(*image, spec.bits / 8);
    }
}

// A BMP of more pixels than the memory bound is read scaled down like any other picture, with the WARN
// that names both sizes, and opens at its own size. The file is sparse: black rows but for a white top row.
// Each band of rows read is a mark of progress, so a wait for the frame never takes the read for held.
TEST_F(ImageFileReaderTest, ABmpAboveTheMemoryBoundIsReadScaledDown) {
    const uint32_t width = 16384, height = 4097, stride = width * 3;
    std::string head = bmpFile({width, int32_t(height), 24});
    head.resize(54);
    const std::filesystem::path path = folder.path() / "wide.bmp";
    {
        std::ofstream out(path, std::ios::binary);
        out << head;
    }
    std::filesystem::resize_file(path, 54 + uint64_t(stride) * height);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(54 + std::streamoff(stride) * (height - 1));
        out << std::string(stride, '\xFF');
    }
    const auto file = reader.open(path.u16string(), 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mediaInfo().width, int32_t(width));
    EXPECT_EQ(file->mediaInfo().height, int32_t(height));
    TestSupport::LogCapture log;
    std::shared_ptr<Media::ImageBuffer> image;
    EXPECT_FALSE(TestSupport::goesLongWithoutMarks([&] { image = file->readVideo(0); }));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 16382u);
    EXPECT_EQ(image->height, 4096u);
    EXPECT_EQ(
        log.of(System::Log::Type::Warn),
        std::vector<std::string>{"Plugin::ImageFileReader::readVideo: picture larger than memory allows, "
                                 "read scaled down : " +
                                 path.string() + " (16384x4097 -> 16382x4096)"});
    for (const uint32_t x : {0u, 8191u, 16381u}) {
        SCOPED_TRACE(x);
        EXPECT_GE(image->row(0)[x * 4], 250) << "the white top row, at the top";
        EXPECT_EQ(image->row(4095)[x * 4], 0);
        EXPECT_EQ(image->row(2048)[x * 4 + 1], 0);
    }
}

TEST_F(ImageFileReaderTest, TgaRowsReadInBothOrdersPastIdAndColourMap) {
    const TgaSpec cases[] = {
        {2, 24, 0x00}, {2, 24, 0x20}, {2, 32, 0x28}, {2, 32, 0x00, 5}, {2, 24, 0x20, 3, 4},
    };
    for (const TgaSpec& spec : cases) {
        SCOPED_TRACE(testing::Message()
                     << "depth " << int(spec.depth) << " descriptor " << int(spec.descriptor) << " id "
                     << int(spec.idLength) << " map " << spec.mapLength);
        const auto file = open("p.tga", tgaFile(spec));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->mediaInfo().videoFormat,
                  spec.depth == 32 ? Media::Dxgi::B8G8R8A8_UNORM : Media::Dxgi::B8G8R8X8_UNORM);
        const auto image = file->readVideo(0);
        ASSERT_TRUE(image);
        expectPicture(*image, spec.depth / 8);
    }
}

// Each refusal logs the rule the file breaks; a file that cannot be opened logs the system's reason.
TEST_F(ImageFileReaderTest, FilesItCannotReadDoNotOpenSayingWhy) {
    std::string offsetPastEnd = bmpFile({});
    offsetPastEnd[10] = char(0xF0);
    const std::string bmp = bmpFile({});
    // A height whose absolute value does not fit 32 bits.
    std::string huge = bmp;
    huge.replace(22, 4, "\x00\x00\x00\x80"s);
    std::string notBmp = bmp;
    notBmp[1] = 'X';
    const struct {
        const char* name;
        std::string bytes;
        const char* reason; // null: nothing to say, the reader takes no such file
    } cases[] = {
        {"8-bit.bmp", bmpFile({3, 2, 8}), "unsupported bmp bit count. bits=8"},
        {"rle.bmp", bmpFile({3, 2, 24, 1}), "unsupported bmp compression. compression=1"},
        {"bitfields.bmp", bmpFile({3, 2, 32, 3}), "unsupported bmp compression. compression=3"},
        {"v5-header.bmp", bmpFile({3, 2, 24, 0, 124}), "unsupported bmp header. size=124"},
        {"not-bm.bmp", notBmp, "not a bmp file. type=0x5842"},
        {"offset-past-end.bmp", offsetPastEnd, "bmp rows past the file end. offset=240 rows=24 file size=78"},
        {"rows-past-end.bmp", bmp.substr(0, bmp.size() - 1),
         "bmp rows past the file end. offset=54 rows=24 file size=77"},
        {"short-header.bmp", bmp.substr(0, 40), "bmp header past the file end. header=54 file size=40"},
        {"zero-width.bmp", bmpFile({0, 2, 24}), "invalid bmp size. width=0 height=2"},
        {"huge.bmp", huge, "invalid bmp size. width=3 height=-2147483648"},
        {"rle.tga", tgaFile({10, 24}), "unsupported tga image type. type=10"},
        {"right-to-left.tga", tgaFile({2, 24, 0x10}), "unsupported tga row order. descriptor=0x10"},
        {"16-bit.tga", tgaFile({2, 16}), "unsupported tga pixel depth. depth=16"},
        {"map-past-end.tga", tgaFile({2, 24, 0, 0, 0}).substr(0, 17) + "\x00"s,
         "tga rows past the file end. offset=18 rows=18 file size=18"},
        {"rows-past-end.tga", tgaFile({2, 24}).substr(0, 18 + 17),
         "tga rows past the file end. offset=18 rows=18 file size=35"},
        {"short-header.tga", tgaFile({2, 24}).substr(0, 10),
         "tga header past the file end. header=18 file size=10"},
        {"empty.tga", tgaFile({2, 24}, 0, 2), "invalid tga size. width=0 height=2"},
        {"picture.png", bmp, nullptr},
        {"missing.bmp", "", "missing.bmp"},
    };
    for (const auto& c : cases) {
        if (!c.bytes.empty())
            folder.writeFile(c.name, c.bytes);
        TestSupport::LogCapture log;
        EXPECT_FALSE(reader.open(folder.wide(c.name), 0)) << c.name;
        const auto lines = log.lines();
        if (!c.reason) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(
            std::any_of(lines.begin(), lines.end(),
                        [&](const auto& line) { return line.message.find(c.reason) != std::string::npos; }))
            << c.name << ": no line says \"" << c.reason << "\"";
    }
}

TEST_F(ImageFileReaderTest, AFileThatShrinksAfterItsOpenGivesAnEmptyFrame) {
    const auto file = open("p.bmp", bmpFile({}));
    ASSERT_TRUE(file);
    folder.writeFile("p.bmp", bmpFile({}).substr(0, 60));
    EXPECT_FALSE(file->readVideo(0));
}

TEST(PlatformImageReader, PngOpensAsOneFrameOfRgba) {
    TestSupport::TempFolder folder;
    Media::ImageService images;
    const uint8_t pixels[] = {10, 20, 30, 0, 40, 50, 60, 0};
    const std::u16string path = folder.wide("p.png");
    images.saveToFile(path, pixels, 2, 1, 8, Media::ImagePixelFormat::Bgr32, Media::ImageContainer::Png, {});
    Plugin::PlatformImageReader reader;
    const auto file = reader.open(path, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mediaInfo().videoFormat, Media::Dxgi::R8G8B8A8_UNORM);
    EXPECT_EQ(file->mediaInfo().width, 2);
    const auto image = file->readVideo(0);
    ASSERT_TRUE(image);
    const std::vector<uint8_t> rgba(image->row(0), image->row(0) + 8);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{30, 20, 10, 255, 60, 50, 40, 255}));

    // A refusal logs the decoder's reason beside the error's system text.
    folder.writeFile("broken.png", "not a picture");
    TestSupport::LogCapture log;
    EXPECT_FALSE(reader.open(folder.wide("broken.png"), 0));
    const std::vector<std::string> info = log.of(System::Log::Type::Info);
    ASSERT_EQ(info.size(), 1u);
    const std::string prefix = "Media::ImageService::canLoadFile: can not decode the image. ";
    EXPECT_EQ(info[0].substr(0, prefix.size()), prefix);
    EXPECT_GT(info[0].size(), prefix.size());
}

// A picture is decoded at its first read and kept: later reads of the same open give it again, even when
// the file has gone, and a picture that did not decode is not tried again. A new open reads the file as
// it is then.
TEST(PlatformImageReader, APictureIsDecodedOncePerOpen) {
    TestSupport::TempFolder folder;
    Media::ImageService images;
    Plugin::PlatformImageReader reader;
    const std::string red = TestSupport::pngRow(1, 6, std::string("\xFF\x00\x00\xFF", 4));
    const std::string blue = TestSupport::pngRow(1, 6, std::string("\x00\x00\xFF\xFF", 4));
    folder.writeFile("p.png", red);
    const auto file = reader.open(folder.wide("p.png"), 0);
    ASSERT_TRUE(file);
    const auto first = file->readVideo(0);
    ASSERT_TRUE(first);
    std::filesystem::remove(folder.path() / "p.png");
    EXPECT_EQ(file->readVideo(0), first);

    // Cut inside its picture data: it opens, and its one decode fails.
    folder.writeFile("p.png", blue.substr(0, blue.size() - 20));
    const auto cut = reader.open(folder.wide("p.png"), 0);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->readVideo(0));
    folder.writeFile("p.png", blue);
    EXPECT_FALSE(cut->readVideo(0));

    const auto again = reader.open(folder.wide("p.png"), 0);
    ASSERT_TRUE(again);
    const auto image = again->readVideo(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::vector<uint8_t>(image->row(0), image->row(0) + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
}

// A PNG or JPEG larger than the renderer takes does not open, and the log names its size.
TEST(PlatformImageReader, APictureLargerThanTheRendererTakesDoesNotOpen) {
    TestSupport::TempFolder folder;
    Media::ImageService images;
    Plugin::PlatformImageReader reader;
    struct Case {
        const char* name;
        std::string bytes;
        const char* size;
    };
    const Case cases[] = {
        {"huge.png", TestSupport::pngHeaderOnly(100000, 100000), "100000x100000"},
        {"huge.jpg", TestSupport::jpegHeaderOnly(65500, 65500), "65500x65500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeFile(c.name, c.bytes);
        TestSupport::LogCapture log;
        EXPECT_FALSE(reader.open(folder.wide(c.name), 0));
        const std::vector<std::string> info = log.of(System::Log::Type::Info);
        const std::string said = std::string(c.size) + ", larger than 16384 a side";
        EXPECT_TRUE(info.size() == 1 && info[0].find(said) != std::string::npos)
            << testing::PrintToString(info);
    }
}

} // namespace
