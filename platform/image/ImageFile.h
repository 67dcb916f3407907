#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Platform::Image {

// A failed image-file step; `error` is the errno value that tells why.
class Failure : public std::runtime_error {
public:
    Failure(const char* what, int error) : std::runtime_error(what), error(error) {}
    int error;
};

// The longest side of a picture a reader opens: that of the largest picture the renderer takes.
constexpr uint32_t maxSide = 16384;
// The most pixels a picture takes once read: 256 MB decoded. A picture costs time and memory in proportion
// to its pixels, in the decoder and again in every full-size pass of the renderer: a PNG of zeros 16000
// pixels square took minutes and gigabytes to show at its own size. One of more pixels is read scaled down
// to fit; photographs of common cameras, up to some 60 million pixels, are read whole.
constexpr uint64_t maxPixels = uint64_t(maxSide / 2) * (maxSide / 2);
// Progressive JPEG files take a pass over every block for each scan; common encoders write at most a few
// dozen.
constexpr int maxJpegScans = 100;
// The bytes of a JPEG file looked at a time while its scans are counted at open.
constexpr uint32_t jpegScanChunk = 1 << 20;

// Told on the reading thread after each band of rows a read decodes, so that a long decode shows that it
// moves on. A band is bandRows rows, or as many rows of blocks of a JPEG whose scans are gathered before
// its first row; in the formats Qt's readers decode, each piece of the file they read.
using BandDone = std::function<void()>;
constexpr uint32_t bandRows = 32;

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// The size a picture of `own` is read at: its own, or scaled down to at most maxPixels, both sides by the
// same factor.
Size readSize(Size own);

// Rows of straight R, G, B, A bytes averaged down to a smaller size: each pixel made is the mean of the
// area of pixels it covers, colours weighted by their alpha. Rows are given in order, and each row made is
// written as soon as its last row has come. Used by one thread at a time.
class AreaScaler {
public:
    // Writes `to` rows of to.width × 4 bytes, `pitch` apart; no side of `to` is larger than in `from`.
    AreaScaler(Size from, Size to, uint8_t* rows, uint32_t pitch);
    AreaScaler(const AreaScaler&) = delete;
    AreaScaler& operator=(const AreaScaler&) = delete;

    // The next row, from.width × 4 bytes.
    void addRow(const uint8_t* row);

private:
    // Where one source pixel or row goes: all of `first` into part `index`, all of `second` into the next.
    struct Share {
        uint32_t index;
        float first;
        float second;
    };
    static std::vector<Share> shares(uint32_t from, uint32_t to);
    void writeRow(const std::vector<float>& sums, uint32_t y);

    Size to_;
    uint8_t* rows_;
    uint32_t pitch_;
    std::vector<Share> columns_;
    std::vector<Share> lines_;
    std::vector<float> line_;    // the current source row averaged across, premultiplied
    std::vector<float> current_; // sums of the row being made
    std::vector<float> next_;    // sums of the row after it
    uint32_t sourceRow_ = 0;
};

// Frame 0 of an image file, its format found from the content. Used by one thread at a time.
class Reader {
public:
    // Opens the file and reads its header; Failure when it is missing or not a picture we read: a PNG
    // chunk other than picture data that runs past the file end, a JPEG of more than maxJpegScans scans
    // or a picture larger than maxSide a side, each refused before the decoder sees its data.
    explicit Reader(std::u16string_view path);
    // The program's built-in PNG of `id`, or null when there is no such resource.
    static std::unique_ptr<Reader> openResource(int id);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The picture's own size.
    uint32_t width() const { return own_.width; }
    uint32_t height() const { return own_.height; }
    // The size the reads give: readSize of the own size.
    Size scaledSize() const { return scaled_; }

    // Decodes into rows of straight R, G, B, A bytes; scaledSize().height rows of scaledSize().width × 4
    // bytes, `pitch` apart. Failure when the data is broken. Tells `bandDone` of each band.
    void readRgba(uint8_t* rows, uint32_t pitch, const BandDone& bandDone = {});
    // The same as premultiplied B, G, R, A bytes.
    void readPremultipliedBgra(uint8_t* rows, uint32_t pitch);

    struct Impl;

private:
    explicit Reader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    Size own_;
    Size scaled_;
};

enum class Container { Png, Jpeg };

// The byte order of the rows handed to `write`, 4 bytes per pixel.
enum class SourceLayout {
    Bgrx,              // blue, green, red and a byte that carries nothing
    PremultipliedBgra, // blue, green, red, alpha with the colour premultiplied
};

// The step at which `write` failed.
enum class WriteStep { Open, Encode, Commit };

class WriteFailure : public Failure {
public:
    WriteFailure(const char* what, int error, WriteStep step) : Failure(what, error), step(step) {}
    WriteStep step;
};

struct WriteRequest {
    const uint8_t* rows = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    SourceLayout layout = SourceLayout::Bgrx;
    Container container = Container::Png;
    std::optional<int> jpegQuality; // 0..100; the encoder's default when absent
};

// Writes one frame at 72 DPI through a temporary file that replaces the path only once it is whole:
// a failure leaves whatever the path held before. PNG frames keep the alpha of a premultiplied source.
void write(std::u16string_view path, const WriteRequest& request);

} // namespace Platform::Image
