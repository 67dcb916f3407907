#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

// Picture files built byte by byte in the shapes that cost a decoder far more than their size: a PNG
// chunk claiming more than the file holds, a progressive JPEG of scans repeated without end, headers
// claiming huge pictures; and a large picture in a small file. The image tests build the same shapes with
// builders of their own, out of the benchmarks' reach.
namespace Bench {

inline std::string bigEndian(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const auto crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size())));
    return bigEndian(uint32_t(data.size())) + typed + bigEndian(crc);
}

// The signature and header chunk of an 8-bit picture of `colorType` (2 RGB, 6 RGBA).
inline std::string pngStart(uint32_t width, uint32_t height, uint8_t colorType) {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", bigEndian(width) + bigEndian(height) + std::string{8, char(colorType), 0, 0, 0});
}

// A 1 × 1 PNG followed by the start of a `type` chunk claiming `length` bytes.
inline std::string pngWithLongChunk(const std::string& type, uint32_t length) {
    return pngStart(1, 1, 6) + bigEndian(length) + type + "abc";
}

inline std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    return pngStart(width, height, 6) + pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           pngChunk("IEND", "");
}

// A PNG of width × height black RGB pixels, compressed.
inline std::string blackPng(uint32_t width, uint32_t height) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    const std::vector<uint8_t> row(size_t(width) * 3 + 1, 0);
    std::vector<uint8_t> out(1 << 20);
    std::string data;
    for (uint32_t y = 0; y < height; ++y) {
        stream.next_in = const_cast<uint8_t*>(row.data());
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            data.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return pngStart(width, height, 2) + pngChunk("IDAT", data) + pngChunk("IEND", "");
}

// Bits of entropy-coded JPEG data, a zero stuffed after every 0xFF byte, the last byte padded with ones.
class JpegBits {
public:
    void put(uint32_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            byte_ = uint8_t(byte_ << 1 | ((value >> bit) & 1));
            if (++filled_ < 8)
                continue;
            bytes_ += char(byte_);
            if (byte_ == 0xFF)
                bytes_ += '\0';
            byte_ = 0;
            filled_ = 0;
        }
    }
    std::string finish() {
        while (filled_ != 0)
            put(1, 1);
        return std::move(bytes_);
    }

private:
    std::string bytes_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

inline std::string jpegSegment(uint8_t marker, const std::string& data) {
    const auto length = uint32_t(data.size() + 2);
    return std::string{char(0xFF), char(marker), char(length >> 8), char(length)} + data;
}

// A JPEG of one component up to its first scan: steps of 1, the frame header of `frameMarker`, a DC
// table of the one code "0" (difference 0) and an AC table of 4-bit codes for end-of-band runs of 2^0 to
// 2^14 blocks.
inline std::string greyJpegHead(uint8_t frameMarker, uint16_t width, uint16_t height) {
    std::string tables{0, 1};
    tables += std::string(16, '\0') + '\x10' + std::string{0, 0, 0, 15} + std::string(12, '\0');
    for (int r = 0; r < 15; ++r)
        tables += char(r << 4);
    return std::string("\xFF\xD8", 2) + jpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\1')) +
           jpegSegment(frameMarker, std::string{8, char(height >> 8), char(height), char(width >> 8),
                                                char(width), 1, 1, 0x11, 0}) +
           jpegSegment(0xC4, tables);
}

inline std::string jpegHeaderOnly(uint16_t width, uint16_t height) {
    return greyJpegHead(0xC0, width, height) + jpegSegment(0xDA, std::string{1, 1, 0, 0, 63, 0}) +
           std::string("\x00\xFF\xD9", 3);
}

// A mid-grey progressive JPEG: its DC scan, then `acScans` refinement scans of the AC band, each a few
// bytes saying no block has a coefficient left, and each a pass over every coefficient for the decoder.
inline std::string progressiveGreyJpeg(uint16_t width, uint16_t height, int acScans) {
    const uint32_t blocks = uint32_t((width + 7) / 8) * uint32_t((height + 7) / 8);
    JpegBits dc;
    for (uint32_t block = 0; block < blocks; ++block)
        dc.put(0, 1);
    std::string file =
        greyJpegHead(0xC2, width, height) + jpegSegment(0xDA, std::string{1, 1, 0, 0, 0, 0}) + dc.finish();
    JpegBits ac;
    for (uint32_t left = blocks; left > 0;) {
        const uint32_t run = left < 32767 ? left : 32767;
        const int r = std::bit_width(run) - 1;
        ac.put(uint32_t(r), 4);
        ac.put(run - (1u << r), r);
        left -= run;
    }
    const std::string acScan = jpegSegment(0xDA, std::string{1, 1, 0, 1, 63, 0x10}) + ac.finish();
    for (int scan = 0; scan < acScans; ++scan)
        file += acScan;
    return file + std::string("\xFF\xD9", 2);
}

} // namespace Bench
