/*
 * Reads media files back through FFmpeg's libraries, so that tests can compare what an independent
 * demuxer and decoder find with what was written. One path walks all packets of a file and gathers
 * its stream parameters, picture packets and sound; the other decodes a single picture into
 * tightly packed rows. Each call opens the file anew and shares no state with another.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// What the system's demuxer finds in a file: stream parameters, the video packets and the whole
// audio as bytes.
struct LibavFile {
    // Set last in read(), so a file that fails to open or lacks a video or an audio stream leaves
    // it false.
    bool opened = false;
    int width = 0, height = 0;
    int64_t videoFrames = 0; // packets, empty ones included
    AVRational frameRate{0, 1};
    int sampleRate = 0, channels = 0;
    AVCodecID videoCodec = AV_CODEC_ID_NONE, audioCodec = AV_CODEC_ID_NONE;
    std::vector<std::string> videoPackets;
    std::vector<int64_t> videoTimes; // in frames
    std::string audio;

    // `onVideo` sees each video packet instead of keeping it, for files too large to hold.
    using VideoCheck = std::function<void(int64_t index, const uint8_t* data, int size)>;
    static LibavFile read(const std::string& path, const VideoCheck& onVideo = nullptr) {
        LibavFile file;
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0)
            return file;
        // Holds the address of `context`, since avformat_close_input takes a pointer to the
        // pointer; it closes the input on the early returns below as well.
        std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closer(&context, avformat_close_input);
        if (avformat_find_stream_info(context, nullptr) < 0)
            return file;
        const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int audio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // av_find_best_stream gives a negative error code when there is no such stream; both kinds
        // are required, so a silent file counts as not opened.
        if (video < 0 || audio < 0)
            return file;
        const AVCodecParameters* v = context->streams[video]->codecpar;
        const AVCodecParameters* a = context->streams[audio]->codecpar;
        file.width = v->width;
        file.height = v->height;
        file.videoCodec = v->codec_id;
        file.frameRate = context->streams[video]->avg_frame_rate;
        file.sampleRate = a->sample_rate;
        file.channels = a->ch_layout.nb_channels;
        file.audioCodec = a->codec_id;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            const auto* bytes = reinterpret_cast<const char*>(packet->data);
            if (packet->stream_index == video) {
                // The index passed is the count before this packet, so the first one is 0. The
                // bytes belong to the packet and are gone after the unref below: a callback must
                // copy what it wants to keep.
                if (onVideo)
                    onVideo(file.videoFrames, packet->data, packet->size);
                else
                    file.videoPackets.emplace_back(bytes, size_t(packet->size));
                // Kept in both modes, so entry i belongs to packet i even when `onVideo` leaves
                // videoPackets empty.
                file.videoTimes.push_back(packet->pts);
                ++file.videoFrames;
            } else if (packet->stream_index == audio) {
                file.audio.append(bytes, size_t(packet->size));
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        file.opened = true;
        return file;
    }
};

// Decodes one uncompressed AVI picture packet with the system's decoder into top-down BGR24 rows.
inline std::string decodeBgr24(const std::string& path, int wantedPacket) {
    // Packets are counted from 0 among the video packets. The result is empty when the file
    // doesn't open, has too few packets, or the wanted one doesn't decode to BGR24.
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0)
        return {};
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closer(&context, avformat_close_input);
    avformat_find_stream_info(context, nullptr);
    const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters* parameters = context->streams[video]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, parameters);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::string rows;
    int seen = 0;
    while (rows.empty() && av_read_frame(context, packet) >= 0) {
        // The order of the conditions matters: `seen` advances for video packets only, so with
        // wantedPacket 2 the third picture is decoded whatever audio lies between.
        if (packet->stream_index == video && seen++ == wantedPacket &&
            avcodec_send_packet(decoder, packet) == 0 && avcodec_receive_frame(decoder, frame) == 0 &&
            frame->format == AV_PIX_FMT_BGR24) {
            // Rows are copied one by one because linesize may include padding, or be negative for
            // a picture stored bottom-up. A width of 320 gives 960 bytes per row.
            for (int y = 0; y < frame->height; ++y)
                rows.append(reinterpret_cast<const char*>(frame->data[0] + ptrdiff_t(y) * frame->linesize[0]),
                            size_t(frame->width) * 3);
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return rows;
}

} // namespace TestSupport
