/*
 * Decodes compressed audio to interleaved 16-bit PCM and compressed video to YUY2, BGRA or BGR
 * rows, with FFmpeg. Both decoders take a little-endian Windows format header in the constructor
 * and keep it, so that reopen can build a fresh codec context from it; nothing decodes before open
 * has succeeded. Audio runs from decode through a parser or fixed blocks into packets, then
 * through a resampler to the output. Video is sent packet by packet and received picture by
 * picture, and the last received picture stays current for conversion until the next receive or
 * flush. Failures come back as negative FFmpeg codes.
 */
#include "platform/codec/Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>
#include <utility>

namespace Platform::Codec {

namespace {

// Reads past the end give 0, so a header that is too short yields zero fields, which the open
// checks then refuse. The bytes 34 12 (hex) give 0x1234.
uint16_t le16(const std::vector<uint8_t>& bytes, size_t at) {
    return at + 2 <= bytes.size() ? uint16_t(bytes[at] | bytes[at + 1] << 8) : 0;
}

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    // The full length is checked first; otherwise a value cut in half would come back as its low
    // 16 bits instead of 0.
    return at + 4 <= bytes.size() ? uint32_t(le16(bytes, at) | uint32_t(le16(bytes, at + 2)) << 16) : 0;
}

// The decoders speak through their results; their log lines would only repeat them on stderr.
void quietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// These free functions take the address of a pointer to set it to null; here that is the deleter's
// own copy.
struct ContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ParserDeleter {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct ScalerDeleter {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Copies `bytes` into the codec's extra data, with the zero padding the decoders read past the end.
void setExtraData(AVCodecContext& context, const uint8_t* bytes, size_t size) {
    if (size == 0)
        return;
    context.extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context.extradata)
        return;
    std::memcpy(context.extradata, bytes, size);
    context.extradata_size = int(size);
}

// The first decoder of `id`, in the library's order, that `configure` sets up and that opens.
template <class Configure> ContextPtr openFirstDecoder(AVCodecID id, Configure&& configure) {
    quietLibraryLog();
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator)) {
        if (codec->id != id || !av_codec_is_decoder(codec))
            continue;
        // Each candidate gets a context of its own, so nothing set by one that failed to open
        // reaches the next; the failed one is freed at the end of the turn.
        ContextPtr context(avcodec_alloc_context3(codec));
        if (!context)
            continue;
        // One thread means no frame threading, which would hold pictures back by some packets.
        // This and configure come before avcodec_open2 because decoders read their settings there.
        context->thread_count = 1;
        configure(*context);
        if (avcodec_open2(context.get(), codec, nullptr) == 0)
            return context;
    }
    return nullptr;
}

AVCodecID audioCodecOf(uint32_t tag) {
    // An extensible format names its codec in its sub-format, which the reader resolves; the table would
    // take the tag itself for another codec.
    constexpr uint32_t kExtensible = 0xFFFE;
    // Without this the caller gets a decoder for the wrong codec; with it, openFirstDecoder
    // returns null at once.
    if (tag == kExtensible)
        return AV_CODEC_ID_NONE;
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    return av_codec_get_id(tables, tag);
}

AVCodecID videoCodecOf(uint32_t handler, uint32_t compression) {
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    // The stream's handler wins when the table knows it; a zero or unknown one falls back to the
    // header's compression code.
    const AVCodecID byHandler = handler ? av_codec_get_id(tables, handler) : AV_CODEC_ID_NONE;
    return byHandler != AV_CODEC_ID_NONE ? byHandler : av_codec_get_id(tables, compression);
}

// A packet over a copy of the data with the padding the decoders may read.
class PaddedPacket {
public:
    PaddedPacket() : packet_(av_packet_alloc()) {}

    // The returned packet points into bytes_ and holds until the next fill. It is not
    // reference-counted, so FFmpeg copies the data when it is sent and the buffer can be used
    // again. The unref also resets flags and time, so callers set those after filling.
    AVPacket* fill(const uint8_t* data, size_t size) {
        bytes_.assign(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        if (size)
            std::memcpy(bytes_.data(), data, size);
        av_packet_unref(packet_.get());
        packet_->data = bytes_.data();
        packet_->size = int(size);
        return packet_.get();
    }

private:
    PacketPtr packet_;
    std::vector<uint8_t> bytes_;
};

} // namespace

// ---------------------------------------------------------------------------------------------------

struct AudioDecoder::State {
    std::vector<uint8_t> format;
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    ContextPtr context;
    std::unique_ptr<AVCodecParserContext, ParserDeleter> parser;
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler;
    // What the present resampler was made for; meaningful only while `resampler` is set.
    int resamplerFormat = -1, resamplerRate = 0;
    AVChannelLayout resamplerLayout{};
    FramePtr frame{av_frame_alloc()};
    PaddedPacket packet;
    uint32_t lastSamples = 0; // of the last good packet, the length of a broken one's silence

    // Sample-sized blocks are gathered into packets of a useful length.
    size_t packetBytes() const {
        // A block of 4 bytes gives 4096, one of 6 gives 682 × 6 = 4092, and blocks from 256 bytes
        // up go one at a time. The result is a whole number of blocks. blockAlign must not be 0
        // here, which AudioDecoder::open ensures.
        return blockAlign >= 256 ? blockAlign : std::max<size_t>(1, 4096 / blockAlign) * blockAlign;
    }

    void configure(AVCodecContext& c) const {
        av_channel_layout_default(&c.ch_layout, channels);
        c.sample_rate = int(rate);
        c.block_align = blockAlign;
        c.bits_per_coded_sample = bits;
        c.codec_tag = tag;
        // The header counts average bytes per second: 16000 becomes 128000 bits.
        c.bit_rate = int64_t(le32(format, 8)) * 8;
        // The declared size of the codec's bytes is limited to what follows the 18-byte header: 22
        // declared in a format of 30 bytes gives 12. A format without that field gives 0.
        const size_t extra = std::min<size_t>(le16(format, 16), format.size() > 18 ? format.size() - 18 : 0);
        setExtraData(c, format.data() + 18, extra);
    }

    bool open() {
        context = openFirstDecoder(audioCodecOf(tag), [this](AVCodecContext& c) { configure(c); });
        if (!context)
            return false;
        // The parser is null for codecs that have none, and that decides between decodeParsed and
        // decodeBlocks.
        parser.reset(av_parser_init(context->codec_id));
        return true;
    }

    // Returns 0 once `resampler` fits the frame, else a negative code with no resampler left. Some
    // decoders change format, rate or layout within a stream, so this is checked for each frame.
    int resamplerFor(AVFrame& f) {
        if (resampler && resamplerFormat == f.format && resamplerRate == f.sample_rate &&
            av_channel_layout_compare(&resamplerLayout, &f.ch_layout) == 0)
            return 0;
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels);
        SwrContext* made = nullptr;
        int result = swr_alloc_set_opts2(&made, &out, AV_SAMPLE_FMT_S16, int(rate), &f.ch_layout,
                                         AVSampleFormat(f.format), f.sample_rate, 0, nullptr);
        // Ownership is taken before the result is looked at, so a failure below cannot leak it.
        resampler.reset(made);
        if (result >= 0)
            result = swr_init(made);
        if (result < 0) {
            resampler.reset();
            return result;
        }
        // Recorded only after success. A failed attempt leaves no resampler, so the next frame
        // tries again whatever these fields hold.
        resamplerFormat = f.format;
        resamplerRate = f.sample_rate;
        av_channel_layout_uninit(&resamplerLayout);
        return av_channel_layout_copy(&resamplerLayout, &f.ch_layout);
    }

    int append(AVFrame& f, std::vector<uint8_t>& out) {
        if (const int result = resamplerFor(f); result < 0)
            return result;
        // An upper bound that includes samples held back inside the resampler. The output grows by
        // that much and is then cut to what was made: 1024 stereo samples add 1024 × 4 = 4096
        // bytes. On failure it returns to its old size.
        const int room = swr_get_out_samples(resampler.get(), f.nb_samples);
        if (room < 0)
            return room;
        const size_t frameBytes = size_t(channels) * 2;
        const size_t at = out.size();
        out.resize(at + size_t(room) * frameBytes);
        uint8_t* target = out.data() + at;
        const int made = swr_convert(resampler.get(), &target, room,
                                     const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
        out.resize(at + size_t(std::max(made, 0)) * frameBytes);
        if (made >= 0)
            lastSamples = uint32_t(f.nb_samples);
        return std::min(made, 0);
    }

    // Zero bytes are silence in signed 16-bit samples. After a packet of 1152 samples in stereo
    // this adds 4608 bytes; before the first good frame it adds nothing.
    void appendSilence(std::vector<uint8_t>& out) const {
        out.resize(out.size() + size_t(lastSamples) * channels * 2, 0);
    }

    int decodePacket(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
        int result = avcodec_send_packet(context.get(), packet.fill(data, size));
        // A broken packet counts as decoded, with silence in its place, so that the sound after it
        // keeps its time.
        if (result == AVERROR_INVALIDDATA) {
            appendSilence(out);
            return 0;
        }
        if (result < 0)
            return result;
        // Takes frames until the decoder asks for more input. Stopping earlier could make it
        // refuse the next packet.
        for (;;) {
            result = avcodec_receive_frame(context.get(), frame.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return 0;
            if (result == AVERROR_INVALIDDATA) {
                appendSilence(out);
                continue;
            }
            if (result < 0)
                return result;
            result = append(*frame, out);
            av_frame_unref(frame.get());
            if (result < 0)
                return result;
        }
    }

    // The parser finds the packet borders and keeps an unfinished packet for the next call, so a
    // good run consumes the whole source even when it ends inside one. `consumed` moves before the
    // packet is decoded, so a packet that fails is not offered again.
    int decodeParsed(const uint8_t* source, size_t size, size_t& consumed, std::vector<uint8_t>& out) {
        while (consumed < size) {
            uint8_t* data = nullptr;
            int dataSize = 0;
            const int used = av_parser_parse2(
                parser.get(), context.get(), &data, &dataSize, source + consumed,
                int(std::min<size_t>(size - consumed, INT32_MAX)), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0)
                return used;
            consumed += size_t(used);
            if (dataSize > 0) {
                if (const int result = decodePacket(data, size_t(dataSize), out); result < 0)
                    return result;
            }
        }
        return 0;
    }

    // For codecs without a parser. With blocks of 4 bytes, 10001 bytes go out as 4096, 4096 and
    // 1808; the last byte stays unconsumed for the caller to offer again with more data. Unlike in
    // decodeParsed, a packet that fails is not counted as consumed.
    int decodeBlocks(const uint8_t* source, size_t size, size_t& consumed, std::vector<uint8_t>& out) {
        const size_t step = packetBytes();
        while (size - consumed >= blockAlign) {
            const size_t whole = (size - consumed) / blockAlign * blockAlign;
            const size_t n = std::min(whole, step);
            if (const int result = decodePacket(source + consumed, n, out); result < 0)
                return result;
            consumed += n;
        }
        return 0;
    }
};

AudioDecoder::AudioDecoder(std::vector<uint8_t> format) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.format = std::move(format);
    s.tag = le16(s.format, 0);
    s.channels = le16(s.format, 2);
    s.rate = le32(s.format, 4);
    s.bits = le16(s.format, 14);
    s.blockAlign = le16(s.format, 12);
    // A header without a block size gets that of one sample across the channels: 2 channels of 16
    // bits give 4 bytes. Too few bits still give 0, which open refuses.
    if (s.blockAlign == 0)
        s.blockAlign = uint16_t(s.channels * s.bits / 8);
}

AudioDecoder::~AudioDecoder() {
    // The layout is a plain C struct that may own memory, so no member destructor releases it.
    av_channel_layout_uninit(&state_->resamplerLayout);
}

bool AudioDecoder::open() {
    State& s = *state_;
    // PCM and float are the readers' own to copy.
    if (s.tag == 1 || s.tag == 3)
        return false;
    if (s.format.size() < 16 || s.channels == 0 || s.channels > 8 || s.rate == 0 || s.rate > 768000)
        return false;
    // The block size is a divisor in packetBytes and decodeBlocks.
    if (s.blockAlign == 0)
        return false;
    return s.open();
}

// Appends to `out` and leaves what is already there. `consumed` is set on failure too, so the
// caller can tell how far the source was used.
int AudioDecoder::decode(const uint8_t* source, size_t size, size_t& consumed, std::vector<uint8_t>& out) {
    consumed = 0;
    State& s = *state_;
    if (!s.context)
        return AVERROR(EINVAL);
    return s.parser ? s.decodeParsed(source, size, consumed, out)
                    : s.decodeBlocks(source, size, consumed, out);
}

// For a jump to another place in the stream. A parser cannot be emptied, so a new one takes its
// place, and dropping the resampler discards the samples it held from before the jump.
void AudioDecoder::flush() {
    State& s = *state_;
    if (!s.context)
        return;
    avcodec_flush_buffers(s.context.get());
    if (s.parser)
        s.parser.reset(av_parser_init(s.context->codec_id));
    s.resampler.reset();
}

// Builds the codec anew from the stored header. It does not repeat the header checks of open, so
// those must have passed before.
bool AudioDecoder::reopen() {
    State& s = *state_;
    s.parser.reset();
    s.resampler.reset();
    s.context.reset();
    return s.open();
}

uint16_t AudioDecoder::channels() const {
    return state_->channels;
}

uint32_t AudioDecoder::sampleRate() const {
    return state_->rate;
}

// 0 means that the length is not fixed or not known: a parsed stream carries it in its packets,
// and FFmpeg returns 0 when it cannot tell.
uint32_t AudioDecoder::samplesPerBlock() const {
    const State& s = *state_;
    if (!s.context || s.parser)
        return 0;
    return uint32_t(std::max(av_get_audio_frame_duration(s.context.get(), s.blockAlign), 0));
}

// ---------------------------------------------------------------------------------------------------

namespace {

AVPixelFormat pixelFormatOf(VideoDecoder::Output output) {
    switch (output) {
    case VideoDecoder::Output::Yuy2:
        return AV_PIX_FMT_YUYV422;
    case VideoDecoder::Output::Bgra:
        return AV_PIX_FMT_BGRA;
    case VideoDecoder::Output::Bgr:
        return AV_PIX_FMT_BGR24;
    }
    return AV_PIX_FMT_NONE;
}

int bytesPerPixel(VideoDecoder::Output output) {
    return output == VideoDecoder::Output::Yuy2 ? 2 : output == VideoDecoder::Output::Bgra ? 4 : 3;
}

// The full-range formats of old decoders, as their plain twins with the range said apart.
AVPixelFormat withoutRange(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

// Palette formats count as RGB, since their entries are RGB colours. A format unknown to the
// library has no descriptor and counts as not RGB.
bool isRgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor && (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

// What a scaler was made for; the output's size is the decoder's own.
struct ScalerSetting {
    AVPixelFormat source = AV_PIX_FMT_NONE, target = AV_PIX_FMT_NONE;
    int sourceRange = 0, targetRange = 0, matrix = 0;
    int width = 0, height = 0;
    // Compares all members, so a setting added here also leads to a new scaler when it changes.
    bool operator==(const ScalerSetting&) const = default;
};

// x / 255 rounded down, for x below 255 × 256, in the 16-bit steps that vector code has.
uint8_t divideBy255(uint16_t x) {
    return uint8_t((x + (x >> 8) + 1) >> 8);
}

// Full-range levels to video range, rounded to the nearest (the 127 added): luma 0..255 to
// 16 + v × 219 / 255, chroma to 128 + (v − 128) × 224 / 255, which is (v × 224 + 3968) / 255. Worked out
// rather than looked up, so the compiler makes vector code of the row.
uint8_t videoLuma(uint8_t v) {
    return uint8_t(16 + divideBy255(uint16_t(v * 219 + 127)));
}
// The neutral 128 stays 128 (32767 / 255), 0 becomes 16 and 255 becomes 240 (61215 / 255).
uint8_t videoChroma(uint8_t v) {
    return divideBy255(uint16_t(v * 224 + 3968 + 127));
}

// One row of YUY2 as interleaveYuy2Row gives it, from full-range samples brought to video range.
void interleaveYuy2RowToVideoRange(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                                   int width) {
    assert(width % 2 == 0);
    for (int x = 0; x < width / 2; ++x) {
        out[4 * x] = videoLuma(luma[2 * x]);
        out[4 * x + 1] = videoChroma(cb[x]);
        out[4 * x + 2] = videoLuma(luma[2 * x + 1]);
        out[4 * x + 3] = videoChroma(cr[x]);
    }
}

} // namespace

// width and height are the header's and fix the size of the output; the decoded frame may have
// another size, which the scaler evens out. `frame` counts as a picture only while haveFrame is
// set.
struct VideoDecoder::State {
    std::vector<uint8_t> format;
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0, handler = 0;
    ContextPtr context;
    FramePtr frame{av_frame_alloc()};
    PaddedPacket packet;
    std::unique_ptr<SwsContext, ScalerDeleter> scaler;
    ScalerSetting scalerSetting;
    std::vector<uint8_t> scratch;
    bool haveFrame = false;
    int64_t sent = 0; // frames fed since the last flush; each packet carries its count as its time

    void configure(AVCodecContext& c) const {
        c.width = width;
        c.height = height;
        c.bits_per_coded_sample = bitCount;
        c.codec_tag = compression;
        // biSize counts the codec's own bytes after the 40 of the header; a header that says 40 has them
        // after it.
        const size_t headerSize = le32(format, 0);
        // A header size of 48 in a format of 60 bytes gives 8 extra bytes; a size of 40 in a
        // format of 52 gives the 12 that follow. A size beyond the format is cut to it.
        const size_t end = headerSize > 40 ? std::min(headerSize, format.size()) : format.size();
        if (end > 40)
            setExtraData(c, format.data() + 40, end - 40);
    }

    bool open() {
        context =
            openFirstDecoder(videoCodecOf(handler, compression), [this](AVCodecContext& c) { configure(c); });
        haveFrame = false;
        sent = 0;
        return context != nullptr;
    }

    // `top` is the first picture row and `stride` the step to the next, negative for bottom-up
    // rows. Three ways, cheapest first: direct interleaving, scaling straight into the target,
    // scaling into scratch rows that are then copied.
    int convertRows(VideoDecoder::Output output, uint8_t* top, std::ptrdiff_t stride) {
        if (output == VideoDecoder::Output::Yuy2 && interleavesToYuy2()) {
            interleaveYuy2(top, stride);
            return 0;
        }
        if (!scalerFor(output))
            return AVERROR(EINVAL);
        const int rowBytes = bytesPerPixel(output) * width;
        if (writesInPlace(rowBytes, top, stride))
            return scaleInto(top, int(stride));
        // The scaler's vector code may write past a row's end: it fills rows of its own, which are then
        // copied.
        const int scratchStride = FFALIGN(rowBytes, 64);
        scratch.resize(size_t(scratchStride) * size_t(height) + 64);
        const int made = scaleInto(scratch.data(), scratchStride);
        if (made != 0)
            return made;
        for (int y = 0; y < height; ++y)
            std::memcpy(top + y * stride, scratch.data() + size_t(y) * size_t(scratchStride),
                        size_t(rowBytes));
        return 0;
    }

    // The scaler from the picture's format and range to the output's. The ranges are set before it is
    // made: a scaler made for equal ranges may take a shortcut that copies the levels as they are.
    bool scalerFor(VideoDecoder::Output output) {
        ScalerSetting wanted;
        // Full range can be said by the frame's colour range or by its pixel format; withoutRange
        // adds the second to the first.
        bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
        wanted.source = withoutRange(AVPixelFormat(frame->format), fullRange);
        wanted.sourceRange = fullRange ? 1 : 0;
        wanted.width = frame->width;
        wanted.height = frame->height;
        wanted.target = pixelFormatOf(output);
        // YUY2 rows are video range whatever the source; RGB is always full.
        wanted.targetRange = output == VideoDecoder::Output::Yuy2 ? 0 : 1;
        wanted.matrix = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        // A scaler that was dropped or failed to build is null, so an old scalerSetting cannot
        // pass for a match.
        if (scaler && wanted == scalerSetting)
            return true;
        scaler.reset(sws_alloc_context());
        if (!scaler)
            return false;
        SwsContext* made = scaler.get();
        // The source has the frame's size and the target the header's, so a difference between
        // them is scaled away here.
        const std::pair<const char*, int64_t> options[] = {
            {"srcw", wanted.width},
            {"srch", wanted.height},
            {"src_format", wanted.source},
            {"src_range", wanted.sourceRange},
            {"dstw", width},
            {"dsth", height},
            {"dst_format", wanted.target},
            {"dst_range", wanted.targetRange},
            {"sws_flags", SWS_BILINEAR},
        };
        for (const auto& [name, value] : options) {
            if (av_opt_set_int(made, name, value, 0) < 0) {
                scaler.reset();
                return false;
            }
        }
        if (sws_init_context(made, nullptr, nullptr) < 0) {
            scaler.reset();
            return false;
        }
        const int* coefficients = sws_getCoefficients(wanted.matrix);
        // The last three are brightness, contrast and saturation in 16.16 fixed point: no shift,
        // and 1.0 for both factors.
        sws_setColorspaceDetails(made, coefficients, wanted.sourceRange, coefficients, wanted.targetRange, 0,
                                 1 << 16, 1 << 16);
        scalerSetting = wanted;
        return true;
    }

    // Planar 4:2:0 and 4:2:2 pictures of the output's size are YUY2 rows without the scaler's detour: a
    // 4:2:0 chroma row serves both rows of its pair, as the scaler does it at video range, and full-range
    // levels are brought to video range on the way.
    bool interleavesToYuy2() const {
        bool fullRange = false;
        const AVPixelFormat format = withoutRange(AVPixelFormat(frame->format), fullRange);
        // An odd width has no partner for its last pixel, so it is left to the scaler.
        return (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUV422P) && frame->width == width &&
               frame->height == height && width % 2 == 0;
    }

    void interleaveYuy2(uint8_t* top, std::ptrdiff_t stride) const {
        bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
        // 1 for 4:2:0, where rows 0 and 1 read chroma row 0 and rows 2 and 3 read row 1; 0 for
        // 4:2:2, which has a chroma row for each luma row.
        const int chromaShift = withoutRange(AVPixelFormat(frame->format), fullRange) == AV_PIX_FMT_YUV420P;
        for (int y = 0; y < height; ++y) {
            const uint8_t* luma = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
            const uint8_t* cb = frame->data[1] + std::ptrdiff_t(y >> chromaShift) * frame->linesize[1];
            const uint8_t* cr = frame->data[2] + std::ptrdiff_t(y >> chromaShift) * frame->linesize[2];
            if (fullRange)
                interleaveYuy2RowToVideoRange(luma, cb, cr, top + y * stride, width);
            else
                interleaveYuy2Row(luma, cb, cr, top + y * stride, width);
        }
    }

    // Rows of whole 64-byte blocks, aligned, take the scaler's stores as they are.
    static bool writesInPlace(int rowBytes, const uint8_t* top, std::ptrdiff_t stride) {
        return rowBytes % 64 == 0 && stride >= rowBytes && stride % 32 == 0 && stride <= INT32_MAX &&
               reinterpret_cast<uintptr_t>(top) % 32 == 0;
    }

    int scaleInto(uint8_t* top, int stride) {
        const int made =
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, &top, &stride);
        // sws_scale returns the number of rows it made; fewer than the full height would leave old
        // rows in the target.
        return made == height ? 0 : AVERROR(EINVAL);
    }
};

// Two pixels share one pair of chroma samples: luma 10, 20 with cb 100 and cr 150 become 10, 100,
// 20, 150. `out` needs 2 × width bytes.
void interleaveYuy2Row(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width) {
    assert(width % 2 == 0);
    for (int x = 0; x < width / 2; ++x) {
        out[4 * x] = luma[2 * x];
        out[4 * x + 1] = cb[x];
        out[4 * x + 2] = luma[2 * x + 1];
        out[4 * x + 3] = cr[x];
    }
}

VideoDecoder::VideoDecoder(std::vector<uint8_t> format) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.format = std::move(format);
    s.width = int32_t(le32(s.format, 4));
    // In a bitmap header a negative height marks rows stored top-down. Only the size is kept; the
    // order of the output rows depends on the output format, not on this sign.
    s.height = std::abs(int32_t(le32(s.format, 8)));
    s.bitCount = le16(s.format, 14);
    s.compression = le32(s.format, 16);
}

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::open(uint32_t handler) {
    State& s = *state_;
    // The size limit also keeps the arithmetic in range: 16384 × 4 bytes × 16384 rows is 2^30.
    if (s.format.size() < 40 || s.width <= 0 || s.height <= 0 || s.width > 16384 || s.height > 16384)
        return false;
    s.handler = handler;
    return s.open();
}

bool VideoDecoder::accepts(Output output) const {
    const AVCodecContext* context = state_->context.get();
    if (!context)
        return false;
    // RGB pictures are not offered as YUY2. Some decoders learn their pixel format only from the
    // first packets; until then YUY2 is accepted, so the answer may change later.
    return output != Output::Yuy2 || context->pix_fmt == AV_PIX_FMT_NONE || !isRgb(context->pix_fmt);
}

// Passes on FFmpeg's code. AVERROR(EAGAIN) means that pictures have to be received before the
// decoder takes more input.
int VideoDecoder::send(const uint8_t* data, size_t size, bool keyFrame) {
    State& s = *state_;
    if (!s.context)
        return AVERROR(EINVAL);
    if (size == 0 || size > INT32_MAX)
        return AVERROR_INVALIDDATA;
    AVPacket* packet = s.packet.fill(data, size);
    packet->flags = keyFrame ? AV_PKT_FLAG_KEY : 0;
    // Numbers the calls from 0 since the last open or flush; the decoder hands the number on to
    // the picture, where pictureSource reads it. It is set after fill, which resets the packet.
    packet->pts = s.sent++;
    return avcodec_send_packet(s.context.get(), packet);
}

// The null packet tells the decoder that the input has ended, so that it gives out the pictures it
// still holds. Asking again yields AVERROR_EOF, which counts as success. Before new packets can be
// sent, flush has to be called.
int VideoDecoder::drain() {
    State& s = *state_;
    if (!s.context)
        return AVERROR(EINVAL);
    const int result = avcodec_send_packet(s.context.get(), nullptr);
    return result == AVERROR_EOF ? 0 : result;
}

// Returns 1 with a new picture, 0 when there is none for now or at the end, else a negative code.
// The previous picture is given up first, whatever the outcome.
int VideoDecoder::receive() {
    State& s = *state_;
    if (!s.context)
        return AVERROR(EINVAL);
    av_frame_unref(s.frame.get());
    s.haveFrame = false;
    const int result = avcodec_receive_frame(s.context.get(), s.frame.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
        return 0;
    if (result < 0)
        return result;
    s.haveFrame = true;
    return 1;
}

// Tells which sent packet the current picture came from, or -1. Codecs that reorder pictures can
// give them out in another order than their packets were sent, so counting the received ones would
// not do.
int64_t VideoDecoder::pictureSource() const {
    const State& s = *state_;
    return s.haveFrame && s.frame->pts != AV_NOPTS_VALUE ? s.frame->pts : -1;
}

// Fills a whole bitmap of height × stride bytes, with rows padded to 4 bytes: BGR 101 pixels wide
// has 303 bytes in a stride of 304. RGB rows go bottom-up, so the top row is the last in memory
// and the stride runs backwards; YUY2 goes top-down.
int VideoDecoder::convert(Output output, uint8_t* rows) {
    State& s = *state_;
    if (!s.haveFrame)
        return AVERROR(EINVAL);
    const size_t rowBytes = size_t(bytesPerPixel(output)) * size_t(s.width);
    const auto stride = std::ptrdiff_t((rowBytes + 3) & ~size_t(3));
    const bool bottomUp = output != Output::Yuy2;
    uint8_t* top = bottomUp ? rows + (s.height - 1) * stride : rows;
    const int result = s.convertRows(output, top, bottomUp ? -stride : stride);
    if (result != 0 || size_t(stride) == rowBytes)
        return result;
    // The rows' own bytes are all that is written above, so the padding is cleared to leave no old
    // memory in the bitmap.
    for (int y = 0; y < s.height; ++y)
        std::memset(rows + y * stride + rowBytes, 0, size_t(stride) - rowBytes);
    return 0;
}

// For a caller with a layout of its own; unlike convert it picks no row order and clears no
// padding.
int VideoDecoder::convertRows(Output output, uint8_t* top, std::ptrdiff_t stride) {
    State& s = *state_;
    if (!s.haveFrame)
        return AVERROR(EINVAL);
    return s.convertRows(output, top, stride);
}

// The scaler is kept, since it depends on the pictures' format and not on the place in the stream.
// The count starts over, so the numbers from pictureSource do too.
void VideoDecoder::flush() {
    State& s = *state_;
    if (!s.context)
        return;
    avcodec_flush_buffers(s.context.get());
    av_frame_unref(s.frame.get());
    s.haveFrame = false;
    s.sent = 0;
}

// Uses the stored header and handler again without repeating the size checks of open, so those
// must have passed before. The current picture is lost, even if the new codec fails to open.
bool VideoDecoder::reopen() {
    State& s = *state_;
    s.scaler.reset();
    s.context.reset();
    return s.open();
}

int32_t VideoDecoder::width() const {
    return state_->width;
}

int32_t VideoDecoder::height() const {
    return state_->height;
}

} // namespace Platform::Codec
