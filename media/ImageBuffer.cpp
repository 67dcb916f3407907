/*
 * Holds pictures in main memory and converts them to and from the DIB layouts used for exchange. A
 * buffer's format and width decide its default pitch, and pitch times height its allocation; large
 * buffers can come from a pool that takes them back when their last owner lets go. The conversions
 * choose a branch by the header's bit count together with the buffer's format, and limit
 * themselves to the area both sides have. Further packers turn GPU output into YUY2 or bottom-up
 * 24-bit rows, the latter with a vectorised path chosen at run time.
 */
#include "media/ImageBuffer.h"

#include "core/Error.h"
#include "core/Log.h"
#include "media/Dxgi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace Media {

namespace {

// The first character lands in the lowest byte, so YUY2 becomes 0x32595559. Going through uint8_t
// keeps a negative char from spreading its sign into the higher bytes.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

struct ExchangeForm {
    uint32_t format;
    uint32_t compression;
    uint16_t bitCount;
};

// The bit count is that of a DIB pixel, not of the buffer's: R16G16B16A16_SNORM takes 8 bytes in
// memory but 48 bits in a DIB, and B8G8R8X8_UNORM takes 4 bytes but 24 bits.
constexpr ExchangeForm exchangeForms[] = {
    {Dxgi::R16G16B16A16_FLOAT, fourCC('H', 'F', '6', '4'), 64},
    {Dxgi::R16G16B16A16_UNORM, fourCC('P', 'A', '6', '4'), 64},
    {Dxgi::R16G16B16A16_SNORM, fourCC('Y', 'C', '4', '8'), 48},
    {Dxgi::B8G8R8A8_UNORM, 0, 32},
    {Dxgi::B8G8R8X8_UNORM, 0, 24},
    {Dxgi::YUY2, fourCC('Y', 'U', 'Y', '2'), 16},
};

// Zero means there is no default pitch. DIB_B8G8R8 is among those formats, so its buffers need an
// explicit pitch.
uint32_t bytesPerPixel(uint32_t format) {
    switch (format) {
    case Dxgi::R16G16B16A16_FLOAT:
    case Dxgi::R16G16B16A16_UNORM:
    case Dxgi::R16G16B16A16_SNORM:
        return 8;
    case Dxgi::R8G8B8A8_UNORM:
    case Dxgi::B8G8R8A8_UNORM:
    case Dxgi::B8G8R8X8_UNORM:
        return 4;
    case Dxgi::YUY2:
        return 2;
    default:
        return 0;
    }
}

} // namespace

std::shared_ptr<ImageBuffer> ImageBuffer::make(uint32_t format, uint32_t width, uint32_t height) {
    auto image = std::make_shared<ImageBuffer>();
    // The format must be set before resize, which derives the pitch from it.
    image->format = format;
    image->resize(width, height, 0);
    return image;
}

uint32_t ImageBuffer::getDefaultPitchSize(uint32_t format, uint32_t width) {
    const uint32_t bytes = bytesPerPixel(format);
    if (bytes == 0)
        throw System::Error::withNoteFormat("Media::ImageBuffer::getDefaultPitchSize",
                                            "image format not supported.", u"dxgi format = %d", int(format));
    // Rows are rounded up to 32 bytes: 1919 pixels of 4 bytes are 7676 bytes and get a pitch of
    // 7680.
    return (bytes * width + 31) & ~31u;
}

namespace {

// Large buffers freed, the smallest that fits taken first. It keeps about the frames an export has in
// flight at full HD (lanes and read-ahead): with fewer, every swing in that count cost fresh pages.
class ImagePool : public std::enable_shared_from_this<ImagePool> {
public:
    // A full HD frame at 8 bytes a pixel takes 15360 * 1080 = 16588800 bytes, so eight of them
    // fit.
    static constexpr size_t kKeptBytes = size_t(128) << 20;
    // Smaller buffers are simply freed, which keeps the free list short and its linear search
    // cheap.
    static constexpr uint32_t kLarge = 1u << 20;

    // Hands out the tightest free buffer that is big enough, or an empty new one that the caller
    // must resize. The size and format of the earlier use are still set on a recycled buffer.
    std::shared_ptr<ImageBuffer> take(uint32_t bytes) {
        std::unique_ptr<ImageBuffer> image;
        {
            std::lock_guard lock(mutex_);
            auto best = free_.end();
            for (auto it = free_.begin(); it != free_.end(); ++it) {
                const uint32_t capacity = (*it)->data.capacity();
                if (capacity >= bytes && (best == free_.end() || capacity < (*best)->data.capacity()))
                    best = it;
            }
            if (best != free_.end()) {
                // The capacity has to be subtracted before the move, which leaves a null pointer
                // in the list.
                keptBytes_ -= (*best)->data.capacity();
                image = std::move(*best);
                free_.erase(best);
            }
        }
        if (!image)
            image = std::make_unique<ImageBuffer>();
        // The deleter holds a reference to the pool, so the pool outlives each buffer it has lent.
        // It runs on whichever thread drops the last reference, hence the lock in give.
        return {image.release(), [pool = shared_from_this()](ImageBuffer* freed) { pool->give(freed); }};
    }

private:
    void give(ImageBuffer* freed) {
        // Ownership is taken at once, so the early returns free the buffer. As it is declared
        // before the lock, it is destroyed after the unlock, and freeing a large block does not
        // hold up other threads.
        std::unique_ptr<ImageBuffer> image(freed);
        if (image->data.capacity() < kLarge)
            return;
        std::lock_guard lock(mutex_);
        if (keptBytes_ + image->data.capacity() > kKeptBytes)
            return;
        keptBytes_ += image->data.capacity();
        free_.push_back(std::move(image));
    }

    std::mutex mutex_; // guards free_ and keptBytes_
    std::vector<std::unique_ptr<ImageBuffer>> free_;
    size_t keptBytes_ = 0;
};

} // namespace

std::shared_ptr<ImageBuffer> ImageBuffer::reused(uint32_t format, uint32_t width, uint32_t height,
                                                 uint32_t pitch) {
    // Made once and never destroyed, as buffers may come back during the program's exit.
    static auto* pool = new std::shared_ptr<ImagePool>(std::make_shared<ImagePool>());
    const uint32_t rowPitch = pitch ? pitch : getDefaultPitchSize(format, width);
    // This is the same rounding as in resize, so the capacity searched for is the one resize asks
    // for next.
    auto image = (*pool)->take((rowPitch * height + 31) & ~31u);
    image->format = format;
    image->resize(width, height, rowPitch);
    return image;
}

void ImageBuffer::resize(uint32_t width, uint32_t height, uint32_t pitch) {
    this->width = width;
    this->height = height;
    // A pitch of 0 selects the default for the current format, and throws if that format has none.
    // Width and height have already changed by then.
    this->pitch = pitch ? pitch : getDefaultPitchSize(format, width);
    data.allocMemory((this->pitch * height + 31) & ~31u);
}

void ImageBuffer::getBitmapInfoHeader(BitmapInfoHeader& header, uint32_t format, uint32_t width,
                                      uint32_t height) {
    for (const auto& form : exchangeForms) {
        if (form.format != format)
            continue;
        header.biSize = sizeof(BitmapInfoHeader);
        header.biWidth = int32_t(width);
        header.biHeight = int32_t(height);
        header.biPlanes = 1;
        header.biBitCount = form.bitCount;
        header.biCompression = form.compression;
        // The size counts DIB rows with their own stride, which can differ from the buffer's pitch
        // times its height.
        header.biSizeImage = dibStride(form.bitCount, width) * height;
        return;
    }
    throw System::Error::withNoteFormat("Media::ImageBuffer::getBitmapInfoHeader",
                                        "image format not supported.", u"dxgi format = %d", int(format));
}

namespace {

// What a DIB and a buffer both hold: a header that describes another size than the buffer's
// (a plug-in's mistake) converts only the common part instead of reading or writing past either.
struct Common {
    uint32_t rows, columns, rowBytes; // rowBytes: of a straight row copy
    uint32_t dibRows;                 // a bottom-up picture's top row is DIB row dibRows - 1
};

// A negative width or height counts as 0, so a header for a top-down DIB shares no rows with the
// buffer. For a 1280 by 720 header and a 1920 by 1080 buffer the common part is 720 rows of 1280
// pixels, and a flipped picture's top row is DIB row 719.
Common commonPart(const BitmapInfoHeader& header, uint32_t stride, const ImageBuffer& image) {
    return {std::min(image.height, uint32_t(std::max(header.biHeight, 0))),
            std::min(image.width, uint32_t(std::max(header.biWidth, 0))), std::min(stride, image.pitch),
            uint32_t(std::max(header.biHeight, 0))};
}

} // namespace

// The pixels must hold the rows the header describes, each dibStride long except in the 64-bit
// case, which steps by exactly 8 bytes a pixel. Parts of the buffer outside the common area keep
// their contents.
void ImageBuffer::convertFrom(const BitmapInfoHeader& header, const uint8_t* pixels) {
    const uint32_t stride = dibStride(header.biBitCount, uint32_t(header.biWidth));
    const uint32_t bits = header.biBitCount;
    const Common common = commonPart(header, stride, *this);
    auto dibRow = [&](uint32_t r) { return pixels + size_t(r) * stride; };

    // YUY2 and the 48-bit and 64-bit forms have their top row first in the DIB, so these branches
    // do not flip; the 24-bit and 32-bit ones do.
    if (bits == 16 && format == Dxgi::YUY2) {
        for (uint32_t r = 0; r < common.rows; ++r)
            std::memcpy(row(r), dibRow(r), common.rowBytes);
    } else if (bits == 24 && format == Dxgi::B8G8R8X8_UNORM) {
        for (uint32_t r = 0; r < common.rows; ++r) {
            const uint8_t* in = dibRow(common.dibRows - 1 - r);
            uint8_t* out = row(r);
            for (uint32_t x = 0; x < common.columns; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 0;
            }
        }
    } else if (bits == 32 && format == Dxgi::B8G8R8A8_UNORM) {
        for (uint32_t r = 0; r < common.rows; ++r)
            std::memcpy(row(r), dibRow(common.dibRows - 1 - r), common.rowBytes);
    } else if (bits == 48 && format == Dxgi::R16G16B16A16_SNORM) {
        for (uint32_t r = 0; r < common.rows; ++r) {
            const uint8_t* in = dibRow(r);
            uint8_t* out = row(r);
            for (uint32_t x = 0; x < common.columns; ++x, in += 6, out += 8) {
                // A DIB pixel has three 16-bit values; the buffer's fourth is set to 0 so that
                // nothing stale stays in it.
                std::memcpy(out, in, 6);
                out[6] = out[7] = 0;
            }
        }
    } else if (bits == 64 && (format == Dxgi::R16G16B16A16_FLOAT || format == Dxgi::R16G16B16A16_UNORM)) {
        const uint32_t rowBytes = uint32_t(header.biWidth) * 8;
        // Without padding on either side one copy takes all the rows. At width 1920 both are 15360
        // bytes; at 1918 a row is 15344 bytes but the default pitch is 15360, so the rows are
        // copied singly.
        if (pitch == rowBytes) {
            std::memcpy(row(0), pixels, size_t(rowBytes) * common.rows);
        } else {
            for (uint32_t r = 0; r < common.rows; ++r)
                std::memcpy(row(r), pixels + size_t(r) * rowBytes, std::min(rowBytes, pitch));
        }
    } else {
        System::Log::warn("Media::ImageBuffer::convertFrom",
                          "can not convert DIB image data. bit=%d fcc=%04x", int(bits),
                          unsigned(header.biCompression));
        // An unsupported pairing is only logged, and the whole buffer is zeroed so that an earlier
        // picture does not show through.
        std::memset(data.data(), 0, dataSize());
    }
}

// Mirrors convertFrom, with an extra branch for buffers that are already 24-bit DIB rows. The
// destination must have room for stride times biHeight bytes. A pairing without a branch leaves it
// untouched, as the 24-bit branches do with the padding at the row ends.
void ImageBuffer::convertToDIB(const BitmapInfoHeader& header, uint8_t* destination) const {
    const uint32_t stride = dibStride(header.biBitCount, uint32_t(header.biWidth));
    const uint32_t bits = header.biBitCount;
    const Common common = commonPart(header, stride, *this);
    auto dibRow = [&](uint32_t r) { return destination + size_t(r) * stride; };

    if (bits == 16 && format == Dxgi::YUY2) {
        for (uint32_t r = 0; r < common.rows; ++r)
            std::memcpy(dibRow(r), row(r), common.rowBytes);
    } else if (bits == 24 && format == Dxgi::B8G8R8X8_UNORM) {
        for (uint32_t r = 0; r < common.rows; ++r) {
            const uint8_t* in = row(r);
            uint8_t* out = dibRow(common.dibRows - 1 - r);
            for (uint32_t x = 0; x < common.columns; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    } else if (bits == 24 && format == Dxgi::DIB_B8G8R8) {
        // Already bottom-up: the picture's row r is this buffer's row height - 1 - r.
        for (uint32_t r = 0; r < common.rows; ++r)
            std::memcpy(dibRow(common.dibRows - 1 - r), row(height - 1 - r), size_t(common.columns) * 3);
    } else if (bits == 32 && format == Dxgi::B8G8R8A8_UNORM) {
        for (uint32_t r = 0; r < common.rows; ++r)
            std::memcpy(dibRow(common.dibRows - 1 - r), row(r), common.rowBytes);
    } else if (bits == 48 && format == Dxgi::R16G16B16A16_SNORM) {
        for (uint32_t r = 0; r < common.rows; ++r) {
            const uint8_t* in = row(r);
            uint8_t* out = dibRow(r);
            for (uint32_t x = 0; x < common.columns; ++x, in += 8, out += 6)
                std::memcpy(out, in, 6);
        }
    } else if (bits == 64 && (format == Dxgi::R16G16B16A16_FLOAT || format == Dxgi::R16G16B16A16_UNORM)) {
        // Equal row lengths, padding included, allow one copy for all common rows.
        if (pitch == stride) {
            std::memcpy(destination, row(0), size_t(stride) * common.rows);
        } else {
            for (uint32_t r = 0; r < common.rows; ++r)
                std::memcpy(dibRow(r), row(r), common.rowBytes);
        }
    }
}

// Reads 4 bytes a source pixel and writes 4 bytes for two pixels, taking both chroma bytes from
// the first of the pair and dropping the second's. The buffer must already be sized: width 5 makes
// three pairs, 12 bytes a row, which the default pitch of 32 covers.
void ImageBuffer::packYUY2(const uint8_t* source, uint32_t width, uint32_t height, uint32_t sourcePitch) {
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* in = source + size_t(r) * sourcePitch;
        uint8_t* out = row(r);
        const uint32_t pairs = (width + 1) / 2;
        for (uint32_t k = 0; k < pairs; ++k, in += 8, out += 4) {
            const bool second = 2 * k + 1 < width;
            out[0] = in[0];
            out[1] = in[1];
            // The missing second pixel of an odd row repeats the first one's luma.
            out[2] = second ? in[4] : in[0];
            out[3] = in[2];
        }
    }
}

namespace {

// Widens by moving the 10-bit mantissa up 13 places and the exponent bias from 15 to 127, hence
// the 112. For 1.0, 0x3c00, the exponent 15 becomes 127 and the result is 0x3f800000. Exponent
// 0x1f stays all ones, so infinities and NaN survive.
float halfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1f;
    const uint32_t mantissa = half & 0x3ff;
    if (exponent == 0) // zero or subnormal: mantissa x 2^-24, exact in a float
        return std::copysign(std::ldexp(float(mantissa), -24), sign ? -1.0f : 1.0f);
    uint32_t bits = sign | (mantissa << 13);
    bits |= exponent == 0x1f ? 0x7f800000u : (exponent + 112) << 23;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The byte an 8-bit unsigned normalised target stores for each half-precision value: NaN and values
// below 0 give 0, the product with 255 is rounded once, to even.
const std::array<uint8_t, 65536>& unorm8OfHalf() {
    // Built on first use; the language makes concurrent first callers wait until the table is
    // complete.
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> bytes{};
        for (uint32_t half = 0; half < bytes.size(); ++half) {
            const float x = halfToFloat(uint16_t(half));
            // NaN fails the comparison and so becomes 0. For 0.5 the product is 127.5, which
            // nearbyint takes to the even 128.
            const float scaled = (x > 0 ? std::min(x, 1.0f) : 0.0f) * 255.0f;
            bytes[half] = uint8_t(std::nearbyint(scaled));
        }
        return bytes;
    }();
    return table;
}

// Packs `count` RGBA half pixels into BGR bytes; returns how many it packed.
uint32_t packBgrOfHalvesTable(const uint8_t* in, uint8_t* out, uint32_t count) {
    const auto& unorm8 = unorm8OfHalf();
    for (uint32_t x = 0; x < count; ++x, in += 8, out += 3) {
        uint16_t rgb[3];
        // Only the first three halves are read, so alpha is dropped; the order is turned round on
        // writing.
        std::memcpy(rgb, in, sizeof rgb);
        out[0] = unorm8[rgb[2]];
        out[1] = unorm8[rgb[1]];
        out[2] = unorm8[rgb[0]];
    }
    return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Two RGBA half pixels as 16-bit integers, the same as the table gives: the processor's half conversion
// is exact, MAXPS with 0 second turns NaN into 0, and the conversion to integers rounds to even like
// nearbyint.
__attribute__((target("avx,f16c"))) __m128i wordsOfTwoHalfPixels(const uint8_t* pixels) {
    const __m256 x = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)));
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    const __m256i values = _mm256_cvtps_epi32(_mm256_mul_ps(clamped, _mm256_set1_ps(255.0f)));
    // The values lie between 0 and 255, so the saturating pack to 16 bits changes none of them.
    return _mm_packs_epi32(_mm256_castsi256_si128(values), _mm256_extractf128_si256(values, 1));
}

// The table's bytes four pixels at a time.
__attribute__((target("avx,f16c,ssse3"))) uint32_t packBgrOfHalvesF16c(const uint8_t* in, uint8_t* out,
                                                                       uint32_t count) {
    // Each group of three picks blue, green and red of one pixel and skips its alpha; the -1
    // entries put zeros in the four bytes left over.
    const __m128i bgr = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    uint32_t x = 0;
    for (; x + 4 <= count; x += 4, in += 32, out += 12) {
        const __m128i rgba = _mm_packus_epi16(wordsOfTwoHalfPixels(in), wordsOfTwoHalfPixels(in + 16));
        const __m128i packed = _mm_shuffle_epi8(rgba, bgr);
        // Just the 12 useful bytes are stored, since a full 16-byte store could run past the end
        // of the last row.
        std::memcpy(out, &packed, 12);
    }
    // The table finishes what does not fill a group of four: of 10 pixels the loop packs 8 and the
    // table 2, and the sum returned is 10.
    return x + packBgrOfHalvesTable(in, out, count - x);
}
#endif

using PackBgr = uint32_t (*)(const uint8_t*, uint8_t*, uint32_t);

// The vector version is chosen only if all three instruction sets it was compiled for are present;
// otherwise the table serves, with the same bytes as result.
PackBgr bgrOfHalvesPacker() {
#if defined(__x86_64__) && defined(__GNUC__)
    // Not every compiler names "f16c" to __builtin_cpu_supports; its bit of cpuid leaf 1 tells the same.
    // The AVX test also asks whether the system saves the wide registers.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
    if (f16c && __builtin_cpu_supports("avx") && __builtin_cpu_supports("ssse3"))
        return packBgrOfHalvesF16c;
#endif
    return packBgrOfHalvesTable;
}

} // namespace

// Fills the buffer with bottom-up BGR rows from a top-down picture of RGBA halves. The buffer must
// be sized beforehand with a pitch of at least width * 3, because the padding length is an
// unsigned difference.
void ImageBuffer::packDib24(const uint8_t* source, uint32_t sourcePitch) {
    // The processor is asked once, on the first call, and the choice is kept for the whole run.
    static const PackBgr pack = bgrOfHalvesPacker();
    const uint32_t rowBytes = width * 3;
    for (uint32_t r = 0; r < height; ++r) {
        uint8_t* out = row(r);
        pack(source + size_t(height - 1 - r) * sourcePitch, out, width);
        // A row of 5 pixels has 15 bytes, so with a pitch of 16 one zero byte follows.
        std::memset(out + rowBytes, 0, pitch - rowBytes);
    }
}

// Presents the bytes as 8-bit RGBA whatever the buffer's own format says, so the caller must have
// filled it that way. With Ignore the fourth byte does not count as alpha; in the other modes the
// colours must already be multiplied by it.
ComResource<Bitmap> ImageBuffer::createRenderTargetBitmap(RenderTarget&, AlphaMode alphaMode) const {
    const auto format =
        alphaMode == AlphaMode::Ignore ? Canvas::PixelFormat::Rgbx8 : Canvas::PixelFormat::Rgba8Premultiplied;
    ComResource<Bitmap> bitmap;
    bitmap.resource = std::make_shared<Bitmap>(Canvas::Surface(width, height, format, data.data(), pitch));
    return bitmap;
}

} // namespace Media
