#pragma once

#include "media/ImageBuffer.h"

#include <cstdint>
#include <vector>

// The decoders of compressed AVI and WAV streams. No decoder library is wired in yet: every format is
// declined, so the readers drop compressed streams. Each decoder belongs to the reader of one stream
// and is called by one thread at a time.
namespace Media {

// Decodes the frames of one compressed video stream into DIB rows.
class VideoDecompressor {
public:
    // `format`: the stream's BitmapInfoHeader and whatever follows it.
    explicit VideoDecompressor(std::vector<uint8_t> format) : format_(std::move(format)) {}

    // True when a decoder for the handler FourCC, else for the format's compression, was found.
    bool open(uint32_t handler);
    // True when the decoder gives frames of this compression and bit count (0: the source's).
    bool begin(uint32_t compression, uint16_t bitCount);
    // True when the frame was decoded into output(); `size` 0 asks for the frame again.
    bool decode(const uint8_t* data, int32_t size, bool notKeyFrame);
    void end();

    const BitmapInfoHeader& outputFormat() const { return outputFormat_; }
    const uint8_t* output() const { return output_.data(); }

private:
    std::vector<uint8_t> format_;
    BitmapInfoHeader outputFormat_{};
    std::vector<uint8_t> output_;
};

// Decodes one compressed audio stream to 16-bit PCM of the source's channels and rate.
class AudioDecompressor {
public:
    // `format`: the stream's WAVEFORMATEX with its extra bytes.
    explicit AudioDecompressor(std::vector<uint8_t> format) : format_(std::move(format)) {}

    // True when a decoder was found and opened.
    bool open();
    // Room for n more compressed bytes at the end of the source; throws "not enough source buffer."
    // when they do not fit.
    uint8_t* insertSourceData(uint32_t n);
    // Forgets the compressed bytes not yet decoded, before a jump in the stream.
    void clearSource();
    void decode();
    // Copies up to `wanted` decoded bytes not yet taken; returns how many.
    uint32_t takeOutput(uint8_t* destination, uint32_t wanted);
    void close();

private:
    std::vector<uint8_t> format_;
    std::vector<uint8_t> source_; // sized by open
    uint32_t sourceLength_ = 0;
};

} // namespace Media
