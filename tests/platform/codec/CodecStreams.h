#pragma once

// Compressed streams made in the tests by the library's own encoders, and readers of what the
// pictures and sounds carry.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

struct Packet {
    std::vector<uint8_t> data;
    bool key = false;
};

struct EncodedVideo {
    std::vector<Packet> packets; // in the order they are stored and fed
    std::vector<uint8_t> format; // BITMAPINFOHEADER and extra data
    uint32_t fourCC = 0;
    bool reordered = false; // some pictures come after later frames (B-frames)
};

struct EncodedAudio {
    std::vector<uint8_t> bytes;  // the packets one after another
    std::vector<uint8_t> format; // WAVEFORMATEX and extra data
    uint32_t blockAlign = 0;
};

constexpr int kBarWidth = 8;

// The picture of frame n shows n as eight bars of luma, bit k in band k: light for 1, dark for 0.
inline uint8_t barLuma(int32_t frame, int x) {
    return ((frame >> (x / kBarWidth)) & 1) ? 220 : 30;
}

// The number a decoded YUY2 picture shows in its middle row, or -1 when a bar is neither light nor dark.
inline int32_t frameOfYuy2(const uint8_t* rows, int width, int height) {
    const int stride = (width * 2 + 3) & ~3;
    const uint8_t* row = rows + size_t(height / 2) * stride;
    int32_t frame = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int y = row[2 * (bit * kBarWidth + kBarWidth / 2)];
        if (y > 170)
            frame |= 1 << bit;
        else if (y > 80)
            return -1;
    }
    return frame;
}

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Sends `frame` (null: the end) and collects what comes out.
template <class Take> inline void encodeStep(AVCodecContext* c, AVFrame* frame, Take&& take) {
    if (avcodec_send_frame(c, frame) < 0)
        return;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    while (avcodec_receive_packet(c, packet.get()) == 0) {
        take(*packet);
        av_packet_unref(packet.get());
    }
}

// `frames` pictures of the bars by the named encoder; empty when it does not exist. `bFrames` asks for
// reordered pictures, `gop` sets the key frame distance. Groups are closed unless `openGop`, as the
// encoders write them by default: then the pictures that follow a key frame may show before it.
// `pixelFormat` replaces the encoder's usual 4:2:0. The chroma is neutral, or with `stripedChroma` dark and
// light in turn from one chroma row to the next.
inline EncodedVideo encodeVideo(const char* encoder, int width, int height, int frames, int gop, int bFrames,
                                bool openGop = false, AVPixelFormat pixelFormat = AV_PIX_FMT_NONE,
                                bool stripedChroma = false) {
    EncodedVideo result;
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        return result;
    std::unique_ptr<AVCodecContext, ContextFree> c(avcodec_alloc_context3(codec));
    c->width = width;
    c->height = height;
    c->time_base = {1, 25};
    c->framerate = {25, 1};
    const bool jpeg = codec->id == AV_CODEC_ID_MJPEG;
    c->pix_fmt = pixelFormat != AV_PIX_FMT_NONE ? pixelFormat
                 : jpeg                         ? AV_PIX_FMT_YUVJ420P
                                                : AV_PIX_FMT_YUV420P;
    c->gop_size = gop;
    c->max_b_frames = bFrames;
    // Pictures before a key frame that lean on the group before it cannot be shown after a jump.
    if (bFrames && codec->id != AV_CODEC_ID_H264) {
        if (!openGop)
            c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        av_opt_set_int(c.get(), "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    }
    c->thread_count = 1;
    c->bit_rate = 2000000;
    if (codec->id == AV_CODEC_ID_H264) {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        if (openGop)
            av_opt_set(c->priv_data, "x264-params", "open-gop=1", 0);
    }
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return result;
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = c->pix_fmt;
    av_frame_get_buffer(frame.get(), 0);
    const AVPixFmtDescriptor* chroma = av_pix_fmt_desc_get(c->pix_fmt);
    int64_t lastPts = -1;
    auto take = [&](const AVPacket& p) {
        result.packets.push_back(
            {std::vector<uint8_t>(p.data, p.data + p.size), (p.flags & AV_PKT_FLAG_KEY) != 0});
        result.reordered |= p.pts < lastPts;
        lastPts = std::max(lastPts, p.pts);
    };
    for (int n = 0; n < frames; ++n) {
        av_frame_make_writable(frame.get());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = barLuma(n, x);
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < AV_CEIL_RSHIFT(height, chroma->log2_chroma_h); ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane],
                            stripedChroma ? (y % 2 ? 200 : 56) : 128,
                            size_t(AV_CEIL_RSHIFT(width, chroma->log2_chroma_w)));
        frame->pts = n;
        encodeStep(c.get(), frame.get(), take);
    }
    encodeStep(c.get(), nullptr, take);

    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    unsigned int tag = 0;
    av_codec_get_tag2(tables, codec->id, &tag);
    result.fourCC = tag;
    std::vector<uint8_t>& f = result.format;
    put32(f, uint32_t(40 + c->extradata_size));
    put32(f, uint32_t(width));
    put32(f, uint32_t(height));
    put16(f, 1);
    put16(f, 24);
    put32(f, tag);
    put32(f, uint32_t(width * height * 3));
    f.resize(40, 0);
    f.insert(f.end(), c->extradata, c->extradata + c->extradata_size);
    return result;
}

// The sample at index i of channel c of the test tone: a sine of 441 Hz (c = 0) or 882 Hz.
inline int16_t toneAt(uint64_t i, int channel, uint32_t rate) {
    const double hz = 441.0 * (channel + 1);
    return int16_t(std::lround(9000.0 * std::sin(2 * M_PI * hz * double(i) / rate)));
}

// `samples` of the tone by the named encoder; empty when it does not exist.
inline EncodedAudio encodeAudio(const char* encoder, int channels, uint32_t rate, int samples) {
    EncodedAudio result;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        return result;
    std::unique_ptr<AVCodecContext, ContextFree> c(avcodec_alloc_context3(codec));
    c->sample_rate = int(rate);
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_fmt = codec->sample_fmts[0];
    c->bit_rate = 128000;
    c->time_base = {1, int(rate)};
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return result;
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    auto take = [&](const AVPacket& p) { result.bytes.insert(result.bytes.end(), p.data, p.data + p.size); };
    for (int at = 0; at < samples; at += frameSize) {
        frame->nb_samples = std::min(frameSize, samples - at);
        if (c->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            frame->nb_samples = frameSize; // the last frame padded with silence
        frame->format = c->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        frame->sample_rate = int(rate);
        av_frame_get_buffer(frame.get(), 0);
        for (int i = 0; i < frame->nb_samples; ++i) {
            for (int ch = 0; ch < channels; ++ch) {
                const int16_t v = at + i < samples ? toneAt(uint64_t(at + i), ch, rate) : 0;
                switch (c->sample_fmt) {
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(frame->data[0])[i * channels + ch] = v;
                    break;
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<int16_t*>(frame->data[ch])[i] = v;
                    break;
                case AV_SAMPLE_FMT_S32P:
                    reinterpret_cast<int32_t*>(frame->data[ch])[i] = int32_t(v) << 16;
                    break;
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float*>(frame->data[ch])[i] = float(v) / 32768.0f;
                    break;
                default:
                    return {};
                }
            }
        }
        frame->pts = at;
        encodeStep(c.get(), frame.get(), take);
        av_frame_unref(frame.get());
    }
    encodeStep(c.get(), nullptr, take);

    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    unsigned int tag = 0;
    av_codec_get_tag2(tables, codec->id, &tag);
    result.blockAlign = c->block_align > 0 ? uint32_t(c->block_align) : 1;
    std::vector<uint8_t>& f = result.format;
    put16(f, tag);
    put16(f, uint32_t(channels));
    put32(f, rate);
    // Block codecs give their true byte rate from the block; the others from the bit rate.
    const bool blocks = c->block_align > 1 && c->frame_size > 0;
    put32(f, blocks ? uint32_t(uint64_t(c->block_align) * rate / uint32_t(c->frame_size))
                    : uint32_t(c->bit_rate / 8));
    put16(f, result.blockAlign);
    put16(f, uint32_t(std::max(c->bits_per_coded_sample, 0)));
    put16(f, uint32_t(c->extradata_size));
    f.insert(f.end(), c->extradata, c->extradata + c->extradata_size);
    return result;
}

} // namespace TestSupport
