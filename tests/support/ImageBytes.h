#pragma once

// PNG and JPEG files built byte by byte, for the shapes no encoder writes: broken headers, claimed sizes
// without data, scans repeated without end.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace TestSupport {

inline std::string bigEndian(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

inline uint32_t crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline uint32_t adler32(std::string_view bytes) {
    uint32_t a = 1, b = 0;
    for (char c : bytes) {
        a = (a + uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

inline const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);

inline std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian(uint32_t(data.size())) + type + data + bigEndian(crc32(type + data));
}

// The header chunk of an 8-bit picture of `colorType` (2 RGB, 6 RGBA).
inline std::string pngHeader(uint32_t width, uint32_t height, uint8_t colorType = 6) {
    return pngChunk("IHDR", bigEndian(width) + bigEndian(height) + std::string{8, char(colorType), 0, 0, 0});
}

// A PNG of one row whose data is stored without compression: a filter byte, then the samples.
inline std::string pngRow(uint32_t width, uint8_t colorType, const std::string& samples,
                          const std::string& extraChunks = "") {
    const std::string raw = std::string(1, '\0') + samples;
    const std::string stored = std::string("\x78\x01\x01", 3) + char(raw.size() & 0xFF) +
                               char(raw.size() >> 8) + char(~raw.size() & 0xFF) +
                               char((~raw.size() >> 8) & 0xFF) + raw + bigEndian(adler32(raw));
    return pngSignature + pngHeader(width, 1, colorType) + extraChunks + pngChunk("IDAT", stored) +
           pngChunk("IEND", "");
}

// A PNG whose header claims width × height and whose data is a few bytes.
inline std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    return pngSignature + pngHeader(width, height) +
           pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", "");
}

// A 1 × 1 PNG whose header is followed by the start of a `type` chunk claiming `length` bytes: the file
// ends three bytes into it.
inline std::string pngWithLongChunk(const std::string& type, uint32_t length) {
    return pngSignature + pngHeader(1, 1) + bigEndian(length) + type + "abc";
}

// Bits of entropy-coded JPEG data, with a zero stuffed after every 0xFF byte.
class JpegBits {
public:
    void put(uint32_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            byte_ = uint8_t(byte_ << 1 | ((value >> bit) & 1));
            if (++filled_ == 8)
                flush();
        }
    }
    // Pads the last byte with ones.
    std::string finish() {
        while (filled_ != 0)
            put(1, 1);
        return std::move(bytes_);
    }

private:
    void flush() {
        bytes_ += char(byte_);
        if (byte_ == 0xFF)
            bytes_ += '\0';
        byte_ = 0;
        filled_ = 0;
    }
    std::string bytes_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

inline std::string jpegSegment(uint8_t marker, const std::string& data) {
    const auto length = uint32_t(data.size() + 2);
    return std::string{char(0xFF), char(marker), char(length >> 8), char(length)} + data;
}

// The start of a JPEG of one component up to its first scan: quantisation steps of 1, the frame header
// of `frameMarker` (0xC0 sequential, 0xC2 progressive) and the code tables. DC: the one code "0" for a
// difference of 0. AC: 4-bit codes 0 to 14 for the end-of-band runs of 2^0 to 2^14 blocks.
inline std::string greyJpegHead(uint8_t frameMarker, uint16_t width, uint16_t height) {
    std::string file("\xFF\xD8", 2);
    file += jpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    file += jpegSegment(frameMarker, std::string{8, char(height >> 8), char(height), char(width >> 8),
                                                 char(width), 1, 1, 0x11, 0});
    std::string tables{0, 1};
    tables += std::string(15, '\0') + std::string(1, '\0') + '\x10' + std::string{0, 0, 0, 15} +
              std::string(12, '\0');
    for (int r = 0; r < 15; ++r)
        tables += char(r << 4);
    return file + jpegSegment(0xC4, tables);
}

// A JPEG whose header claims width × height and whose data is a few bytes.
inline std::string jpegHeaderOnly(uint16_t width, uint16_t height) {
    return greyJpegHead(0xC0, width, height) + jpegSegment(0xDA, std::string{1, 1, 0, 0, 63, 0}) +
           std::string("\x00\xFF\xD9", 3);
}

// A mid-grey progressive JPEG of one component: its DC scan, then `acScans` refinement scans of the AC
// band that each say only that no block has a coefficient left, in runs of up to 32767 blocks a code.
// Each costs a few bytes, and the decoder a pass over every coefficient of every block.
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

} // namespace TestSupport
