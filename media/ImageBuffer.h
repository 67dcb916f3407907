#pragma once

#include "core/Buffer.h"
#include "media/ComResource.h"
#include "media/Direct2DService.h"

#include <cstdint>
#include <memory>

namespace Media {

class RenderTarget;

// The device-independent bitmap header in which pictures travel to plug-ins and files.
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// The CPU-side picture: rows of one DXGI-numbered format, top row first, 32-byte aligned.
// Used by one thread at a time; shared through shared pointers.
class ImageBuffer {
public:
    static std::shared_ptr<ImageBuffer> make(uint32_t format, uint32_t width, uint32_t height);
    // The same from a pool of large buffers freed before, which a buffer goes back to when its last
    // owner lets it go: the fresh pages of a new frame-sized buffer each frame cost a fault each. Any
    // thread; the contents are left as they were.
    static std::shared_ptr<ImageBuffer> reused(uint32_t format, uint32_t width, uint32_t height,
                                               uint32_t pitch);
    static uint32_t getDefaultPitchSize(uint32_t format, uint32_t width);
    static void getBitmapInfoHeader(BitmapInfoHeader& header, uint32_t format, uint32_t width,
                                    uint32_t height);

    // Pitch 0 takes the format's default pitch. Contents are not kept in any defined way.
    void resize(uint32_t width, uint32_t height, uint32_t pitch);
    void convertFrom(const BitmapInfoHeader& header, const uint8_t* pixels);
    void convertToDIB(const BitmapInfoHeader& header, uint8_t* destination) const;
    // Packs rows of four-byte pixels (luma, Cb, Cr, unused) into this YUY2 buffer.
    void packYUY2(const uint8_t* source, uint32_t width, uint32_t height, uint32_t sourcePitch);
    // Fills this Dxgi::DIB_B8G8R8 buffer, at its size, from rows of half-precision RGBA: each colour as
    // an 8-bit render target stores it, alpha dropped, bottom row first, zeros padding the rows.
    void packDib24(const uint8_t* source, uint32_t sourcePitch);
    // A bitmap for window drawing made from these rows read as RGBA8 (whatever the format field
    // says); the holder has no creator, so it is never made again from the buffer.
    ComResource<Bitmap> createRenderTargetBitmap(RenderTarget& target, AlphaMode alphaMode) const;

    uint8_t* row(uint32_t y) { return data.data() + size_t(y) * pitch; }
    const uint8_t* row(uint32_t y) const { return data.data() + size_t(y) * pitch; }
    // Bytes of pixel data: pitch x height.
    uint32_t dataSize() const { return pitch * height; }

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    uint32_t format = 0;
    System::AlignedBuffer data;
};

// Bytes of one DIB row of `bitCount` bits per pixel, padded to whole 4-byte words.
inline uint32_t dibStride(uint32_t bitCount, uint32_t width) {
    return (bitCount / 8 * width + 3) & ~3u;
}

} // namespace Media
