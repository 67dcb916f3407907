#include "platform/image/ImageFile.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <unistd.h>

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
// whole into the widest format they use (16 bits a channel): the readers that cannot scale while they
// decode (all but PNG and JPEG) hold a picture whole before it is scaled down.
void allowLargestPicture() {
    static const bool once = [] {
        QImageReader::setAllocationLimit(int(uint64_t(maxSide) * maxSide * 8 >> 20));
        return true;
    }();
    (void)once;
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// `count` bytes at `at`; false when the file ends before. A file on disk is read past the buffer of
// `file`, which would take in the chunk's data around the bytes wanted: the walk over the chunks reads
// their heads alone, and the decoder reads the file once.
bool readAt(QFile& file, qint64 at, uint8_t* out, qint64 count) {
    if (const int handle = file.handle(); handle >= 0)
        return ::pread(handle, out, size_t(count), off_t(at)) == count;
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

// Counts the scans of a JPEG from its bytes given in pieces of any size. Segments are skipped by their
// length; the coded data of a scan runs to the next marker. A sequential picture whose first scan holds
// every component has no other scan: the decoder refuses any that follows.
class JpegScanCounter {
public:
    // The next bytes of the file; false once the count is final: the end of image, or the one scan of a
    // picture of one.
    bool add(const uint8_t* bytes, size_t size) {
        // A marker's head that the last piece cut short is looked at again with the bytes after it.
        std::vector<uint8_t> joined;
        if (!held_.empty()) {
            joined.swap(held_);
            joined.insert(joined.end(), bytes, bytes + size);
            bytes = joined.data();
            size = joined.size();
        }
        const size_t skipped = size_t(std::min<uint64_t>(skip_, size));
        skip_ -= skipped;
        const size_t stop = walk(bytes, size, skipped);
        held_.assign(bytes + std::min(stop, size), bytes + size);
        return !complete_;
    }

    int count() const { return count_; }

private:
    // Walks the markers from `at`; returns where the walk stopped: at a head the bytes cut short, or past
    // them with skip_ left to pass.
    size_t walk(const uint8_t* data, size_t size, size_t at) {
        while (!complete_ && at + 1 < size) {
            if (data[at] != 0xFF || standsAlone(data[at + 1])) {
                const void* next = std::memchr(data + at + 1, 0xFF, size - at - 1);
                at = next ? size_t(static_cast<const uint8_t*>(next) - data) : size;
                continue;
            }
            const uint8_t code = data[at + 1];
            if (code == 0xD9) {
                complete_ = true;
                break;
            }
            if (at + 10 > size)
                return at;
            if (isFrameHeader(code)) {
                progressive_ = (code & 3) == 2;
                components_ = data[at + 9];
            }
            if (code == 0xDA && ++count_ == 1 && !progressive_ && data[at + 4] == components_) {
                complete_ = true;
                break;
            }
            const size_t next = at + 2 + (size_t(data[at + 2]) << 8 | data[at + 3]);
            if (next > size) {
                skip_ = next - size;
                return size;
            }
            at = next;
        }
        return complete_ ? size : at;
    }

    uint64_t skip_ = 2; // bytes to pass before the next marker: at first, the start of image
    std::vector<uint8_t> held_;
    bool progressive_ = false;
    uint8_t components_ = 0;
    int count_ = 0;
    bool complete_ = false;
};

// Each scan is a pass over the blocks of its components, whatever few bytes it takes. The file is looked
// at a chunk at a time, never held whole.
void checkJpegScans(QFile& file) {
    JpegScanCounter scans;
    std::vector<uint8_t> chunk(jpegScanChunk);
    for (;;) {
        const qint64 got = file.read(reinterpret_cast<char*>(chunk.data()), qint64(chunk.size()));
        if (got <= 0 || !scans.add(chunk.data(), size_t(got)))
            break;
    }
    if (scans.count() <= maxJpegScans)
        return;
    const std::string reason = "the JPEG file has " + std::to_string(scans.count()) + " scans, more than " +
                               std::to_string(maxJpegScans);
    throw Failure(reason.c_str(), EINVAL);
}

enum class FileKind { Png, InterlacedPng, Jpeg, Other };

// What would cost the decoder far more than the file's size is refused before the decoder sees it.
FileKind checkStructure(QFile& file) {
    // The signature and the header chunk up to its last field, the interlace method.
    uint8_t head[29] = {};
    const qint64 got = file.read(reinterpret_cast<char*>(head), sizeof head);
    FileKind kind = FileKind::Other;
    if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
        kind = got == 29 && head[28] != 0 ? FileKind::InterlacedPng : FileKind::Png;
        checkPngChunks(file);
    } else if (got >= 2 && head[0] == 0xFF && head[1] == 0xD8 && file.seek(0)) {
        kind = FileKind::Jpeg;
        checkJpegScans(file);
    }
    if (!file.seek(0))
        throw Failure(file.errorString().toStdString().c_str(), EIO);
    return kind;
}

void checkSize(const QSize& size) {
    if (uint32_t(size.width()) <= maxSide && uint32_t(size.height()) <= maxSide)
        return;
    const std::string reason = "the picture is " + std::to_string(size.width()) + "x" +
                               std::to_string(size.height()) + ", larger than " + std::to_string(maxSide) +
                               " a side";
    throw Failure(reason.c_str(), EFBIG);
}

// Counts decoded rows and tells `done` of each band.
class Bands {
public:
    explicit Bands(const BandDone& done) : done_(done) {}
    void row() {
        if (--left_ != 0)
            return;
        left_ = bandRows;
        if (done_)
            done_();
    }

private:
    const BandDone& done_;
    uint32_t left_ = bandRows;
};

// libpng's state for one read. Its errors end the read through the jump that readPngRows sets.
struct PngRead {
    PngRead() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        info = png ? png_create_info_struct(png) : nullptr;
    }
    ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;

    static void onError(png_structp png, png_const_charp message) {
        auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
        std::snprintf(read->error, sizeof read->error, "%s", message);
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}
    static void readFromFile(png_structp png, png_bytep out, size_t count) {
        auto* file = static_cast<QFile*>(png_get_io_ptr(png));
        if (file->read(reinterpret_cast<char*>(out), qint64(count)) != qint64(count))
            png_error(png, "the PNG file ends inside its picture");
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[200] = "the PNG decoder cannot start";
};

// The rows of a PNG that is not interlaced, each as straight R, G, B, A bytes, into the scaler: one row
// at a time in memory, whatever the picture's size. False when libpng refuses the file; nothing here
// needs its destructor run when its error jumps back.
bool readPngRows(PngRead& read, QFile& file, std::vector<uint8_t>& row, AreaScaler& scaler, uint32_t height,
                 Bands& bands) {
    if (!read.info || setjmp(png_jmpbuf(read.png)))
        return false;
    png_set_read_fn(read.png, &file, PngRead::readFromFile);
    png_read_info(read.png, read.info);
    png_set_expand(read.png);
    png_set_scale_16(read.png);
    png_set_gray_to_rgb(read.png);
    png_set_add_alpha(read.png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(read.png, read.info);
    if (png_get_rowbytes(read.png, read.info) != row.size() ||
        png_get_image_height(read.png, read.info) != height)
        png_error(read.png, "the PNG header changed while it was read");
    for (uint32_t y = 0; y < height; ++y) {
        png_read_row(read.png, row.data(), nullptr);
        scaler.addRow(row.data());
        bands.row();
    }
    return true;
}

// libjpeg's state for one read of `file`. Its errors end the read through the jump that the reading
// function sets, which also reads the file: its own buffer, so that the file is read once.
struct JpegRead {
    explicit JpegRead(QFile& file) : file(file), buffer(64 * 1024) {
        info.err = jpeg_std_error(&errors);
        errors.error_exit = onError;
        errors.output_message = [](j_common_ptr) {};
        jpeg_create_decompress(&info);
        info.client_data = this;
        source.init_source = [](j_decompress_ptr) {};
        source.fill_input_buffer = fill;
        source.skip_input_data = skip;
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = [](j_decompress_ptr) {};
        info.src = &source;
        // Called for each row read, and for each row of blocks while the scans are gathered first.
        progress.progress_monitor = [](j_common_ptr common) {
            if (Bands* bands = of(common).bands)
                bands->row();
        };
        info.progress = &progress;
    }
    ~JpegRead() { jpeg_destroy_decompress(&info); }
    JpegRead(const JpegRead&) = delete;
    JpegRead& operator=(const JpegRead&) = delete;

    static JpegRead& of(j_common_ptr common) { return *static_cast<JpegRead*>(common->client_data); }
    static void onError(j_common_ptr common) {
        JpegRead& read = of(common);
        common->err->format_message(common, read.error);
        std::longjmp(read.jump, 1);
    }
    // A file that ends inside the picture is broken, as a PNG cut short is.
    static boolean fill(j_decompress_ptr info) {
        JpegRead& read = of(reinterpret_cast<j_common_ptr>(info));
        const qint64 got =
            read.file.read(reinterpret_cast<char*>(read.buffer.data()), qint64(read.buffer.size()));
        if (got <= 0) {
            std::snprintf(read.error, sizeof read.error, "%s", "the JPEG file ends inside its picture");
            std::longjmp(read.jump, 1);
        }
        read.source.next_input_byte = read.buffer.data();
        read.source.bytes_in_buffer = size_t(got);
        return TRUE;
    }
    static void skip(j_decompress_ptr info, long count) {
        JpegRead& read = of(reinterpret_cast<j_common_ptr>(info));
        while (count > long(read.source.bytes_in_buffer)) {
            count -= long(read.source.bytes_in_buffer);
            fill(info);
        }
        read.source.next_input_byte += count;
        read.source.bytes_in_buffer -= size_t(count);
    }

    QFile& file;
    std::vector<JOCTET> buffer;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    Bands* bands = nullptr;
    std::jmp_buf jump{};
    char error[JMSG_LENGTH_MAX] = "the JPEG decoder cannot start";
};

enum class JpegStart { Started, OtherColours, Failed };

// Reads the header and starts the decode as R, G, B, A rows of the smallest eighth of the picture's size
// that is no smaller than `to` on either side: the decoder scales the blocks as it decodes them, far
// cheaper than a pass over every pixel of the whole. Four-colour pictures give their four inks, which
// readJpegRows turns into R, G, B, A; those of components the decoder cannot name are left to the other
// reader.
JpegStart startJpeg(JpegRead& read, Size to) {
    if (setjmp(read.jump))
        return JpegStart::Failed;
    jpeg_read_header(&read.info, TRUE);
    switch (read.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        read.info.out_color_space = JCS_EXT_RGBA;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        read.info.out_color_space = JCS_CMYK;
        break;
    default:
        return JpegStart::OtherColours;
    }
    read.info.scale_denom = 8;
    for (unsigned eighths = 1; eighths <= 8; ++eighths) {
        read.info.scale_num = eighths;
        jpeg_calc_output_dimensions(&read.info);
        if (read.info.output_width >= to.width && read.info.output_height >= to.height)
            break;
    }
    jpeg_start_decompress(&read.info);
    return JpegStart::Started;
}

// A row of four inks into R, G, B, A in place, as Qt's reader gives such a picture: the values are taken as
// stored inverted, as the common four-colour files store them, so each colour is its ink times the black.
void inksToRgba(uint8_t* row, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, row += 4) {
        const uint32_t black = row[3];
        for (int c = 0; c < 3; ++c)
            row[c] = uint8_t(black * row[c] / 255);
        row[3] = 0xFF;
    }
}

// The started decode's rows into the scaler. False when libjpeg refuses the data; nothing here needs its
// destructor run when its error jumps back.
bool readJpegRows(JpegRead& read, std::vector<uint8_t>& row, AreaScaler& scaler) {
    if (setjmp(read.jump))
        return false;
    const bool inks = read.info.out_color_space == JCS_CMYK;
    JSAMPROW rows[1] = {row.data()};
    while (read.info.output_scanline < read.info.output_height) {
        if (jpeg_read_scanlines(&read.info, rows, 1) != 1)
            continue;
        if (inks)
            inksToRgba(row.data(), read.info.output_width);
        scaler.addRow(row.data());
    }
    return true;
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

// A file as Qt's readers read it: each piece they read while `bandDone` is set tells it, for they read
// the file as they decode it. Unbuffered, so that its position is the file's.
class BandFile : public QIODevice {
public:
    explicit BandFile(QFile& file) : file_(file) {}

    const BandDone* bandDone = nullptr;

    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size(); }
    bool seek(qint64 at) override { return QIODevice::seek(at) && file_.seek(at); }

protected:
    qint64 readData(char* data, qint64 count) override {
        const qint64 got = file_.read(data, count);
        if (bandDone && *bandDone)
            (*bandDone)();
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile& file_;
};

// Formats whose pixels are 4 bytes that end up in place in R, G, B, A order.
bool fitsRgbaRows(QImage::Format format) {
    return format == QImage::Format_ARGB32 || format == QImage::Format_RGB32 ||
           format == QImage::Format_RGBA8888;
}

} // namespace

Size readSize(Size own) {
    const uint64_t pixels = uint64_t(own.width) * own.height;
    if (pixels <= maxPixels)
        return own;
    const double factor = std::sqrt(double(maxPixels) / double(pixels));
    Size fitted{std::max(1u, uint32_t(own.width * factor)), std::max(1u, uint32_t(own.height * factor))};
    // The factor's rounding may leave a line too many.
    while (uint64_t(fitted.width) * fitted.height > maxPixels) {
        if (fitted.width >= fitted.height)
            --fitted.width;
        else
            --fitted.height;
    }
    return fitted;
}

// ---- AreaScaler ----

// In units of 1 / (from × to): source pixel k spans [k·to, (k+1)·to), part i spans [i·from, (i+1)·from).
// A source pixel is no wider than a part, so it falls into one part or two.
std::vector<AreaScaler::Share> AreaScaler::shares(uint32_t from, uint32_t to) {
    std::vector<Share> list(from);
    for (uint32_t k = 0; k < from; ++k) {
        const uint64_t begin = uint64_t(k) * to;
        const auto index = uint32_t(begin / from);
        const uint64_t inFirst = std::min(begin + to, uint64_t(index + 1) * from) - begin;
        list[k] = {index, float(inFirst) / float(from), float(to - inFirst) / float(from)};
    }
    return list;
}

// One spare pixel at the end of each sum row takes the empty second share of the last source pixel.
AreaScaler::AreaScaler(Size from, Size to, uint8_t* rows, uint32_t pitch)
    : to_(to), rows_(rows), pitch_(pitch), columns_(shares(from.width, to.width)),
      lines_(shares(from.height, to.height)), line_((size_t(to.width) + 1) * 4), current_(line_.size()),
      next_(line_.size()) {
    assert(to.width > 0 && to.height > 0 && to.width <= from.width && to.height <= from.height);
}

void AreaScaler::addRow(const uint8_t* row) {
    assert(sourceRow_ < lines_.size() && "more rows than the picture has");
    std::fill(line_.begin(), line_.end(), 0.0f);
    float* const line = line_.data();
    for (const Share& share : columns_) {
        const float alpha = row[3];
        const float pixel[4] = {row[0] * alpha, row[1] * alpha, row[2] * alpha, alpha};
        float* const part = line + size_t(share.index) * 4;
        for (int c = 0; c < 4; ++c) {
            part[c] += pixel[c] * share.first;
            part[c + 4] += pixel[c] * share.second;
        }
        row += 4;
    }
    const Share share = lines_[sourceRow_++];
    for (size_t i = 0; i < line_.size(); ++i) {
        current_[i] += line_[i] * share.first;
        next_[i] += line_[i] * share.second;
    }
    // The row being made is whole once this source row reaches its end.
    const bool whole =
        share.second > 0 || sourceRow_ == lines_.size() || lines_[sourceRow_].index != share.index;
    if (!whole)
        return;
    writeRow(current_, share.index);
    std::swap(current_, next_);
    std::fill(next_.begin(), next_.end(), 0.0f);
}

void AreaScaler::writeRow(const std::vector<float>& sums, uint32_t y) {
    uint8_t* out = rows_ + size_t(y) * pitch_;
    for (uint32_t x = 0; x < to_.width; ++x, out += 4) {
        const float* sum = sums.data() + size_t(x) * 4;
        const float alpha = sum[3];
        if (alpha <= 0.0f) {
            std::memset(out, 0, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c)
            out[c] = uint8_t(std::min(sum[c] / alpha + 0.5f, 255.0f));
        out[3] = uint8_t(std::min(alpha + 0.5f, 255.0f));
    }
}

// ---- Reader ----

struct Reader::Impl {
    QFile file;
    BandFile device{file};
    QImageReader reader; // reads `device`
    FileKind kind = FileKind::Other;
    // Read row by row into an area scaler: Qt's own scaled read is far slower.
    bool scaledRows = false;

    QSize open(const QString& name) {
        file.setFileName(name);
        errno = 0;
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(file.errorString().toStdString().c_str(), errno ? errno : EIO);
        kind = checkStructure(file);
        device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        reader.setDevice(&device);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        if (!reader.canRead() || size.width() <= 0 || size.height() <= 0)
            throw Failure(reader.errorString().toStdString().c_str(), errnoOf(reader.error()));
        checkSize(size);
        return size;
    }

    // Every later read gives the picture at `size`.
    void scaleTo(Size size) {
        scaledRows = kind == FileKind::Png || kind == FileKind::Jpeg;
        if (!scaledRows)
            reader.setScaledSize(QSize(int(size.width), int(size.height)));
    }

    // A JPEG of components the decoder cannot name goes to Qt's reader after all, on the file from its
    // start.
    void leaveToQt(Size size) {
        if (!device.seek(0))
            throw Failure(file.errorString().toStdString().c_str(), EIO);
        scaledRows = false;
        reader.setDevice(&device);
        reader.setScaledSize(QSize(int(size.width), int(size.height)));
    }

    // Decodes into `image`, which the decoder keeps when it has the picture's size and format.
    void read(QImage& image, Size size, const BandDone& bandDone = {}) {
        device.bandDone = &bandDone;
        const bool read = reader.read(&image);
        device.bandDone = nullptr;
        if (!read)
            throw Failure(reader.errorString().toStdString().c_str(), errnoOf(reader.error()));
        if (image.width() != int(size.width) || image.height() != int(size.height))
            throw Failure("the decoded picture differs from its header", EINVAL);
    }

    void readScaledPng(Size own, Size size, uint8_t* rows, uint32_t pitch, const BandDone& bandDone) {
        if (!file.seek(0))
            throw Failure(file.errorString().toStdString().c_str(), EIO);
        PngRead read;
        std::vector<uint8_t> row(size_t(own.width) * 4);
        AreaScaler scaler(own, size, rows, pitch);
        Bands bands(bandDone);
        if (!readPngRows(read, file, row, scaler, own.height, bands))
            throw Failure(read.error, EINVAL);
    }

    // False when the picture is of components the decoder cannot name.
    bool readScaledJpeg(Size size, uint8_t* rows, uint32_t pitch, const BandDone& bandDone) {
        if (!file.seek(0))
            throw Failure(file.errorString().toStdString().c_str(), EIO);
        JpegRead read(file);
        Bands bands(bandDone);
        read.bands = &bands;
        switch (startJpeg(read, size)) {
        case JpegStart::OtherColours:
            return false;
        case JpegStart::Failed:
            throw Failure(read.error, EINVAL);
        case JpegStart::Started:
            break;
        }
        const Size decoded{read.info.output_width, read.info.output_height};
        std::vector<uint8_t> row(size_t(decoded.width) * 4);
        AreaScaler scaler(decoded, size, rows, pitch);
        if (!readJpegRows(read, row, scaler))
            throw Failure(read.error, EINVAL);
        return true;
    }
};

Reader::Reader(std::u16string_view path) : Reader(std::make_unique<Impl>()) {
    allowLargestPicture();
    const QSize size = impl_->open(toQString(path));
    own_ = {uint32_t(size.width()), uint32_t(size.height())};
    scaled_ = readSize(own_);
    if (scaled_ != own_)
        impl_->scaleTo(scaled_);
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

void Reader::readRgba(uint8_t* rows, uint32_t pitch, const BandDone& bandDone) {
    if (impl_->scaledRows && impl_->kind == FileKind::Png) {
        impl_->readScaledPng(own_, scaled_, rows, pitch, bandDone);
        return;
    }
    if (impl_->scaledRows && impl_->readScaledJpeg(scaled_, rows, pitch, bandDone))
        return;
    if (impl_->scaledRows)
        impl_->leaveToQt(scaled_);
    // Decoded straight into the rows when the decoder's format allows, then reordered in place.
    const QImage::Format format = impl_->reader.imageFormat();
    QImage image;
    if (fitsRgbaRows(format))
        image = QImage(rows, int(scaled_.width), int(scaled_.height), qsizetype(pitch), format);
    impl_->read(image, scaled_, bandDone);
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
    if (impl_->scaledRows) {
        image = QImage(int(scaled_.width), int(scaled_.height), QImage::Format_RGBA8888);
        readRgba(image.bits(), uint32_t(image.bytesPerLine()));
    } else {
        impl_->read(image, scaled_);
    }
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
