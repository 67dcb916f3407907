// 2D work, each printed as a median of several runs: a 1920 × 1080 text of 2,000 characters, outlined
// and with a shadow, drawn into a texture with the upload, in Latin and in Japanese, as a ratio to a
// single-thread memcpy of the picture; and a 3840 × 2160 PNG with transparency read through the image
// service, as a ratio to Qt's own reader on the same file and to a single-thread memcpy of the decoded
// bytes.
#include "BenchClock.h"
#include "BenchShaders.h"
#include "YuvSections.h"
#include "core/IniFile.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderList.h"
#include "media/StateLists.h"
#include "media/TextDraw.h"

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t width = 3840, height = 2160;
using Bench::median;
using Bench::medianMilliseconds;
using Bench::runs;

// Smooth gradients with a little noise and a varying alpha, as a photo cut out on transparency.
std::vector<uint8_t> premultipliedPicture() {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    uint32_t noise = 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const uint32_t alpha = (x * 255 / width + y * 255 / height) / 2;
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(((x & 0xFF) ^ (noise >> 29)) * alpha / 255);
            p[1] = uint8_t(((y & 0xFF) ^ (noise >> 30)) * alpha / 255);
            p[2] = uint8_t((((x + y) >> 4) & 0xFF) * alpha / 255);
            p[3] = uint8_t(alpha);
        }
    }
    return pixels;
}

// Lines of one sentence over and over, `count` characters in all.
std::u16string repeatedText(std::u16string_view sentence, size_t count, size_t perLine) {
    std::u16string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && i % perLine == 0)
            text += u'\n';
        text += sentence[i % sentence.size()];
    }
    return text;
}

struct TextCase {
    const char* label;
    const char16_t* font;
    float size;
    size_t perLine;
    std::u16string_view sentence;
};

// The text object's look: white letters with a black border of a tenth of the size and a shadow.
Media::TextDrawOptions textOptions(const TextCase& c) {
    Media::TextDrawOptions o;
    o.fontName = c.font;
    o.size = c.size;
    o.borderRatio = 0.1f;
    o.shadowStrength = 0.6f;
    o.textColor = {1, 1, 1, 1};
    o.decorationColor = {0, 0, 0, 1};
    return o;
}

// Measures once, then each pass draws the whole text into a texture and waits for the device.
void benchText(const TextCase& c, Media::Direct3DService& service) {
    if (!Media::Direct2DService::Get().fontManager->find(c.font))
        std::printf("(font %s is not installed; the default family stands in)\n",
                    QString::fromStdU16String(c.font).toUtf8().constData());
    const std::u16string text = repeatedText(c.sentence, 2000, c.perLine);
    Media::TextDraw draw(text.c_str(), textOptions(c));
    draw.draw(nullptr);
    const uint32_t w = draw.pictureWidth(), h = draw.pictureHeight();
    Media::ResourceBuffer buffer(w, h);
    const double textTime = medianMilliseconds([&] {
        draw.drawToBuffer(buffer);
        Media::Direct3DService::DrawScope scope(service);
        service.context->finish();
    });
    const size_t bytes = size_t(w) * h * 8;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    const double memcpyTime = medianMilliseconds([&] {
        std::memcpy(to.data(), from.data(), bytes);
        asm volatile("" : : "r"(to.data()) : "memory");
    });
    char label[64];
    std::snprintf(label, sizeof label, "%s %ux%u", c.label, w, h);
    std::printf("%-44s %9.2f %12s %12.1f\n", label, textTime, "", textTime / memcpyTime);
}

} // namespace

int main() {
    System::IniFile settings, options;
    options.loadMemory(std::string("[Config]\nShadowBufferSize=2048\n") + benchYuvSections);
    Media::Direct2DService direct2d;
    Media::Direct3DService service(settings, options);
    const Bench::ShaderLists lists;

    Media::ImageService images;
    const auto path = std::filesystem::temp_directory_path() / "zelto-draw2d-bench.png";
    const std::u16string widePath = path.u16string();
    const auto pixels = premultipliedPicture();
    images.saveToFile(widePath, pixels.data(), width, height, width * 4, Media::ImagePixelFormat::Pbgra32,
                      Media::ImageContainer::Png, std::nullopt);

    const QString qtPath = QString::fromStdString(path.string());
    const double qtTime = medianMilliseconds([&] {
        QImageReader reader(qtPath);
        const QImage image = reader.read();
        asm volatile("" : : "r"(image.constBits()) : "memory");
    });
    const double serviceTime = medianMilliseconds([&] {
        const auto image = images.loadFromFile(widePath);
        asm volatile("" : : "r"(image->data.data()) : "memory");
    });
    std::vector<uint8_t> to(pixels.size());
    const double memcpyTime = medianMilliseconds([&] {
        std::memcpy(to.data(), pixels.data(), pixels.size());
        asm volatile("" : : "r"(to.data()) : "memory");
    });
    std::filesystem::remove(path);

    std::printf("%-44s %9s %12s %12s\n", "pass", "ms", "x Qt reader", "x memcpy");
    const TextCase texts[] = {
        {"Text Latin, border+shadow", u"DejaVu Sans", 41.0f, 88,
         u"The quick brown fox jumps over the lazy dog. "},
        {"Text Japanese, border+shadow", u"Noto Sans CJK JP", 26.5f, 72,
         u"今日は朝から雨が降っていたので、駅まで傘を差して歩いて行くことにした。"},
    };
    for (const TextCase& c : texts)
        benchText(c, service);
    std::printf("%-44s %9.2f %12.3f %12.1f\n", "PNG 3840x2160 RGBA through loadFromFile", serviceTime,
                serviceTime / qtTime, serviceTime / memcpyTime);
    std::printf("%-44s %9.2f %12.3f %12.1f\n", "PNG 3840x2160 RGBA through QImageReader::read", qtTime, 1.0,
                qtTime / memcpyTime);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());
    return 0;
}
