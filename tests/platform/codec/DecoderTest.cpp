/*
 * Encodes small audio and video streams, runs them through AudioDecoder and VideoDecoder and
 * checks the bytes that come out. An audio decoder is built from the stream's format bytes,
 * opened, and given data by decode(), which reports how much of it was used. A video decoder takes
 * packets through send(), hands out pictures while receive() returns 1, and is told of the end by
 * drain(); convert() or convertRows() then writes the received picture. Several tests fill the
 * output with a marker byte first, so that a write outside the picture shows.
 */
#include "platform/codec/Decoder.h"

#include "CodecStreams.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using Platform::Codec::AudioDecoder;
using Platform::Codec::VideoDecoder;

// Block-framed codecs use whole blocks only and leave the rest for the next call; a parser takes
// everything and keeps an unfinished frame itself.
TEST(AudioDecoder, ConsumesWholeBlocksOrAllThroughAParser) {
    struct Case {
        const char* encoder;
        bool parsed;
    };
    for (const Case& c : {Case{"adpcm_ima_wav", false}, Case{"pcm_mulaw", false}, Case{"libmp3lame", true}}) {
        SCOPED_TRACE(c.encoder);
        const TestSupport::EncodedAudio stream = TestSupport::encodeAudio(c.encoder, 2, 44100, 20000);
        if (stream.bytes.empty())
            continue;
        AudioDecoder decoder(stream.format);
        ASSERT_TRUE(decoder.open());
        // Three whole blocks and one byte more. A stereo mu-law block is 2 bytes, so the piece is
        // 7 bytes: the decoder must report 6 used and leave the last one to be sent again, while
        // the parser case must report the whole piece.
        const size_t piece = stream.blockAlign * 3 + 1;
        ASSERT_LE(piece, stream.bytes.size());
        size_t consumed = 0;
        std::vector<uint8_t> out;
        ASSERT_EQ(decoder.decode(stream.bytes.data(), piece, consumed, out), 0);
        EXPECT_EQ(consumed, c.parsed ? piece : piece - 1);
        // With two channels of 16-bit samples a frame is 4 bytes, so another remainder would mean
        // a frame cut in half.
        EXPECT_EQ(out.size() % 4, 0u);
    }
}

// The extensible tag names no codec of its own: the reader resolves the sub-format first.
TEST(AudioDecoder, TheExtensibleTagOpensNoCodec) {
    TestSupport::EncodedAudio stream = TestSupport::encodeAudio("adpcm_ima_wav", 1, 8000, 2000);
    ASSERT_FALSE(stream.format.empty());
    EXPECT_TRUE(AudioDecoder(stream.format).open());
    // The format tag is the first two bytes, low byte first, so these make it 0xFFFE.
    stream.format[0] = 0xFE;
    stream.format[1] = 0xFF;
    EXPECT_FALSE(AudioDecoder(stream.format).open());
}

// Block codecs tell the samples of a block; a codec framed by its parser tells none.
TEST(AudioDecoder, BlockCodecsTellTheirSamplesPerBlock) {
    struct Case {
        const char* encoder;
        int channels;
        uint32_t samples; // of a block of the encoder's size
    };
    // The ADPCM counts follow from 1024-byte blocks. Stereo IMA has 4 header bytes a channel; the
    // other 1016 bytes hold 1016 samples a channel and the header one more, 1017. Mono MS has a
    // 7-byte header; the other 1017 bytes hold 2034 samples and the header two more, 2036.
    for (const Case& c : {Case{"adpcm_ima_wav", 2, 1017}, Case{"adpcm_ms", 1, 2036}, Case{"pcm_mulaw", 2, 1},
                          Case{"libmp3lame", 2, 0}}) {
        SCOPED_TRACE(c.encoder);
        const TestSupport::EncodedAudio stream = TestSupport::encodeAudio(c.encoder, c.channels, 44100, 4000);
        if (stream.bytes.empty())
            continue;
        AudioDecoder decoder(stream.format);
        ASSERT_TRUE(decoder.open());
        EXPECT_EQ(decoder.samplesPerBlock(), c.samples);
    }
}

// Draining gives every picture held back, after which the decoder gives none until flushed; a reopened
// decoder starts over.
TEST(VideoDecoder, DrainGivesTheHeldPicturesAndReopenStartsOver) {
    const TestSupport::EncodedVideo stream = TestSupport::encodeVideo("mpeg4", 32, 16, 12, 12, 2);
    // Without reordering the decoder would have little reason to hold pictures back, and the count
    // taken before the drain would prove nothing.
    ASSERT_TRUE(stream.reordered);
    VideoDecoder decoder(stream.format);
    ASSERT_TRUE(decoder.open(0));
    // The second round sends the same stream to the same object after reopen(), so a drained state
    // or a picture left from the first would change its counts.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int pictures = 0;
        for (const TestSupport::Packet& p : stream.packets) {
            ASSERT_EQ(decoder.send(p.data.data(), p.data.size(), p.key), 0);
            while (decoder.receive() == 1)
                ++pictures;
        }
        EXPECT_LT(pictures, 12);
        ASSERT_EQ(decoder.drain(), 0);
        while (decoder.receive() == 1)
            ++pictures;
        EXPECT_EQ(pictures, 12);
        EXPECT_EQ(decoder.receive(), 0);
        // Once drained, the decoder refuses even a key packet with a negative result.
        EXPECT_LT(decoder.send(stream.packets[0].data.data(), stream.packets[0].data.size(), true), 0);
        ASSERT_TRUE(decoder.reopen());
    }
}

// A picture of another size than the header's is scaled to the header's rows, never written past them.
TEST(VideoDecoder, ConvertsToTheHeadersSize) {
    const TestSupport::EncodedVideo stream = TestSupport::encodeVideo("mjpeg", 64, 48, 1, 1, 0);
    std::vector<uint8_t> format = stream.format;
    const uint32_t width = 30, height = 10;
    // Width and height sit at bytes 4 and 8 of the format. The header now says 30x10 while the
    // packet still holds a 64x48 picture.
    std::memcpy(format.data() + 4, &width, 4);
    std::memcpy(format.data() + 8, &height, 4);
    VideoDecoder decoder(format);
    ASSERT_TRUE(decoder.open(0));
    ASSERT_EQ(decoder.send(stream.packets[0].data.data(), stream.packets[0].data.size(), true), 0);
    ASSERT_EQ(decoder.receive(), 1);
    // Rows of 24-bit pixels are padded to a multiple of 4: 90 bytes become 92, so the picture
    // takes 920 bytes and the 64 behind it are the guard.
    const size_t stride = (3 * width + 3) & ~3u;
    std::vector<uint8_t> rows(stride * height + 64, 0xAB);
    ASSERT_EQ(decoder.convert(VideoDecoder::Output::Bgr, rows.data()), 0);
    for (size_t i = stride * height; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], 0xAB) << i;
}

// Two pixels take four bytes, Y Cb Y Cr, so six pixels fill 12 bytes and the last two markers must
// survive.
TEST(VideoDecoder, Yuy2RowsPairLumaWithTheirChroma) {
    const uint8_t luma[] = {1, 2, 3, 4, 5, 6};
    const uint8_t cb[] = {11, 12, 13};
    const uint8_t cr[] = {21, 22, 23};
    std::vector<uint8_t> out(14, 0xAB);
    Platform::Codec::interleaveYuy2Row(luma, cb, cr, out.data(), 6);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 11, 2, 21, 3, 12, 4, 22, 5, 13, 6, 23, 0xAB, 0xAB}));
}

// YUY2 rows, whether interleaved straight from video-range 4:2:0 or scaled from full range of any chroma
// layout, hold the bars of every row at video range and neutral chroma; the padding of each row and
// what follows the last stay as they were.
TEST(VideoDecoder, Yuy2RowsHoldThePictureAndStayInsideTheirRows) {
    struct Case {
        const char* encoder;
        AVPixelFormat pixelFormat;
        int width, height;
        std::ptrdiff_t padding;
    };
    // 50x30 is no whole number of 16-pixel macroblocks, so the coded picture is larger than the
    // shown one and its extra columns must stay out of the rows. There a row has 100 bytes and 12
    // of padding, a stride of 112.
    const Case cases[] = {
        {"mpeg4", AV_PIX_FMT_YUV420P, 64, 48, 0},   {"mpeg4", AV_PIX_FMT_YUV420P, 50, 30, 12},
        {"mpeg4", AV_PIX_FMT_YUV420P, 96, 18, 32},  {"mjpeg", AV_PIX_FMT_YUVJ420P, 64, 48, 0},
        {"mjpeg", AV_PIX_FMT_YUVJ420P, 50, 30, 12}, {"mjpeg", AV_PIX_FMT_YUVJ422P, 64, 48, 0},
        {"mjpeg", AV_PIX_FMT_YUVJ422P, 50, 30, 12}, {"mjpeg", AV_PIX_FMT_YUVJ444P, 64, 48, 0},
    };
    constexpr int frame = 0x55; // light and dark bars in turn
    constexpr uint8_t untouched = 0xAB;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoder << " " << av_get_pix_fmt_name(c.pixelFormat) << " "
                                        << c.width << "x" << c.height);
        const TestSupport::EncodedVideo stream =
            TestSupport::encodeVideo(c.encoder, c.width, c.height, frame + 1, 1, 0, false, c.pixelFormat);
        ASSERT_FALSE(stream.packets.empty());
        VideoDecoder decoder(stream.format);
        ASSERT_TRUE(decoder.open(0));
        // The packet goes in alone, without those before it, so it has to be decodable by itself.
        // The drain then makes the decoder give the picture up without waiting for more input.
        const TestSupport::Packet& p = stream.packets[frame];
        ASSERT_EQ(decoder.send(p.data.data(), p.data.size(), true), 0);
        ASSERT_EQ(decoder.drain(), 0);
        ASSERT_EQ(decoder.receive(), 1);
        const std::ptrdiff_t rowBytes = 2 * c.width;
        const std::ptrdiff_t stride = rowBytes + c.padding;
        std::vector<uint8_t> rows(size_t(stride * c.height + 64), untouched);
        ASSERT_EQ(decoder.convertRows(VideoDecoder::Output::Yuy2, rows.data(), stride), 0);

        const bool fullRange = std::string(c.encoder) == "mjpeg";
        for (int y = 0; y < c.height; ++y) {
            const uint8_t* row = rows.data() + y * stride;
            for (int bar = 0; bar < c.width / TestSupport::kBarWidth; ++bar) {
                // Luma is read at the middle of a bar, away from the edges that lossy coding and
                // scaling blur.
                const int x = bar * TestSupport::kBarWidth + TestSupport::kBarWidth / 2;
                const int luma = TestSupport::barLuma(frame, x);
                ASSERT_NEAR(row[2 * x], fullRange ? 16 + luma * 219 / 255 : luma, 6)
                    << "row " << y << " bar " << bar;
            }
            for (std::ptrdiff_t i = 1; i < rowBytes; i += 2)
                ASSERT_NEAR(row[i], 128, 3) << "row " << y << " byte " << i;
            for (std::ptrdiff_t i = rowBytes; i < stride; ++i)
                ASSERT_EQ(row[i], untouched) << "row " << y << " padding " << i;
        }
        for (size_t i = size_t(stride * c.height); i < rows.size(); ++i)
            ASSERT_EQ(rows[i], untouched) << i;
    }
}

// The picture of a packet as the library's own decoder gives it.
std::unique_ptr<AVFrame, TestSupport::FrameFree> referencePicture(const char* decoder,
                                                                  const TestSupport::Packet& p) {
    std::unique_ptr<AVCodecContext, TestSupport::ContextFree> c(
        avcodec_alloc_context3(avcodec_find_decoder_by_name(decoder)));
    std::unique_ptr<AVFrame, TestSupport::FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, TestSupport::PacketFree> packet(av_packet_alloc());
    // The packet merely points at the bytes of p, which keeps owning them and must outlive this
    // call. The cast is needed because AVPacket has no const data pointer.
    packet->data = const_cast<uint8_t*>(p.data.data());
    packet->size = int(p.data.size());
    // The null packet ends the stream, so the picture comes out at once. A failure at any of these
    // steps gives null, which the caller asserts on.
    if (avcodec_open2(c.get(), c->codec, nullptr) < 0 || avcodec_send_packet(c.get(), packet.get()) < 0 ||
        avcodec_send_packet(c.get(), nullptr) < 0 || avcodec_receive_frame(c.get(), frame.get()) < 0)
        return nullptr;
    return frame;
}

// Full-range 4:2:0 and 4:2:2 pictures come to video range sample by sample, each level rounded: luma
// 0..255 to 16..235, chroma to 128 ± 112. A 4:2:0 chroma row serves both rows of its pair unblended,
// as it does at video range.
TEST(VideoDecoder, FullRangeRowsComeToVideoRangeSampleBySample) {
    // Rounding is to the nearest level: luma 128 gives 16 + 109.93, so 126; chroma 255 gives 128 +
    // 111.56, so 240.
    const auto lumaLevel = [](int v) { return int(std::lround(16 + v * 219.0 / 255.0)); };
    const auto chromaLevel = [](int v) { return int(std::lround(128 + (v - 128) * 224.0 / 255.0)); };
    for (const AVPixelFormat pixelFormat : {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P}) {
        SCOPED_TRACE(av_get_pix_fmt_name(pixelFormat));
        constexpr int width = 48, height = 32, frame = 0x2B;
        const TestSupport::EncodedVideo stream =
            TestSupport::encodeVideo("mjpeg", width, height, frame + 1, 1, 0, false, pixelFormat, true);
        ASSERT_FALSE(stream.packets.empty());
        const TestSupport::Packet& p = stream.packets[frame];
        // Both decoders get the same packet, so coding loss is the same on both sides and the
        // samples can be compared without a tolerance.
        const auto reference = referencePicture("mjpeg", p);
        ASSERT_TRUE(reference);
        VideoDecoder decoder(stream.format);
        ASSERT_TRUE(decoder.open(0));
        ASSERT_EQ(decoder.send(p.data.data(), p.data.size(), true), 0);
        ASSERT_EQ(decoder.drain(), 0);
        ASSERT_EQ(decoder.receive(), 1);
        std::vector<uint8_t> rows(size_t(width * 2 * height));
        ASSERT_EQ(decoder.convertRows(VideoDecoder::Output::Yuy2, rows.data(), width * 2), 0);

        // In 4:2:0 rows 0 and 1 both read chroma row 0; in 4:2:2 each row has its own, so nothing
        // is shifted.
        const int chromaShift = pixelFormat == AV_PIX_FMT_YUVJ420P ? 1 : 0;
        for (int y = 0; y < height; ++y) {
            const uint8_t* luma = reference->data[0] + y * reference->linesize[0];
            const uint8_t* cb = reference->data[1] + (y >> chromaShift) * reference->linesize[1];
            const uint8_t* cr = reference->data[2] + (y >> chromaShift) * reference->linesize[2];
            const uint8_t* row = rows.data() + y * width * 2;
            for (int x = 0; x < width; x += 2) {
                ASSERT_EQ(row[2 * x], lumaLevel(luma[x])) << "row " << y << " x " << x;
                ASSERT_EQ(row[2 * x + 1], chromaLevel(cb[x / 2])) << "row " << y << " x " << x;
                ASSERT_EQ(row[2 * x + 2], lumaLevel(luma[x + 1])) << "row " << y << " x " << x + 1;
                ASSERT_EQ(row[2 * x + 3], chromaLevel(cr[x / 2])) << "row " << y << " x " << x;
            }
        }
    }
}

} // namespace
