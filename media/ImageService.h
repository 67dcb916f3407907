#pragma once

#include "core/Provider.h"
#include "media/Direct2DService.h"
#include "media/ImageBuffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Media {

// Pixel layouts of the rows handed to ImageService::saveToFile.
enum class ImagePixelFormat {
    Bgr32,   // blue, green, red and a byte that carries nothing
    Pbgra32, // blue, green, red, alpha, premultiplied
};

enum class ImageContainer { Png, Jpeg };

// One encoder option; "ImageQuality" (0 to 1) is the one the JPEG encoder knows.
struct ImageEncoderOption {
    std::u16string_view name;
    float value = 0;
};

// Reads and writes image files. One instance, made at start-up before the Direct2D service and
// gone after the message loop. Holds no state: every call works on decoders and encoders of its
// own, so any thread may call it.
class ImageService {
public:
    ImageService();
    ImageService(const ImageService&) = delete;
    ImageService& operator=(const ImageService&) = delete;

    static ImageService& Get();

    // Whether frame 0 converts to R8G8B8A8, with format 28 and the frame's own size. A file that is not
    // a picture raises an error rather than giving false.
    bool canLoadFile(const std::u16string& path, uint32_t& format, uint32_t& width, uint32_t& height);
    // Frame 0 as straight (not premultiplied) R8G8B8A8; a picture of more pixels than the memory bound
    // (Platform::Image::maxPixels) scaled down to fit it, with a WARN.
    std::shared_ptr<ImageBuffer> loadFromFile(const std::u16string& path);
    // The program's icon of `id` as a bitmap for the windows (premultiplied).
    std::shared_ptr<Bitmap> loadFromResource(int id);
    // Writes one frame at 72 DPI; a failure leaves the path as it was.
    void saveToFile(const std::u16string& path, const void* pixels, uint32_t width, uint32_t height,
                    uint32_t pitch, ImagePixelFormat source, ImageContainer container,
                    std::optional<ImageEncoderOption> option);
    // A buffer of format 87 or 88 (the fourth byte ignored) at quality 0 to 100.
    void saveToJpegFile(const ImageBuffer& image, const std::u16string& path, int quality);

private:
    System::Provider<ImageService> provider_{*this};
};

} // namespace Media
