// 2D work, each printed as a median of several runs: a 3840 × 2160 PNG with transparency read through
// the image service, as a ratio to Qt's own reader on the same file and to a single-thread memcpy
// of the decoded bytes.
#include "BenchClock.h"
#include "media/ImageService.h"

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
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

} // namespace

int main() {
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
    std::printf("%-44s %9.2f %12.3f %12.1f\n", "PNG 3840x2160 RGBA through loadFromFile", serviceTime,
                serviceTime / qtTime, serviceTime / memcpyTime);
    std::printf("%-44s %9.2f %12.3f %12.1f\n", "PNG 3840x2160 RGBA through QImageReader::read", qtTime, 1.0,
                qtTime / memcpyTime);
    return 0;
}
