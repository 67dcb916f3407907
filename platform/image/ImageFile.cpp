#include "platform/image/ImageFile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <bit>
#include <cerrno>
#include <cstring>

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

// Qt's readers refuse pictures above a global limit; ours admits the largest picture the GPU holds.
void allowLargestPicture() {
    static const bool once = [] {
        QImageReader::setAllocationLimit(int(maxDecodedBytes >> 20));
        return true;
    }();
    (void)once;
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
    QImageReader reader;

    // Decodes into `image`, which the decoder keeps when it has the picture's size and format.
    void read(QImage& image, uint32_t width, uint32_t height) {
        if (uint64_t(width) * height * 4 > maxDecodedBytes)
            throw Failure("the picture is larger than the decoder allows", ENOMEM);
        if (!reader.read(&image))
            throw Failure(reader.errorString().toStdString().c_str(), errnoOf(reader.error()));
        if (image.width() != int(width) || image.height() != int(height))
            throw Failure("the decoded picture differs from its header", EINVAL);
    }
};

Reader::Reader(std::u16string_view path) : Reader(std::make_unique<Impl>()) {
    allowLargestPicture();
    impl_->reader.setFileName(toQString(path));
    impl_->reader.setDecideFormatFromContent(true);
    impl_->reader.setAutoTransform(false);
    const QSize size = impl_->reader.size();
    if (!impl_->reader.canRead() || size.width() <= 0 || size.height() <= 0)
        throw Failure(impl_->reader.errorString().toStdString().c_str(), errnoOf(impl_->reader.error()));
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
