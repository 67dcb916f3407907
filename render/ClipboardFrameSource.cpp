/*
 * Renders one frame for the clipboard and hands it to a callback as a picture. The request goes to
 * the video worker as an export; once the frame is drawn, its buffer is read back in the asked
 * format and wrapped in a FramePicture, which reports size and format and writes the DIB. The
 * picture shares ownership of the read-back image, so it does not depend on the render buffer
 * staying alive.
 */
#include "render/ClipboardFrameSource.h"

#include "core/Clipboard.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "render/RenderVideoWorker.h"

#include <cassert>
#include <memory>
#include <utility>

namespace Render {

namespace {

// A frame read back as 32-bit BGRA or BGRX rows, as the clipboard reads it.
class FramePicture final : public System::ClipboardImage {
public:
    explicit FramePicture(std::shared_ptr<Media::ImageBuffer> image) : image_(std::move(image)) {}

    std::uint32_t width() const override { return image_->width; }
    std::uint32_t height() const override { return image_->height; }
    std::uint32_t format() const override { return image_->format; }
    void convertToDIB(const System::BitmapInfoHeader& header, std::byte* destination) const override {
        // The two header types are separate, and the fields are passed by position, so their order
        // here must follow Media::BitmapInfoHeader.
        const Media::BitmapInfoHeader dib{header.size,      header.width,         header.height,
                                          header.planes,    header.bitCount,      header.compression,
                                          header.sizeImage, header.xPelsPerMeter, header.yPelsPerMeter,
                                          header.clrUsed,   header.clrImportant};
        image_->convertToDIB(dib, reinterpret_cast<uint8_t*>(destination));
    }

private:
    std::shared_ptr<Media::ImageBuffer> image_;
};

} // namespace

void ClipboardFrameSource::requestClipboardFrame(int32_t frame, uint32_t format, Done done) {
    assert(format == kWithAlpha || format == kWithoutAlpha);
    worker_.requestRenderingFrame(
        RenderTaskType::Export, frame,
        [format, done = std::move(done)](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&,
                                         bool failed) {
            // A failed render still answers, with null, so that the requester is not left waiting
            // for its callback.
            if (failed) {
                done(nullptr);
                return;
            }
            // The clipboard's 32-bit pictures carry straight alpha.
            done(std::make_shared<FramePicture>(buffer.readImage(format, format == kWithAlpha)));
        });
}

} // namespace Render
