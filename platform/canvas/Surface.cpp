/*
 * Keeps the pixels of a surface in a QImage and moves them in and out as raw rows, fills and
 * single colours. The image behind native_ is the surface's whole state: size, format and pitch
 * are read back from it, so formatOf has to undo what qtFormat did. Copies go row by row because
 * QImage pads its rows to four bytes, so a pitch can exceed width times pixel size. A lock that
 * counts nested holds of one thread stands beside the surface.
 */
#include "platform/canvas/Native.h"

#include <QFloat16>
#include <algorithm>
#include <cassert>
#include <cstring>

namespace Canvas {

uint32_t bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::Rgba16FloatPremultiplied:
        return 8;
    case PixelFormat::Alpha8:
        return 1;
    case PixelFormat::Argb32Premultiplied:
    case PixelFormat::Rgba8Premultiplied:
    case PixelFormat::Rgbx8:
        return 4;
    }
    assert(false && "unknown pixel format");
    return 0;
}

QImage::Format qtFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::Rgba16FloatPremultiplied:
        return QImage::Format_RGBA16FPx4_Premultiplied;
    case PixelFormat::Alpha8:
        return QImage::Format_Alpha8;
    case PixelFormat::Argb32Premultiplied:
        return QImage::Format_ARGB32_Premultiplied;
    case PixelFormat::Rgba8Premultiplied:
        return QImage::Format_RGBA8888_Premultiplied;
    case PixelFormat::Rgbx8:
        return QImage::Format_RGBX8888;
    }
    assert(false && "unknown pixel format");
    return QImage::Format_Invalid;
}

namespace {

// The inverse of qtFormat. A new pixel format needs its case here too, or it would read back as
// Rgbx8, as a null image does.
PixelFormat formatOf(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGBA16FPx4_Premultiplied:
        return PixelFormat::Rgba16FloatPremultiplied;
    case QImage::Format_Alpha8:
        return PixelFormat::Alpha8;
    case QImage::Format_ARGB32_Premultiplied:
        return PixelFormat::Argb32Premultiplied;
    case QImage::Format_RGBA8888_Premultiplied:
        return PixelFormat::Rgba8Premultiplied;
    default:
        return PixelFormat::Rgbx8;
    }
}

QImage makeImage(uint32_t width, uint32_t height, PixelFormat format) {
    QImage image(int(width), int(height), qtFormat(format));
    // QImage leaves new memory uninitialised. A null image, as a zero size or a failed allocation
    // gives, has no bits to clear.
    if (!image.isNull())
        std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
    return image;
}

float unit(uint8_t value) {
    return float(value) / 255.0f;
}

void fillHalf(QImage& image, Color color) {
    const qfloat16 premultiplied[4] = {qfloat16(color.r * color.a), qfloat16(color.g * color.a),
                                       qfloat16(color.b * color.a), qfloat16(color.a)};
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<qfloat16*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            std::memcpy(row + 4 * x, premultiplied, sizeof premultiplied);
    }
}

} // namespace

Surface::Surface(uint32_t width, uint32_t height, PixelFormat format)
    : native_(std::make_unique<Native>(Native{makeImage(width, height, format)})) {
}

Surface::Surface(uint32_t width, uint32_t height, PixelFormat format, const void* pixels, uint32_t pitch)
    : Surface(width, height, format) {
    writeRows(pixels, pitch);
}

// `pitch` is the distance between the source's rows, not this surface's: an Alpha8 surface 5
// pixels wide takes 5 bytes from each source row, while its own rows lie 8 bytes apart.
void Surface::writeRows(const void* pixels, uint32_t pitch) {
    const PixelFormat pixelFormat = format();
    const uint32_t rowWidth = width();
    const size_t rowBytes = size_t(rowWidth) * bytesPerPixel(pixelFormat);
    QImage& image = native_->image;
    for (uint32_t y = 0; y < height(); ++y) {
        uint8_t* row = image.scanLine(int(y));
        std::memcpy(row, static_cast<const uint8_t*>(pixels) + size_t(y) * pitch, rowBytes);
        // Qt takes the fourth byte of these pixels as opaque without looking.
        if (pixelFormat == PixelFormat::Rgbx8)
            for (uint32_t x = 0; x < rowWidth; ++x)
                row[4 * x + 3] = 0xff;
    }
}

// After a move native_ is null, so a moved-from surface may only be destroyed or assigned to.
Surface::~Surface() = default;
Surface::Surface(Surface&&) noexcept = default;
Surface& Surface::operator=(Surface&&) noexcept = default;

uint32_t Surface::width() const {
    return uint32_t(native_->image.width());
}

uint32_t Surface::height() const {
    return uint32_t(native_->image.height());
}

PixelFormat Surface::format() const {
    return formatOf(native_->image);
}

uint32_t Surface::pitch() const {
    return uint32_t(native_->image.bytesPerLine());
}

uint8_t* Surface::bits() {
    return native_->image.bits();
}

const uint8_t* Surface::bits() const {
    return native_->image.constBits();
}

void Surface::fill(Color color) {
    if (format() == PixelFormat::Rgba16FloatPremultiplied) {
        fillHalf(native_->image, color);
        return;
    }
    native_->image.fill(qtColor(color));
}

// Copies the part of the source that starts at (x, y) to this surface's origin, as raw bytes,
// hence the equal formats. From a source 120 wide at x 50 into a surface 100 wide go min(100, 70)
// = 70 columns. The sums are 64-bit so that a far negative x cannot overflow; a negative offset
// copies nothing.
void Surface::copyFrom(const Surface& source, int32_t x, int32_t y) {
    assert(source.format() == format());
    const int64_t columns = std::min<int64_t>(width(), int64_t(source.width()) - x);
    const int64_t rows = std::min<int64_t>(height(), int64_t(source.height()) - y);
    if (x < 0 || y < 0 || columns <= 0 || rows <= 0)
        return;
    const uint32_t size = bytesPerPixel(format());
    for (int64_t row = 0; row < rows; ++row)
        std::memcpy(native_->image.scanLine(int(row)),
                    source.native_->image.constScanLine(int(y + row)) + size_t(x) * size,
                    size_t(columns) * size);
}

// Gives the components as stored, so premultiplied formats are not divided by their alpha again.
Color Surface::pixel(uint32_t x, uint32_t y) const {
    const QImage& image = native_->image;
    assert(x < width() && y < height());
    const uint8_t* row = image.constScanLine(int(y));
    switch (format()) {
    case PixelFormat::Rgba16FloatPremultiplied: {
        const auto* half = reinterpret_cast<const qfloat16*>(row) + 4 * x;
        return {float(half[0]), float(half[1]), float(half[2]), float(half[3])};
    }
    case PixelFormat::Alpha8:
        return {0.0f, 0.0f, 0.0f, unit(row[x])};
    case PixelFormat::Argb32Premultiplied: {
        // A QRgb is one native-endian integer, so its channels are taken by shifts; the RGBA
        // formats below are defined byte by byte.
        const QRgb value = reinterpret_cast<const QRgb*>(row)[x];
        return {unit(qRed(value)), unit(qGreen(value)), unit(qBlue(value)), unit(qAlpha(value))};
    }
    case PixelFormat::Rgba8Premultiplied:
    case PixelFormat::Rgbx8:
        return {unit(row[4 * x]), unit(row[4 * x + 1]), unit(row[4 * x + 2]), unit(row[4 * x + 3])};
    }
    return {};
}

void DrawLock::lock() {
    mutex_.lock();
    // depth_ changes only while the mutex is held. A thread finds its own id in owner_ only if it
    // stored it itself, so relaxed order is enough.
    if (depth_++ == 0)
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void DrawLock::unlock() {
    assert(heldByThisThread());
    // The owner is cleared before the mutex is released; afterwards the store could wipe out the
    // id of the next holder.
    if (--depth_ == 0)
        owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
}

} // namespace Canvas
