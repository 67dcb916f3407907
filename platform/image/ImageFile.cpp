#include "platform/image/ImageFile.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

namespace Platform::Image {

static_assert(std::endian::native == std::endian::little, "32-bit Qt pixels are read as B, G, R, A bytes");

namespace {

// 72 DPI in the pixels per metre that image files store.
constexpr int dotsPerMeter72 = 2835;

QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

int errnoOf(QImageReader::ImageReaderError error) {
    switch (error) {
    case QImageReader::FileNotFoundError:
        return ENOENT;
    case QImageReader::DeviceError:
        return EIO;
    case QImageReader::UnsupportedFormatError:
        return ENOTSUP;
    case QImageReader::InvalidDataError:
    case QImageReader::UnknownError:
        break;
    }
    return EINVAL;
}

// Qt's readers refuse pictures above a global limit; ours admits the largest picture we open, decoded
// into the widest format they use (16 bits a channel).
void allowLargestPicture() {
    static const bool once = [] {
        QImageReader::setAllocationLimit(int(maxPixels * 8 >> 20));
        return true;
    }();
    (void)once;
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// `count` bytes at `at`; false when the file ends before.
bool readAt(QFile& file, qint64 at, uint8_t* out, qint64 count) {
    return file.seek(at) && file.read(reinterpret_cast<char*>(out), count) == count;
}

// The decoder takes a chunk whole into memory before it looks at it, asking for as much as its length
// says. Picture data is read as a stream, so a file cut short inside it is left to the decoder.
void checkPngChunks(QFile& file) {
    const qint64 size = file.size();
    uint8_t head[8];
    for (qint64 at = 8; readAt(file, at, head, sizeof head);) {
        const uint32_t length = bigEndian32(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        const bool inside = qint64(length) + 4 <= size - at - 8;
        if (!inside && type == "IDAT")
            return;
        if (!inside) {
            const std::string reason = "the PNG chunk " + type + " of " + std::to_string(length) +
                                       " bytes runs past the file end at " + std::to_string(size) + " bytes";
            throw Failure(reason.c_str(), EINVAL);
        }
        if (type == "IEND")
            return;
        at += 12 + qint64(length);
    }
}

// Marker codes that stand alone: the start of an image, a temporary one, restarts; and the stuffed zero
// and the fill byte, which are no markers.
bool standsAlone(uint8_t code) {
    return code == 0x00 || code == 0x01 || code == 0xFF || (code >= 0xD0 && code <= 0xD8);
}

bool isFrameHeader(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

struct JpegScans {
    int count = 0;
    bool complete = false; // the count is final: the end of image, or the one scan of a picture of one
};

// The scans of a JPEG in `bytes`, the file or its start. Segments are skipped by their length; the coded
// data of a scan runs to the next marker. A sequential picture whose first scan holds every component
// has no other scan: the decoder refuses any that follows.
JpegScans countJpegScans(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    JpegScans scans;
    bool progressive = false;
    uint8_t components = 0;
    for (size_t at = 2; at + 1 < size;) {
        if (data[at] != 0xFF || standsAlone(data[at + 1])) {
            const void* next = std::memchr(data + at + 1, 0xFF, size - at - 1);
            at = next ? size_t(static_cast<const uint8_t*>(next) - data) : size;
            continue;
        }
        const uint8_t code = data[at + 1];
        if (code == 0xD9) {
            scans.complete = true;
            break;
        }
        if (at + 10 > size)
            break;
        if (isFrameHeader(code)) {
            progressive = (code & 3) == 2;
            components = data[at + 9];
        }
        if (code == 0xDA && ++scans.count == 1 && !progressive && data[at + 4] == components) {
            scans.complete = true;
            break;
        }
        at += 2 + (size_t(data[at + 2]) << 8 | data[at + 3]);
    }
    return scans;
}

// Each scan is a pass over the blocks of its components, whatever few bytes it takes.
void checkJpegScans(QFile& file) {
    // Enough for the headers and first scan of most files of one scan.
    constexpr qint64 head = 64 * 1024;
    QByteArray bytes = file.read(head);
    JpegScans scans = countJpegScans(bytes);
    if (!scans.complete && !file.atEnd())
        scans = countJpegScans(bytes + file.readAll());
    if (scans.count <= maxJpegScans)
        return;
    const std::string reason = "the JPEG file has " + std::to_string(scans.count) + " scans, more than " +
                               std::to_string(maxJpegScans);
    throw Failure(reason.c_str(), EINVAL);
}

// What would cost the decoder far more than the file's size is refused before the decoder sees it.
void checkStructure(QFile& file) {
    uint8_t signature[8] = {};
    const qint64 got = file.read(reinterpret_cast<char*>(signature), sizeof signature);
    if (got == 8 && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0)
        checkPngChunks(file);
    else if (got >= 2 && signature[0] == 0xFF && signature[1] == 0xD8 && file.seek(0))
        checkJpegScans(file);
    if (!file.seek(0))
        throw Failure(file.errorString().toStdString().c_str(), EIO);
}

void checkSize(const QSize& size) {
    const std::string picture =
        "the picture is " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    if (uint32_t(size.width()) > maxSide || uint32_t(size.height()) > maxSide)
        throw Failure((picture + ", larger than " + std::to_string(maxSide) + " a side").c_str(), EFBIG);
    const uint64_t pixels = uint64_t(size.width()) * uint64_t(size.height());
    if (pixels > maxPixels)
        throw Failure(
            (picture + ", " + std::to_string(pixels) + " pixels, more than " + std::to_string(maxPixels))
                .c_str(),
            EFBIG);
}

// The rows of `image` into `rows`; nothing to do when the image was decoded into them.
void copyRows(const QImage& image, uint8_t* rows, uint32_t pitch) {
    if (image.constBits() == rows)
        return;
    const size_t rowBytes = size_t(image.width()) * 4;
    const int height = image.height();
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + size_t(y) * pitch, image.constScanLine(y), rowBytes);
}

// 0xAARRGGBB words into R, G, B, A bytes, in place when the image lies in `rows`; `opaque` sets
// every alpha to 255.
void swizzleRows(const QImage& image, uint8_t* rows, uint32_t pitch, bool opaque) {
    const uint32_t alphaMask = opaque ? 0xFF000000u : 0;
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        auto* target = reinterpret_cast<uint32_t*>(rows + size_t(y) * pitch);
        for (int x = 0; x < width; ++x) {
            const uint32_t argb = source[x] | alphaMask;
            target[x] = (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
        }
    }
}

// Formats whose pixels are 4 bytes that end up in place in R, G, B, A order.
bool fitsRgbaRows(QImage::Format format) {
    return format == QImage::Format_ARGB32 || format == QImage::Format_RGB32 ||
           format == QImage::Format_RGBA8888;
}

} // namespace

struct Reader::Impl {
    QFile file;
    QImageReader reader; // reads `file`

    QSize open(const QString& name) {
        file.setFileName(name);
        errno = 0;
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(file.errorString().toStdString().c_str(), errno ? errno : EIO);
        checkStructure(file);
        reader.setDevice(&file);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        if (!reader.canRead() || size.width() <= 0 || size.height() <= 0)
            throw Failure(reader.errorString().toStdString().c_str(), errnoOf(reader.error()));
        checkSize(size);
        return size;
    }

    // Decodes into `image`, which the decoder keeps when it has the picture's size and format.
    void read(QImage& image, uint32_t width, uint32_t height) {
        if (!reader.read(&image))
            throw Failure(reader.errorString().toStdString().c_str(), errnoOf(reader.error()));
        if (image.width() != int(width) || image.height() != int(height))
            throw Failure("the decoded picture differs from its header", EINVAL);
    }
};

Reader::Reader(std::u16string_view path) : Reader(std::make_unique<Impl>()) {
    allowLargestPicture();
    const QSize size = impl_->open(toQString(path));
    width_ = uint32_t(size.width());
    height_ = uint32_t(size.height());
}

Reader::Reader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
}

Reader::~Reader() = default;

std::unique_ptr<Reader> Reader::openResource(int id) {
    const QString name = QStringLiteral(":/icons/%1.png").arg(id);
    if (!QFile::exists(name))
        return nullptr;
    return std::make_unique<Reader>(name.toStdU16String());
}

void Reader::readRgba(uint8_t* rows, uint32_t pitch) {
    // Decoded straight into the rows when the decoder's format allows, then reordered in place.
    const QImage::Format format = impl_->reader.imageFormat();
    QImage image;
    if (fitsRgbaRows(format))
        image = QImage(rows, int(width_), int(height_), qsizetype(pitch), format);
    impl_->read(image, width_, height_);
    switch (image.format()) {
    case QImage::Format_ARGB32:
        swizzleRows(image, rows, pitch, false);
        return;
    case QImage::Format_RGB32:
        swizzleRows(image, rows, pitch, true);
        return;
    case QImage::Format_RGBA8888:
        copyRows(image, rows, pitch);
        return;
    default:
        copyRows(image.convertToFormat(QImage::Format_RGBA8888), rows, pitch);
    }
}

void Reader::readPremultipliedBgra(uint8_t* rows, uint32_t pitch) {
    QImage image;
    impl_->read(image, width_, height_);
    copyRows(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), rows, pitch);
}

void write(std::u16string_view path, const WriteRequest& request) {
    QSaveFile file(toQString(path));
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        throw WriteFailure(file.errorString().toStdString().c_str(), errno ? errno : EIO, WriteStep::Open);

    const QImage::Format format = request.layout == SourceLayout::PremultipliedBgra
                                      ? QImage::Format_ARGB32_Premultiplied
                                      : QImage::Format_RGB32;
    QImage image(request.rows, int(request.width), int(request.height), qsizetype(request.pitch), format);
    image.setDotsPerMeterX(dotsPerMeter72);
    image.setDotsPerMeterY(dotsPerMeter72);
    QImageWriter writer(&file, request.container == Container::Png ? "png" : "jpeg");
    if (request.jpegQuality)
        writer.setQuality(*request.jpegQuality);
    if (image.isNull() || !writer.write(image)) {
        file.cancelWriting();
        throw WriteFailure(writer.errorString().toStdString().c_str(), EIO, WriteStep::Encode);
    }
    if (!file.commit())
        throw WriteFailure(file.errorString().toStdString().c_str(), EIO, WriteStep::Commit);
}

} // namespace Platform::Image
