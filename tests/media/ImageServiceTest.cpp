#include "media/ImageService.h"

#include "media/Dxgi.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Media;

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

uint32_t crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian(uint32_t(data.size())) + type + data + bigEndian(crc32(type + data));
}

uint32_t adler32(std::string_view bytes) {
    uint32_t a = 1, b = 0;
    for (char c : bytes) {
        a = (a + uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// A PNG of one row whose data is stored without compression: a filter byte, then the samples.
std::string pngRow(uint32_t width, uint8_t colorType, const std::string& samples,
                   const std::string& extraChunks = "") {
    const std::string header = bigEndian(width) + bigEndian(1) + std::string{8, char(colorType), 0, 0, 0};
    const std::string raw = std::string(1, '\0') + samples;
    const std::string stored = std::string("\x78\x01\x01", 3) + char(raw.size() & 0xFF) +
                               char(raw.size() >> 8) + char(~raw.size() & 0xFF) +
                               char((~raw.size() >> 8) & 0xFF) + raw + bigEndian(adler32(raw));
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + extraChunks +
           pngChunk("IDAT", stored) + pngChunk("IEND", "");
}

// A PNG whose header claims width × height and whose data is a few bytes.
std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", "");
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
    folder.writeFile("huge.png", pngHeaderOnly(100000, 100000));
    std::filesystem::copy_file(folder.path() / "small.png", folder.path() / "misnamed.jpg");

    struct Case {
        const char* name;
        const char* function; // empty: the file loads
    };
    const Case cases[] = {
        {"truncated.png", "converter->CopyPixels() failed."},
        {"text.png", "factory->CreateDecoderFromFilename() failed."},
        {"absent.png", "factory->CreateDecoderFromFilename() failed."},
        {"huge.png", "converter->CopyPixels() failed."},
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
    EXPECT_TRUE(service.canLoadFile(folder.wide("huge.png"), format, width, height));
    EXPECT_EQ(width, 100000u);
}

TEST_F(ImageServiceTest, AMissingIconFailsAtItsLookup) {
    const auto site = siteOf(TestSupport::thrownText([&] { service.loadFromResource(1); }));
    EXPECT_EQ(site.function, "FindResource() failed.");
    EXPECT_EQ(site.place, "Media::ImageService::loadFromResource()");
}
