#include "platform/codec/Decoder.h"

#include "CodecStreams.h"

#include <gtest/gtest.h>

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
        const size_t piece = stream.blockAlign * 3 + 1;
        ASSERT_LE(piece, stream.bytes.size());
        size_t consumed = 0;
        std::vector<uint8_t> out;
        ASSERT_EQ(decoder.decode(stream.bytes.data(), piece, consumed, out), 0);
        EXPECT_EQ(consumed, c.parsed ? piece : piece - 1);
        EXPECT_EQ(out.size() % 4, 0u);
    }
}

// Draining gives every picture held back, after which the decoder gives none until flushed; a reopened
// decoder starts over.
TEST(VideoDecoder, DrainGivesTheHeldPicturesAndReopenStartsOver) {
    const TestSupport::EncodedVideo stream = TestSupport::encodeVideo("mpeg4", 32, 16, 12, 12, 2);
    ASSERT_TRUE(stream.reordered);
    VideoDecoder decoder(stream.format);
    ASSERT_TRUE(decoder.open(0));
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
        EXPECT_LT(decoder.send(stream.packets[0].data.data(), stream.packets[0].data.size(), true), 0);
        ASSERT_TRUE(decoder.reopen());
    }
}

// A picture of another size than the header's is scaled to the header's rows, never written past them.
TEST(VideoDecoder, ConvertsToTheHeadersSize) {
    const TestSupport::EncodedVideo stream = TestSupport::encodeVideo("mjpeg", 64, 48, 1, 1, 0);
    std::vector<uint8_t> format = stream.format;
    const uint32_t width = 30, height = 10;
    std::memcpy(format.data() + 4, &width, 4);
    std::memcpy(format.data() + 8, &height, 4);
    VideoDecoder decoder(format);
    ASSERT_TRUE(decoder.open(0));
    ASSERT_EQ(decoder.send(stream.packets[0].data.data(), stream.packets[0].data.size(), true), 0);
    ASSERT_EQ(decoder.receive(), 1);
    const size_t stride = (3 * width + 3) & ~3u;
    std::vector<uint8_t> rows(stride * height + 64, 0xAB);
    ASSERT_EQ(decoder.convert(VideoDecoder::Output::Bgr, rows.data()), 0);
    for (size_t i = stride * height; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], 0xAB) << i;
}

} // namespace
