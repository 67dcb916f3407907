#pragma once

#include "core/Buffer.h"
#include "media/ImageBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Platform::Codec {
class AudioDecoder;
class VideoDecoder;
} // namespace Platform::Codec

// The decoders of compressed AVI and WAV streams. Every call into a codec runs inside the fault guard:
// a crash there comes back as the structured-exception error, and the decoder is opened afresh before
// its next use. Each decoder belongs to the reader of one stream and is called by one thread at a time.
namespace Media {

// Decodes the frames of one compressed video stream into DIB rows. Pictures come out in the order they
// show, which may differ from the order their frames were fed (frames reordered by the codec); after
// restart() and a key frame, pictures that lean on frames before the key frame may not come out at all.
class VideoDecompressor {
public:
    // `format`: the stream's BitmapInfoHeader and whatever follows it.
    explicit VideoDecompressor(std::vector<uint8_t> format);
    ~VideoDecompressor();

    // True when a decoder for the handler FourCC, else for the format's compression, was found.
    bool open(uint32_t handler);
    // True when the decoder gives frames of this compression and bit count (0: the source's): "YUY2"
    // with 16 bits, or uncompressed RGB with 32 or 24.
    bool begin(uint32_t compression, uint16_t bitCount);
    // Drops the pictures held back, before feeding from a key frame.
    void restart();
    // Feeds one frame; false when the decoder refused it. A frame of no data gives no picture.
    bool decode(const uint8_t* data, int32_t size, bool notKeyFrame);
    // Feeds the end of the stream, so the pictures held back come out; restart() before feeding again.
    void drain();
    // Takes the next picture out, converted into output() when `keep`; false when none is ready.
    bool takePicture(bool keep);
    // Which frame of data fed since restart() (0 the first) made the picture taken last; -1 when the
    // codec does not tell.
    int32_t pictureSource() const { return pictureSource_; }
    // Converts the picture taken last, kept or not, into the image of the output's format and size;
    // false when there is none or it does not convert.
    bool convertInto(ImageBuffer& image);
    void end();

    const BitmapInfoHeader& outputFormat() const { return outputFormat_; }
    // The picture last kept; null when it did not convert.
    const uint8_t* output() const { return converted_ ? output_.data() : nullptr; }

    // Runs inside every guarded codec call; tests raise faults through it.
    void setCallSeam(std::function<void()> seam) { seam_ = std::move(seam); }

private:
    template <class F> auto guarded(F&& call);

    std::vector<uint8_t> format_;
    std::unique_ptr<Platform::Codec::VideoDecoder> decoder_;
    BitmapInfoHeader outputFormat_{};
    System::DataBuffer output_;
    bool converted_ = false;
    int32_t pictureSource_ = -1;
    bool begun_ = false;
    bool faulted_ = false; // the codec's state is unknown: it is opened afresh before its next use
    std::function<void()> seam_;
};

// Decodes one compressed audio stream to 16-bit PCM of the source's channels and rate.
class AudioDecompressor {
public:
    // `format`: the stream's WAVEFORMATEX with its extra bytes.
    explicit AudioDecompressor(std::vector<uint8_t> format);
    ~AudioDecompressor();

    // True when a decoder was found and opened.
    bool open();
    // Room for n more compressed bytes at the end of the source; throws "not enough source buffer."
    // when they do not fit (the source holds two seconds of the decoded format).
    uint8_t* insertSourceData(uint32_t n);
    // Forgets the compressed bytes not yet decoded and what the decoder holds, before a jump in the
    // stream.
    void clearSource();
    // Decodes the whole packets of the source; the bytes of an unfinished packet stay at its front. The
    // decoded bytes not yet taken are dropped. Throws "acmStreamConvert failed." when the codec fails.
    void decode();
    // Copies up to `wanted` decoded bytes not yet taken; returns how many.
    uint32_t takeOutput(uint8_t* destination, uint32_t wanted);
    // Drops up to `wanted` decoded bytes not yet taken; returns how many.
    uint32_t skipOutput(uint32_t wanted);
    // The sample frames each block of the format's block align decodes to; 0 when the codec's frames are
    // not blocks of one length.
    uint32_t samplesPerBlock() const;
    void close();

    // Runs inside every guarded codec call; tests raise faults through it.
    void setCallSeam(std::function<void()> seam) { seam_ = std::move(seam); }

private:
    template <class F> auto guarded(F&& call);

    std::vector<uint8_t> format_;
    std::unique_ptr<Platform::Codec::AudioDecoder> decoder_;
    System::DataBuffer source_; // sized by open
    uint32_t sourceLength_ = 0;
    std::vector<uint8_t> destination_;
    size_t taken_ = 0; // of destination_
    bool faulted_ = false;
    std::function<void()> seam_;
};

} // namespace Media
