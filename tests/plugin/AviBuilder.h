#pragma once

#include "AviSources.h"
#include "media/ImageBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TestSupport {

// Little-endian bytes with chunks whose sizes are filled in when they close.
struct Bytes {
    std::string data;

    void u16(uint16_t v) { data.append(reinterpret_cast<const char*>(&v), 2); }
    void u32(uint32_t v) { data.append(reinterpret_cast<const char*>(&v), 4); }
    void u64(uint64_t v) { data.append(reinterpret_cast<const char*>(&v), 8); }
    void id(const char* code) { data.append(code, 4); }
    void patch(size_t at, uint32_t v) { std::memcpy(data.data() + at, &v, 4); }
    // The data start of a new chunk.
    size_t open(const char* code) {
        id(code);
        u32(0);
        return data.size();
    }
    size_t openList(const char* code, const char* type) {
        const size_t start = open(code);
        id(type);
        return start;
    }
    void close(size_t start) {
        patch(start - 4, uint32_t(data.size() - start));
        if ((data.size() - start) & 1)
            data.push_back('\0');
    }
    void chunk(const char* code, const std::string& bytes) {
        const size_t start = open(code);
        data += bytes;
        close(start);
    }
};

// A frame's picture shows its number as eight bars of blue (bit k of the number in column band k); green
// is the row times 16, so a flipped or shifted picture shows too.
inline uint8_t barBlue(int32_t frame, uint32_t x, uint32_t width) {
    return ((frame >> (x * 8 / width)) & 1) ? 0xF0 : 0x10;
}

// The DIB rows of a frame: bottom row first unless top-down, rows padded to four bytes.
inline std::string dibFrame(int32_t frame, uint32_t width, uint32_t height, uint16_t bits, bool topDown) {
    const uint32_t stride = Media::dibStride(bits, width);
    std::string rows(size_t(stride) * height, '\0');
    for (uint32_t y = 0; y < height; ++y) {
        char* row = rows.data() + size_t(topDown ? y : height - 1 - y) * stride;
        for (uint32_t x = 0; x < width; ++x) {
            // Formats of fewer bytes take the first of these.
            const uint8_t pixel[4] = {barBlue(frame, x, width), uint8_t(y * 16), 0x55, 0xFF};
            std::memcpy(row + x * (bits / 8), pixel, std::min(bits / 8, 4));
        }
    }
    return rows;
}

// The frame number a read picture of 24- or 32-bit RGB shows, or -1 when its rows are out of order.
inline int32_t frameShown(const Media::ImageBuffer& image) {
    int32_t frame = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* pixel = image.row(y) + x * 4;
            if (pixel[1] != uint8_t(y * 16) || pixel[2] != 0x55)
                return -1;
            if (y == 0 && x % (image.width / 8) == 0 && pixel[0] == 0xF0)
                frame |= 1 << (x * 8 / image.width);
        }
    }
    return frame;
}

// An "strh" chunk: the stream's type and handler, its rate over scale, length and sample size.
inline void streamHeader(Bytes& b, const char* type, uint32_t handler, uint32_t scale, uint32_t rate,
                         uint32_t length, uint32_t sampleSize) {
    const size_t strh = b.open("strh");
    b.id(type);
    b.u32(handler);
    for (int i = 0; i < 3; ++i)
        b.u32(0);
    b.u32(scale);
    b.u32(rate);
    b.u32(0);
    b.u32(length);
    b.u32(0);
    b.u32(0);
    b.u32(sampleSize);
    b.u64(0);
    b.close(strh);
}

// A small AVI made by hand: RGB frames and 16-bit PCM in chunks of uneven sizes, with an idx1 of
// relative or absolute offsets or none. Every header field a test may spoil is a member.
struct HandAvi {
    enum class Index { Relative, Absolute, None };

    uint32_t width = 16, height = 6;
    uint16_t bits = 24;
    uint32_t compression = 0;
    bool topDown = false;
    int32_t frames = 6;
    Index index = Index::Relative;
    uint32_t videoRate = 30, videoScale = 1, videoLength = 0; // 0: the frame count
    uint32_t videoStrfSize = 40;

    bool audio = true;
    uint16_t audioTag = 1, audioBits = 16, channels = 2;
    uint32_t sampleRate = 8000;
    uint32_t audioRate = 8000, audioScale = 1, sampleSize = 4;
    uint64_t audioSamples = 12000; // one and a half seconds
    std::vector<uint32_t> chunkSamples{777, 1500, 2001, 333};

    // Where idx1 points the entry of this frame; the default keeps it.
    int32_t strayFrame = -1;
    uint32_t strayOffset = 0;
    // A chunk whose size wraps a 32-bit position, after this many frames in movi.
    int32_t wrapAfter = -1;

    uint32_t blockAlign() const { return audioBits / 8u * channels; }

    std::string audioBytes(uint64_t first, uint32_t count) const {
        std::string bytes;
        for (uint64_t i = first; i < first + count; ++i) {
            for (uint32_t c = 0; c < channels; ++c) {
                // 24-bit samples hold the tone in their upper two bytes.
                if (audioBits == 24)
                    bytes.push_back('\0');
                const int16_t v = toneSample(i, c);
                bytes.append(reinterpret_cast<const char*>(&v), 2);
            }
        }
        return bytes;
    }

    std::string build() const {
        Bytes b;
        const size_t riff = b.openList("RIFF", "AVI ");
        const size_t hdrl = b.openList("LIST", "hdrl");
        const size_t avih = b.open("avih");
        b.data.append(56, '\0');
        b.close(avih);
        addVideoStream(b);
        if (audio)
            addAudioStream(b);
        b.close(hdrl);

        struct Entry {
            std::string id;
            uint32_t flags;
            size_t header;
            uint32_t size;
        };
        std::vector<Entry> entries;
        const size_t movi = b.openList("LIST", "movi");
        const size_t moviType = movi; // relative offsets count from the list type
        auto add = [&](const char* id, uint32_t flags, const std::string& bytes) {
            entries.push_back({id, flags, b.data.size(), uint32_t(bytes.size())});
            b.chunk(id, bytes);
        };
        uint64_t written = 0;
        size_t nextChunk = 0;
        for (int32_t f = 0; f < frames; ++f) {
            if (f == wrapAfter) {
                // Its header position + 8 + size wraps a 32-bit position back to the start of movi.
                const auto at = uint32_t(b.data.size());
                b.id("JUNK");
                b.u32(uint32_t(moviType) - at - 8);
            }
            add("00db", 0x10, dibFrame(f, width, height, bits, topDown));
            if (audio && written < audioSamples) {
                const auto count = uint32_t(std::min<uint64_t>(
                    chunkSamples[nextChunk++ % chunkSamples.size()], audioSamples - written));
                add("01wb", 0x10, audioBytes(written, count));
                written += count;
            }
        }
        while (audio && written < audioSamples) {
            const auto count = uint32_t(
                std::min<uint64_t>(chunkSamples[nextChunk++ % chunkSamples.size()], audioSamples - written));
            add("01wb", 0x10, audioBytes(written, count));
            written += count;
        }
        b.close(movi);

        if (index != Index::None) {
            const size_t idx1 = b.open("idx1");
            int32_t frame = 0;
            for (const Entry& entry : entries) {
                uint32_t offset =
                    index == Index::Relative ? uint32_t(entry.header - moviType) : uint32_t(entry.header);
                if (entry.id == "00db" && frame++ == strayFrame)
                    offset = strayOffset;
                b.id(entry.id.c_str());
                b.u32(entry.flags);
                b.u32(offset);
                b.u32(entry.size);
            }
            b.close(idx1);
        }
        b.close(riff);
        return b.data;
    }

private:
    void addVideoStream(Bytes& b) const {
        const size_t strl = b.openList("LIST", "strl");
        streamHeader(b, "vids", 0, videoScale, videoRate, videoLength ? videoLength : uint32_t(frames), 0);
        Bytes format;
        format.u32(40);
        format.u32(width);
        format.u32(topDown ? uint32_t(-int32_t(height)) : height);
        format.u16(1);
        format.u16(bits);
        format.u32(compression);
        format.u32(Media::dibStride(bits, width) * height);
        format.data.append(16, '\0');
        format.data.resize(videoStrfSize, '\0');
        b.chunk("strf", format.data);
        b.close(strl);
    }

    void addAudioStream(Bytes& b) const {
        const size_t strl = b.openList("LIST", "strl");
        streamHeader(b, "auds", 0, audioScale, audioRate, uint32_t(audioSamples), sampleSize);
        Bytes format;
        format.u16(audioTag);
        format.u16(channels);
        format.u32(sampleRate);
        format.u32(sampleRate * blockAlign());
        format.u16(uint16_t(blockAlign()));
        format.u16(audioBits);
        format.u16(0);
        b.chunk("strf", format.data);
        b.close(strl);
    }
};

} // namespace TestSupport
