#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Decoders of the compressed streams of AVI and WAV files. The codec is found from the WAVE format
// tag or the FourCC through the RIFF tag tables; the decoders of that codec are tried in the library's
// order. Results are 0 or a negative library error code. Each decoder is used by one thread at a time
// and decodes on that thread only.
namespace Platform::Codec {

// Decodes one audio stream to interleaved 16-bit samples of the source's channels and rate.
class AudioDecoder {
public:
    // `format`: the stream's WAVEFORMATEX with its extra bytes.
    explicit AudioDecoder(std::vector<uint8_t> format);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // True when a decoder of the format's codec opened.
    bool open();
    // Decodes the whole packets of `source`, appending the samples to `out`; `consumed` tells how many
    // bytes were used (a parser keeps the tail of a frame itself). A packet the decoder refuses as
    // broken gives the silence of the last good packet's length.
    int decode(const uint8_t* source, size_t size, size_t& consumed, std::vector<uint8_t>& out);
    // Drops what the decoder holds, before a jump in the stream.
    void flush();
    // Frees the decoder and opens a new one (after a fault left the old one in an unknown state);
    // false when none opens.
    bool reopen();

    uint16_t channels() const;
    uint32_t sampleRate() const;
    // The samples each block of the format's block align decodes to; 0 when the codec's frames are not
    // blocks of one length (a parser finds them) or the codec does not say.
    uint32_t samplesPerBlock() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Decodes one video stream into DIB rows: YUY2 top row first, RGB bottom row first, rows padded to
// four bytes.
class VideoDecoder {
public:
    enum class Output { Yuy2, Bgra, Bgr };

    // `format`: the stream's BITMAPINFOHEADER and whatever follows it.
    explicit VideoDecoder(std::vector<uint8_t> format);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // True when a decoder of the handler's codec, else of the format's compression, opened.
    bool open(uint32_t handler);
    // False for YUY2 when the codec is known to give RGB pictures.
    bool accepts(Output output) const;
    // Feeds one frame's data. The frames fed are counted from 0 after each flush.
    int send(const uint8_t* data, size_t size, bool keyFrame);
    // Feeds the end of the stream, so the pictures held back come out.
    int drain();
    // 1 when a picture came out, 0 when the decoder needs more data or has given all.
    int receive();
    // The count, as send gave it, of the frame whose data made the last picture received; -1 when the
    // codec does not tell.
    int64_t pictureSource() const;
    // Converts the last picture received into DIB `rows` at the format's width and height.
    int convert(Output output, uint8_t* rows);
    // Converts the last picture received into rows from `top` on, `stride` bytes apart (negative for
    // rows that run upwards in memory), top row first.
    int convertRows(Output output, uint8_t* top, std::ptrdiff_t stride);
    // Drops the pictures held back and the end of stream, before a jump in the stream.
    void flush();
    // As AudioDecoder::reopen.
    bool reopen();

    int32_t width() const;
    int32_t height() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One row of YUY2 (luma, Cb, luma, Cr) from a row of luma and the chroma rows that go with it; the width
// is even.
void interleaveYuy2Row(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width);

} // namespace Platform::Codec
