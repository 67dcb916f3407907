/*
 * Moves pictures between image files or built-in resources and pixel memory, leaving the decoding
 * and encoding to Platform::Image. A load opens a reader, sizes its destination from what the
 * reader reports, and has the rows written straight into that memory. A save describes the
 * caller's rows in a request and hands it over in one call. Platform failures caught here are
 * rethrown as System::Error, carrying the errno value and the name of the step that failed.
 */
#include "media/ImageService.h"

#include "core/BusyNote.h"
#include "core/Error.h"
#include "core/Log.h"
#include "media/Dxgi.h"
#include "platform/image/ImageFile.h"

#include <cassert>
#include <cerrno>
#include <cmath>

namespace Media {

namespace {

constexpr std::u16string_view qualityOption = u"ImageQuality";

const char* writeFunction(Platform::Image::WriteStep step) {
    switch (step) {
    case Platform::Image::WriteStep::Open:
        return "stream->InitializeFromFilename";
    case Platform::Image::WriteStep::Encode:
        return "frame->WriteSource";
    case Platform::Image::WriteStep::Commit:
        break;
    }
    return "encoder->Commit";
}

// `place` is the calling method's name, so the log line and the error point at the load or the
// check that asked.
Platform::Image::Reader openReader(const std::u16string& path, const char* place) {
    try {
        return Platform::Image::Reader(path);
    } catch (const Platform::Image::Failure& failure) {
        // The error's text is the system's for the code; the decoder's own words say what was wrong.
        System::Log::info(place, "can not decode the image. %s", failure.what());
        throw System::Error::fromErrno("factory->CreateDecoderFromFilename", place, failure.error);
    }
}

} // namespace

ImageService::ImageService() = default;

ImageService& ImageService::Get() {
    return System::service<ImageService>();
}

// When opening fails the exception leaves before an output is assigned, so the caller's three
// variables keep their values.
bool ImageService::canLoadFile(const std::u16string& path, uint32_t& format, uint32_t& width,
                               uint32_t& height) {
    // Every picture the decoders read converts to R8G8B8A8.
    const Platform::Image::Reader reader = openReader(path, "Media::ImageService::canLoadFile");
    format = Dxgi::R8G8B8A8_UNORM;
    // The size before any scaling: loadFromFile may return a smaller picture for the same path.
    width = reader.width();
    height = reader.height();
    return true;
}

std::shared_ptr<ImageBuffer> ImageService::loadFromFile(const std::u16string& path) {
    constexpr const char* place = "Media::ImageService::loadFromFile";
    Platform::Image::Reader reader = openReader(path, place);
    const Platform::Image::Size size = reader.scaledSize();
    if (size.width != reader.width() || size.height != reader.height())
        System::Log::warn(place, u"picture larger than memory allows, read scaled down : %s (%dx%d -> %dx%d)",
                          path.c_str(), int(reader.width()), int(reader.height()), int(size.width),
                          int(size.height));
    // Made at the scaled size, which is also what the reader fills; the buffer's own pitch tells
    // it where each row starts.
    auto image = ImageBuffer::make(Dxgi::R8G8B8A8_UNORM, size.width, size.height);
    try {
        // A decode of many rows is work that moves on, however long it takes.
        reader.readRgba(image->data.data(), image->pitch, System::markProgress);
    } catch (const Platform::Image::Failure& failure) {
        // The partly filled buffer is released as the exception passes, so no caller sees half a
        // picture.
        throw System::Error::fromErrno("converter->CopyPixels", place, failure.error);
    }
    return image;
}

std::shared_ptr<Bitmap> ImageService::loadFromResource(int id) {
    constexpr const char* place = "Media::ImageService::loadFromResource";
    // A null reader means there is nothing for this id, reported as ENOENT.
    auto reader = Platform::Image::Reader::openResource(id);
    if (!reader)
        throw System::Error::fromErrno("FindResource", place, ENOENT);
    // The window format's 32-bit words 0xAARRGGBB are premultiplied B, G, R, A bytes.
    auto bitmap = std::make_shared<Bitmap>(
        Canvas::Surface(reader->width(), reader->height(), Canvas::PixelFormat::Argb32Premultiplied));
    try {
        reader->readPremultipliedBgra(bitmap->surface.bits(), bitmap->surface.pitch());
    } catch (const Platform::Image::Failure& failure) {
        throw System::Error::fromErrno("converter->Initialize", place, failure.error);
    }
    return bitmap;
}

void ImageService::saveToFile(const std::u16string& path, const void* pixels, uint32_t width, uint32_t height,
                              uint32_t pitch, ImagePixelFormat source, ImageContainer container,
                              std::optional<ImageEncoderOption> option) {
    Platform::Image::WriteRequest request;
    // The pixels are not copied here: the caller's rows, `pitch` bytes apart, must stay valid
    // until the write returns.
    request.rows = static_cast<const uint8_t*>(pixels);
    request.width = width;
    request.height = height;
    request.pitch = pitch;
    request.layout = source == ImagePixelFormat::Pbgra32 ? Platform::Image::SourceLayout::PremultipliedBgra
                                                         : Platform::Image::SourceLayout::Bgrx;
    request.container = container == ImageContainer::Jpeg ? Platform::Image::Container::Jpeg
                                                          : Platform::Image::Container::Png;
    // An option of another name is ignored and the request keeps its default quality. The fraction
    // becomes the nearest whole percentage: 0.756 gives 76, where cutting off would give 75.
    if (option && option->name == qualityOption)
        request.jpegQuality = int(std::lround(option->value * 100.0f));
    try {
        Platform::Image::write(path, request);
    } catch (const Platform::Image::WriteFailure& failure) {
        throw System::Error::fromErrno(writeFunction(failure.step), "Media::ImageService::saveToFile",
                                       failure.error);
    }
}

void ImageService::saveToJpegFile(const ImageBuffer& image, const std::u16string& path, int quality) {
    // The bytes go on unconverted, so an R8G8B8A8 buffer, as loadFromFile returns, would come out
    // with red and blue exchanged.
    assert((image.format == Dxgi::B8G8R8A8_UNORM || image.format == Dxgi::B8G8R8X8_UNORM) &&
           "the JPEG writer takes blue, green, red bytes");
    // Quality travels as a fraction and is scaled back by saveToFile: 90 becomes 0.9, then 90
    // again.
    saveToFile(path, image.data.data(), image.width, image.height, image.pitch, ImagePixelFormat::Bgr32,
               ImageContainer::Jpeg, ImageEncoderOption{qualityOption, float(quality) / 100.0f});
}

} // namespace Media
