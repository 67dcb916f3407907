#include "media/ImageService.h"

#include "media/Dxgi.h"
#include "platform/image/ImageFile.h"
#include "support/ImageBytes.h"
#include "support/LogCapture.h"
#include "support/ProgressWatch.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

using namespace Media;
using TestSupport::pngChunk;
using TestSupport::pngRow;

namespace {

// The first line and the place of an error text.
struct ErrorSite {
    std::string function;
    std::string place;
};

ErrorSite siteOf(const std::string& text) {
    const auto lineEnd = text.find('\n');
    const auto placeStart = text.rfind("[Place]\n");
    if (lineEnd == std::string::npos || placeStart == std::string::npos)
        return {text, ""};
    return {text.substr(0, lineEnd), text.substr(placeStart + 8)};
}

uint32_t readBigEndian(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// Pixels per metre of a PNG's pHYs chunk (x, y), or zeros.
std::array<uint32_t, 2> pngDensity(const std::string& png) {
    const auto at = png.find("pHYs");
    if (at == std::string::npos || png[at + 12] != 1)
        return {0, 0};
    return {readBigEndian(png, at + 4), readBigEndian(png, at + 8)};
}

// Dots per inch of a JPEG's JFIF header (x, y), or zeros.
std::array<uint32_t, 2> jpegDensity(const std::string& jpeg) {
    const auto at = jpeg.find(std::string("JFIF\0", 5));
    if (at == std::string::npos || jpeg[at + 7] != 1)
        return {0, 0};
    return {uint32_t(uint8_t(jpeg[at + 8])) << 8 | uint8_t(jpeg[at + 9]),
            uint32_t(uint8_t(jpeg[at + 10])) << 8 | uint8_t(jpeg[at + 11])};
}

// The first entry of a JPEG's first quantisation table: the DC step, which the quality scales.
int jpegDcStep(const std::string& jpeg) {
    const auto at = jpeg.find("\xFF\xDB");
    return at == std::string::npos ? -1 : uint8_t(jpeg[at + 5]);
}

struct Bgra {
    uint8_t b, g, r, a;
};

using Pixel = std::array<uint8_t, 4>; // R, G, B, A

// A BGRA source of 2 × 2 pixels with a padded pitch.
struct Source {
    static constexpr uint32_t pitch = 12;
    explicit Source(const std::array<Bgra, 4>& pixels) {
        for (int i = 0; i < 4; ++i)
            std::memcpy(bytes.data() + (i / 2) * pitch + (i % 2) * 4, &pixels[i], 4);
    }
    std::array<uint8_t, pitch * 2> bytes{};
};

std::vector<std::array<uint8_t, 4>> rgbaPixels(const ImageBuffer& image) {
    std::vector<std::array<uint8_t, 4>> pixels;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.row(y) + x * 4;
            pixels.push_back({p[0], p[1], p[2], p[3]});
        }
    }
    return pixels;
}

class ImageServiceTest : public testing::Test {
protected:
    std::string save(const std::string& name, const Source& source, ImagePixelFormat format,
                     ImageContainer container, std::optional<ImageEncoderOption> option = std::nullopt) {
        service.saveToFile(folder.wide(name), source.bytes.data(), 2, 2, Source::pitch, format, container,
                           option);
        return folder.readFile(name);
    }

    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ImageService service;
    TestSupport::TempFolder folder;
};

} // namespace

TEST_F(ImageServiceTest, PngRoundTripsGiveStraightAlphaAt72Dpi) {
    struct Case {
        const char* name;
        ImagePixelFormat format;
        std::array<Bgra, 4> written;
        std::vector<std::array<uint8_t, 4>> read;
    };
    // Premultiplied values chosen so that un-premultiplying is exact; the fourth byte of a BGR source
    // carries nothing.
    const Case cases[] = {
        {"premultiplied.png",
         ImagePixelFormat::Pbgra32,
         {{{0, 0, 128, 128}, {0, 255, 0, 255}, {0, 0, 0, 0}, {10, 40, 20, 51}}},
         {{255, 0, 0, 128}, {0, 255, 0, 255}, {0, 0, 0, 0}, {100, 200, 50, 51}}},
        {"opaque.png",
         ImagePixelFormat::Bgr32,
         {{{1, 2, 3, 0}, {4, 5, 6, 7}, {255, 255, 255, 128}, {0, 0, 0, 9}}},
         {{3, 2, 1, 255}, {6, 5, 4, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = save(c.name, Source(c.written), c.format, ImageContainer::Png);
        EXPECT_EQ(pngDensity(png), (std::array<uint32_t, 2>{2835, 2835}));
        uint32_t format = 0, width = 0, height = 0;
        EXPECT_TRUE(service.canLoadFile(folder.wide(c.name), format, width, height));
        EXPECT_EQ(format, Dxgi::R8G8B8A8_UNORM);
        EXPECT_EQ(width, 2u);
        EXPECT_EQ(height, 2u);
        const auto image = service.loadFromFile(folder.wide(c.name));
        EXPECT_EQ(image->format, Dxgi::R8G8B8A8_UNORM);
        EXPECT_EQ(rgbaPixels(*image), c.read);
    }
}

TEST_F(ImageServiceTest, EveryPixelKindReadsAsStraightRgba) {
    struct Case {
        const char* name;
        std::string png;
        std::vector<std::array<uint8_t, 4>> read;
    };
    const Case cases[] = {
        {"grey.png", pngRow(2, 0, std::string("\x00\xC8", 2)), {{0, 0, 0, 255}, {200, 200, 200, 255}}},
        {"grey-alpha.png",
         pngRow(2, 4, std::string("\x64\x80\xFF\x00", 4)),
         {{100, 100, 100, 128}, {255, 255, 255, 0}}},
        {"rgba.png", pngRow(1, 6, std::string("\x0A\x14\x1E\x28", 4)), {{10, 20, 30, 40}}},
        {"palette.png",
         pngRow(2, 3, std::string("\x01\x00", 2),
                pngChunk("PLTE", std::string("\x01\x02\x03\xFA\xFB\xFC", 6)) +
                    pngChunk("tRNS", std::string("\x40", 1))),
         {{250, 251, 252, 255}, {1, 2, 3, 64}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeFile(c.name, c.png);
        EXPECT_EQ(rgbaPixels(*service.loadFromFile(folder.wide(c.name))), c.read);
    }
}

TEST_F(ImageServiceTest, JpegQualityIsTheOptionTimes100At72Dpi) {
    const Source grey({{{128, 128, 128, 0}, {128, 128, 128, 0}, {128, 128, 128, 0}, {128, 128, 128, 0}}});
    struct Case {
        int quality;
        int dcStep; // 16 scaled by the encoder's quality rule
    };
    for (const Case c : {Case{85, 5}, Case{50, 16}, Case{10, 80}, Case{100, 1}}) {
        SCOPED_TRACE(c.quality);
        auto image = ImageBuffer::make(Dxgi::B8G8R8X8_UNORM, 2, 2);
        for (uint32_t y = 0; y < 2; ++y)
            std::memcpy(image->row(y), grey.bytes.data() + y * Source::pitch, 8);
        service.saveToJpegFile(*image, folder.wide("grey.jpg"), c.quality);
        const std::string jpeg = folder.readFile("grey.jpg");
        EXPECT_EQ(jpegDcStep(jpeg), c.dcStep);
        EXPECT_EQ(jpegDensity(jpeg), (std::array<uint32_t, 2>{72, 72}));
        for (const auto& pixel : rgbaPixels(*service.loadFromFile(folder.wide("grey.jpg")))) {
            EXPECT_NEAR(pixel[0], 128, 2);
            EXPECT_EQ(pixel[3], 255);
        }
    }
}

TEST_F(ImageServiceTest, AFailedWriteLeavesThePathAsItWas) {
    const Source pixels({{{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}}});
    const std::string old = save("old.png", pixels, ImagePixelFormat::Pbgra32, ImageContainer::Png);
    folder.makeFolder("folder.png");
    struct Case {
        const char* name;
        uint32_t width;
        const char* function;
    };
    const Case cases[] = {
        {"missing/new.png", 2, "stream->InitializeFromFilename() failed."},
        {"old.png", 0, "frame->WriteSource() failed."},
        {"folder.png", 2, "stream->InitializeFromFilename() failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto site = siteOf(TestSupport::thrownText([&] {
            service.saveToFile(folder.wide(c.name), pixels.bytes.data(), c.width, 2, Source::pitch,
                               ImagePixelFormat::Pbgra32, ImageContainer::Png, std::nullopt);
        }));
        EXPECT_EQ(site.function, c.function);
        EXPECT_EQ(site.place, "Media::ImageService::saveToFile()");
        EXPECT_EQ(folder.readFile("old.png"), old);
        EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"folder.png", "old.png"}));
        EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "folder.png"));
    }
}

TEST_F(ImageServiceTest, BrokenFilesGiveTheDecoderErrorsWithoutHanging) {
    const Source pixels({{{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}}});
    save("small.png", pixels, ImagePixelFormat::Pbgra32, ImageContainer::Png);
    // Noise does not compress, so half of the file ends inside the picture data.
    std::vector<uint8_t> noise(64 * 64 * 4);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t((i * 2654435761u) >> 13);
    service.saveToFile(folder.wide("noise.png"), noise.data(), 64, 64, 256, ImagePixelFormat::Bgr32,
                       ImageContainer::Png, std::nullopt);
    const std::string whole = folder.readFile("noise.png");
    folder.writeFile("truncated.png", whole.substr(0, whole.size() / 2));
    folder.writeFile("text.png", "this is not a picture\n");
    std::filesystem::copy_file(folder.path() / "small.png", folder.path() / "misnamed.jpg");

    struct Case {
        const char* name;
        const char* function; // empty: the file loads
    };
    const Case cases[] = {
        {"truncated.png", "converter->CopyPixels() failed."},
        {"text.png", "factory->CreateDecoderFromFilename() failed."},
        {"absent.png", "factory->CreateDecoderFromFilename() failed."},
        {"misnamed.jpg", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = TestSupport::thrownText([&] { service.loadFromFile(folder.wide(c.name)); });
        if (*c.function == 0) {
            EXPECT_EQ(text, "(nothing thrown)");
            continue;
        }
        const auto site = siteOf(text);
        EXPECT_EQ(site.function, c.function);
        EXPECT_EQ(site.place, "Media::ImageService::loadFromFile()");
    }

    // Asking is no gentler than loading: a file that is not a picture raises the error.
    uint32_t format = 0, width = 0, height = 0;
    const auto site = siteOf(TestSupport::thrownText(
        [&] { service.canLoadFile(folder.wide("text.png"), format, width, height); }));
    EXPECT_EQ(site.function, "factory->CreateDecoderFromFilename() failed.");
    EXPECT_EQ(site.place, "Media::ImageService::canLoadFile()");
}

// A JPEG of 101 scans whose second scan's marker is moved to `to` by comments put before it: the scans are
// counted a chunk of the file at a time, and a marker that a chunk's end cuts still counts, and a comment
// that it cuts is still passed over.
std::string scansMovedTo(size_t to) {
    const std::string jpeg = TestSupport::progressiveGreyJpeg(16, 16, 100);
    const size_t at = jpeg.find("\xFF\xDA", jpeg.find("\xFF\xDA") + 2);
    std::string padding;
    for (size_t left = to - at; left > 0;) {
        size_t segment = std::min<size_t>(left, 60000);
        if (left - segment > 0 && left - segment < 4)
            segment -= 4;
        // Text that a walk losing its place would take for scan markers.
        std::string text;
        while (text.size() < segment - 4)
            text += "\xFF\xDA";
        padding += TestSupport::jpegSegment(0xFE, text.substr(0, segment - 4));
        left -= segment;
    }
    return jpeg.substr(0, at) + padding + jpeg.substr(at);
}

// Files that would cost the decoder far more than their size are refused when they are opened, before it
// reads them, and the log says why: a chunk it would take whole into memory that runs past the file end
// (one after the picture data too), a JPEG of more scans than the bound (their markers anywhere in the
// file), a picture larger than the renderer takes. At the bounds the files open and load.
TEST_F(ImageServiceTest, FilesThatWouldCostFarMoreThanTheirSizeAreRefusedAtOpen) {
    using TestSupport::pngWithLongChunk;
    const std::string opaque = pngRow(1, 6, std::string("\x0A\x14\x1E\xFF", 4));
    const std::string afterData =
        opaque.substr(0, opaque.size() - 12) + TestSupport::bigEndian(1 << 24) + "tEXt" + "Comment";
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason; // null: the file opens and loads
    };
    const Case cases[] = {
        {"text.png", pngWithLongChunk("tEXt", 0x7FFFFFF0),
         "the PNG chunk tEXt of 2147483632 bytes runs past the file end at 44 bytes"},
        {"compressed-text.png", pngWithLongChunk("zTXt", 1 << 24), "the PNG chunk zTXt of 16777216 bytes"},
        {"international-text.png", pngWithLongChunk("iTXt", 1 << 24), "the PNG chunk iTXt of 16777216 bytes"},
        {"palette-list.png", pngWithLongChunk("sPLT", 1 << 24), "the PNG chunk sPLT of 16777216 bytes"},
        {"after-data.png", afterData, "the PNG chunk tEXt of 16777216 bytes"},
        {"scans.jpg", TestSupport::progressiveGreyJpeg(16, 16, 100),
         "the JPEG file has 101 scans, more than 100"},
        {"bound-scans.jpg", TestSupport::progressiveGreyJpeg(16, 16, 99), nullptr},
        {"scans-marker-cut.jpg", scansMovedTo(Platform::Image::jpegScanChunk - 1),
         "the JPEG file has 101 scans, more than 100"},
        {"scans-head-cut.jpg", scansMovedTo(Platform::Image::jpegScanChunk - 5),
         "the JPEG file has 101 scans, more than 100"},
        {"scans-comment-cut.jpg", scansMovedTo(Platform::Image::jpegScanChunk + 1000),
         "the JPEG file has 101 scans, more than 100"},
        {"huge.png", TestSupport::pngHeaderOnly(100000, 100000),
         "the picture is 100000x100000, larger than 16384 a side"},
        {"huge.jpg", TestSupport::jpegHeaderOnly(65500, 65500),
         "the picture is 65500x65500, larger than 16384 a side"},
        {"wide.png", TestSupport::pngHeaderOnly(16385, 1),
         "the picture is 16385x1, larger than 16384 a side"},
        {"tall.jpg", TestSupport::jpegHeaderOnly(1, 16385),
         "the picture is 1x16385, larger than 16384 a side"},
        {"widest.png", pngRow(16384, 2, std::string(16384 * 3, '\x40')), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeFile(c.name, c.bytes);
        TestSupport::LogCapture log;
        uint32_t format = 0, width = 0, height = 0;
        const std::string text = TestSupport::thrownText(
            [&] { EXPECT_TRUE(service.canLoadFile(folder.wide(c.name), format, width, height)); });
        if (!c.reason) {
            EXPECT_EQ(text, "(nothing thrown)");
            EXPECT_TRUE(service.loadFromFile(folder.wide(c.name)));
            continue;
        }
        EXPECT_EQ(siteOf(text).function, "factory->CreateDecoderFromFilename() failed.");
        const std::vector<std::string> info = log.of(System::Log::Type::Info);
        EXPECT_TRUE(info.size() == 1 && info[0].find(c.reason) != std::string::npos)
            << testing::PrintToString(info);
    }
    // Pictures of as many pixels as the bound open; their headers alone are enough to tell.
    const std::pair<std::string, std::string> atTheBound[] = {
        {"bound.png", TestSupport::pngHeaderOnly(16384, 4096)},
        {"bound.jpg", TestSupport::jpegHeaderOnly(8192, 8192)},
    };
    for (const auto& [name, bytes] : atTheBound) {
        SCOPED_TRACE(name);
        folder.writeFile(name, bytes);
        uint32_t format = 0, width = 0, height = 0;
        EXPECT_TRUE(service.canLoadFile(folder.wide(name), format, width, height));
        EXPECT_EQ(uint64_t(width) * height, 67108864u);
    }
}

// A PNG of `width` × `height` 8-bit RGBA pixels, every row the same, compressed.
std::string pngOfRows(uint32_t width, uint32_t height, const std::string& row) {
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 1), Z_OK);
    const std::string filtered = std::string(1, '\0') + row;
    std::string compressed;
    std::vector<unsigned char> out(1 << 16);
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : reinterpret_cast<Bytef*>(const_cast<char*>(filtered.data()));
        stream.avail_in = last ? 0 : uInt(filtered.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (last && stream.avail_in != 0));
    }
    deflateEnd(&stream);
    return TestSupport::pngSignature + TestSupport::pngHeader(width, height) + pngChunk("IDAT", compressed) +
           pngChunk("IEND", "");
}

// A picture of more pixels than the memory bound opens at its own size and is read scaled down to the
// largest size below the bound, both sides alike, with a WARN that names it and both sizes: a panorama
// PNG read row by row, left half opaque red and right half clear, and a photograph-sized JPEG of grey.
TEST_F(ImageServiceTest, PicturesAboveTheMemoryBoundAreReadScaledDownToFitIt) {
    std::string row;
    for (uint32_t x = 0; x < 16384; ++x)
        row += x < 8192 ? std::string("\xFF\x00\x00\xFF", 4) : std::string("\x00\xFF\x00\x00", 4);
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t width, height;                          // the picture's own
        uint32_t readWidth, readHeight;                  // as read
        std::vector<std::pair<uint32_t, Pixel>> middles; // pixels of the middle row by column
    };
    const Pixel red{255, 0, 0, 255}, clear{0, 0, 0, 0}, grey{128, 128, 128, 255};
    const Case cases[] = {
        {"panorama.png",
         pngOfRows(16384, 4097, row),
         16384,
         4097,
         16382,
         4096,
         {{0, red}, {8190, red}, {8191, clear}, {16381, clear}}},
        {"photo.jpg",
         TestSupport::progressiveGreyJpeg(8193, 8192, 0),
         8193,
         8192,
         8192,
         8191,
         {{0, grey}, {4096, grey}, {8191, grey}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeFile(c.name, c.bytes);
        uint32_t format = 0, width = 0, height = 0;
        EXPECT_TRUE(service.canLoadFile(folder.wide(c.name), format, width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        TestSupport::LogCapture log;
        const std::shared_ptr<ImageBuffer> image = service.loadFromFile(folder.wide(c.name));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.readWidth);
        EXPECT_EQ(image->height, c.readHeight);
        const std::string sizes = " (" + std::to_string(c.width) + "x" + std::to_string(c.height) + " -> " +
                                  std::to_string(c.readWidth) + "x" + std::to_string(c.readHeight) + ")";
        EXPECT_EQ(
            log.of(System::Log::Type::Warn),
            std::vector<std::string>{"Media::ImageService::loadFromFile: picture larger than memory allows, "
                                     "read scaled down : " +
                                     folder.path().string() + "/" + c.name + sizes});
        const uint8_t* middle = image->row(c.readHeight / 2);
        for (const auto& [x, expected] : c.middles) {
            const uint8_t* p = middle + x * 4;
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(p[channel], expected[channel], 2) << "column " << x << " channel " << channel;
        }
    }
}

// A large picture takes long to decode, but each band of its rows is a mark of progress: a wait for the
// frame that reads it never takes it for held. A panorama PNG and a progressive JPEG (its scans all
// gathered before its first row) above the memory bound, read by rows, and a PNG at the bound, which Qt's
// reader decodes as it reads the file.
TEST_F(ImageServiceTest, DecodingALargePictureMarksProgressByBandsOfRows) {
    const std::pair<const char*, std::string> cases[] = {
        {"panorama.png", pngOfRows(16384, 4097, std::string(16384 * 4, '\x80'))},
        {"photo.jpg", TestSupport::progressiveGreyJpeg(8193, 8192, 0)},
        {"bound.png", pngOfRows(8192, 8192, std::string(8192 * 4, '\x80'))},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        folder.writeFile(name, bytes);
        std::shared_ptr<ImageBuffer> image;
        EXPECT_FALSE(
            TestSupport::goesLongWithoutMarks([&] { image = service.loadFromFile(folder.wide(name)); }));
        ASSERT_TRUE(image);
        EXPECT_LE(uint64_t(image->width) * image->height, uint64_t(8192) * 8192);
    }
}

// A JPEG of four inks as the common four-colour files store them (inverted, the inks coded as YCCK under
// the Adobe marker), written by libjpeg: its left and right halves above and below the middle row each of
// one of `quarters`, the stored C, M, Y, K.
std::string inkJpeg(uint32_t width, uint32_t height, const std::array<Pixel, 4>& quarters) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCCK);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        const size_t half = y < height / 2 ? 0 : 2;
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(row.data() + size_t(x) * 4, quarters[half + (x < width / 2 ? 0 : 1)].data(), 4);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// A four-colour JPEG above the memory bound is decoded by rows too, marking progress, and its colours are
// those Qt's reader gives the same inks in a small file: each colour its ink times the black.
TEST_F(ImageServiceTest, AFourColourJpegAboveTheBoundIsDecodedByRowsInQtsColours) {
    const std::array<Pixel, 4> quarters{
        {{200, 60, 30, 255}, {255, 255, 255, 128}, {20, 220, 140, 200}, {90, 90, 90, 40}}};
    folder.writeFile("small.jpg", inkJpeg(64, 64, quarters));
    const std::shared_ptr<ImageBuffer> small = service.loadFromFile(folder.wide("small.jpg"));
    ASSERT_TRUE(small);
    folder.writeFile("large.jpg", inkJpeg(16384, 4097, quarters));
    std::shared_ptr<ImageBuffer> large;
    EXPECT_FALSE(
        TestSupport::goesLongWithoutMarks([&] { large = service.loadFromFile(folder.wide("large.jpg")); }));
    ASSERT_TRUE(large);
    ASSERT_EQ(large->width, 16382u);
    ASSERT_EQ(large->height, 4096u);
    // The middle of each quarter.
    for (int quarter = 0; quarter < 4; ++quarter) {
        SCOPED_TRACE(quarter);
        const uint8_t* expected = small->row(16 + 32 * (quarter / 2)) + (16 + 32 * (quarter % 2)) * 4;
        const uint8_t* got = large->row(1024 + 2048 * (quarter / 2)) + (4096 + 8192 * (quarter % 2)) * 4;
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(got[channel], expected[channel], 2) << "channel " << channel;
    }
}

TEST_F(ImageServiceTest, AMissingIconFailsAtItsLookup) {
    const auto site = siteOf(TestSupport::thrownText([&] { service.loadFromResource(1); }));
    EXPECT_EQ(site.function, "FindResource() failed.");
    EXPECT_EQ(site.place, "Media::ImageService::loadFromResource()");
}
