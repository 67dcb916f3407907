/*
 * Drives Media::VideoDecompressor and Media::AudioDecompressor with streams encoded on the spot by
 * the TestSupport helpers, whose pictures reveal their frame number and whose audio is a known
 * tone. A video decoder is opened, begun with an output format, fed packets and emptied through
 * takePicture until that returns false; drain brings out what the codec held back. An audio
 * decoder takes bytes through the pointer insertSourceData returns, then decode and takeOutput
 * follow. A fault raised inside a codec call must surface as an exception, after which the same
 * object decodes again.
 */
#include "media/Decompressor.h"

#include "CodecStreams.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using TestSupport::EncodedAudio;
using TestSupport::EncodedVideo;

// A little-endian FourCC: the bytes 59 55 59 32 spell YUY2.
constexpr uint32_t kYuy2 = 0x32595559;
constexpr int kWidth = 64, kHeight = 48;

// gop and bFrames go to the encoder: the spacing of key frames and the number of B-frames.
// B-frames make the decode order differ from the display order, which is what the frame order test
// needs.
struct VideoCase {
    const char* encoder;
    int gop;
    int bFrames;
};

std::ostream& operator<<(std::ostream& out, const VideoCase& c) {
    return out << c.encoder << " b" << c.bFrames;
}

class VideoDecode : public ::testing::TestWithParam<VideoCase> {
protected:
    void SetUp() override {
        const VideoCase& c = GetParam();
        stream = TestSupport::encodeVideo(c.encoder, kWidth, kHeight, 40, c.gop, c.bFrames);
        // Skipping in SetUp also keeps the test body from running, so the bodies can rely on an
        // open decoder and a stream with packets.
        if (stream.packets.empty())
            GTEST_SKIP() << "the library has no " << c.encoder << " encoder";
        if (c.bFrames) {
            // Without reordered pictures the order check would prove little, so a case that asks
            // for B-frames has to produce them.
            ASSERT_TRUE(stream.reordered) << "the encoder made no reordered pictures";
        }
        decoder = std::make_unique<Media::VideoDecompressor>(stream.format);
        ASSERT_TRUE(decoder->open(0));
        ASSERT_TRUE(decoder->begin(kYuy2, 16));
    }

    // The frames whose pictures come out, feeding from key frame `first` to the end and draining.
    std::vector<int32_t> framesFrom(size_t first) {
        // Decoding begins anew after restart, so first must be a key frame. After a packet takeAll
        // may find no picture or several, because a reordering codec holds some back; drain
        // releases the rest at the end. The frame number is read from the picture itself, so the
        // list shows the true output order.
        std::vector<int32_t> shown;
        decoder->restart();
        auto takeAll = [&] {
            while (decoder->takePicture(true)) {
                EXPECT_NE(decoder->output(), nullptr);
                if (decoder->output())
                    shown.push_back(TestSupport::frameOfYuy2(decoder->output(), kWidth, kHeight));
            }
        };
        for (size_t i = first; i < stream.packets.size(); ++i) {
            const TestSupport::Packet& p = stream.packets[i];
            // The last argument is true for a packet that is not a key frame.
            EXPECT_TRUE(decoder->decode(p.data.data(), int32_t(p.data.size()), !p.key)) << "frame " << i;
            takeAll();
        }
        decoder->drain();
        takeAll();
        return shown;
    }

    static std::vector<int32_t> count(int32_t from, int32_t to) {
        std::vector<int32_t> numbers;
        for (int32_t n = from; n < to; ++n)
            numbers.push_back(n);
        return numbers;
    }

    EncodedVideo stream;
    std::unique_ptr<Media::VideoDecompressor> decoder;
};

// From every key frame f, the k-th picture out is frame f + k, whatever the codec holds back.
TEST_P(VideoDecode, PicturesComeOutInFrameOrderFromEveryKeyFrame) {
    const auto total = int32_t(stream.packets.size());
    int keys = 0;
    for (int32_t f = total - 1; f >= 0; --f) {
        if (!stream.packets[size_t(f)].key)
            continue;
        ++keys;
        EXPECT_EQ(framesFrom(size_t(f)), count(f, total)) << "from key frame " << f;
    }
    EXPECT_GT(keys, 1);
}

// A broken packet is refused or gives some picture; it never ends the program, and the next key frame
// decodes as before.
TEST_P(VideoDecode, BrokenPacketsDoNotCrash) {
    // The fixed seed breaks the same bits on each run. Every packet gives two broken ones, one
    // with up to eight flipped bits and one cut to its first third; a packet of pure noise follows
    // them.
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> broken;
    for (const TestSupport::Packet& p : stream.packets) {
        std::vector<uint8_t> flipped = p.data;
        for (int i = 0; i < 8; ++i)
            flipped[random() % flipped.size()] ^= uint8_t(1 << (random() % 8));
        broken.push_back(flipped);
        broken.push_back(std::vector<uint8_t>(p.data.begin(), p.data.begin() + long(p.data.size() / 3)));
    }
    std::vector<uint8_t> noise(500);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    broken.push_back(noise);
    decoder->restart();
    for (const std::vector<uint8_t>& b : broken) {
        decoder->decode(b.data(), int32_t(b.size()), false);
        while (decoder->takePicture(true)) {
        }
    }
    EXPECT_EQ(framesFrom(0), count(0, int32_t(stream.packets.size())));
}

// A fault inside the codec call comes back as the structured-exception report; the decoder is opened
// afresh and decodes again.
TEST_P(VideoDecode, FaultInsideTheCallIsReportedAndTheDecoderReopened) {
    // raise is run inside the guarded codec call through setCallSeam. The expected codes are the
    // Windows ones: 0xC0000005 for an access violation, 0xC0000094 for an integer division by zero
    // and 0xE06D7363 for a C++ exception, so signals and exceptions share one form of report.
    struct Fault {
        const char* name;
        void (*raise)();
        const char* code;
    };
    const Fault faults[] = {
        {"segfault", [] { std::raise(SIGSEGV); }, "Code: 0xC0000005"},
        {"divide", [] { std::raise(SIGFPE); }, "Code: 0xC0000094"},
        {"throw", [] { throw std::runtime_error("inside"); }, "Code: 0xE06D7363"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        decoder->restart();
        const TestSupport::Packet& p = stream.packets[0];
        decoder->setCallSeam(fault.raise);
        try {
            decoder->decode(p.data.data(), int32_t(p.data.size()), false);
            ADD_FAILURE() << "no report";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("ICSendMessage() structured exception"), std::string::npos) << text;
            EXPECT_NE(text.find(fault.code), std::string::npos) << text;
            EXPECT_NE(text.find("[Place]\nMedia::VideoDecompressor::decode()"), std::string::npos) << text;
        }
        // Cleared before decoding goes on, so that framesFrom does not meet the same fault.
        decoder->setCallSeam(nullptr);
        EXPECT_EQ(framesFrom(0), count(0, int32_t(stream.packets.size())));
    }
}

// The last argument names each instance after its encoder, which works because these names use
// only letters, digits and underscores, as gtest requires. The cases run from no B-frames to
// three.
INSTANTIATE_TEST_SUITE_P(Codecs, VideoDecode,
                         ::testing::Values(VideoCase{"mjpeg", 1, 0}, VideoCase{"mpeg4", 10, 2},
                                           VideoCase{"libx264", 12, 3}),
                         [](const auto& info) { return std::string(info.param.encoder); });

// YUY2 rows are video range: a full-range source (JPEG) is scaled down, a video-range one kept; RGB
// rows are full range either way.
TEST(VideoDecompressor, Yuy2IsVideoRangeAndRgbFullRange) {
    // The bars have luma 220 and 30. Full range scaled to video range gives 16 + 220 * 219 / 255 =
    // 204 and 41; video range widened for RGB gives 204 * 255 / 219 = 237 and 16, all in integer
    // division.
    struct Case {
        const char* encoder;
        uint32_t compression;
        uint16_t bits;
        int light, dark; // the luma of the bars, or their blue in RGB
    };
    const Case cases[] = {
        {"mjpeg", kYuy2, 16, 16 + 220 * 219 / 255, 16 + 30 * 219 / 255},
        {"mpeg4", kYuy2, 16, 220, 30},
        {"mjpeg", 0, 32, 220, 30},
        {"mpeg4", 0, 32, (220 - 16) * 255 / 219, (30 - 16) * 255 / 219},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoder << " bits " << c.bits);
        const EncodedVideo stream = TestSupport::encodeVideo(c.encoder, kWidth, kHeight, 2, 1, 0);
        ASSERT_FALSE(stream.packets.empty());
        Media::VideoDecompressor decoder(stream.format);
        ASSERT_TRUE(decoder.open(0));
        ASSERT_TRUE(decoder.begin(c.compression, c.bits));
        const TestSupport::Packet& p = stream.packets[1]; // frame 1: bar 0 light, bar 1 dark
        ASSERT_TRUE(decoder.decode(p.data.data(), int32_t(p.data.size()), false));
        decoder.drain();
        ASSERT_TRUE(decoder.takePicture(true));
        // Samples the middle row at the centres of bars 0 and 1, away from blurred edges. The
        // first byte of a pixel is the luma in YUY2 and the blue in 32-bit RGB. Rows need no
        // padding at this width: 64 pixels make 128 or 256 bytes.
        const uint8_t* row = decoder.output() + size_t(kHeight / 2) * (c.bits / 8) * kWidth;
        const int step = c.bits / 8;
        EXPECT_NEAR(row[step * (TestSupport::kBarWidth / 2)], c.light, 4);
        EXPECT_NEAR(row[step * (TestSupport::kBarWidth * 3 / 2)], c.dark, 4);
    }
}

// The outputs a decoder offers and the size of their DIB rows.
TEST(VideoDecompressor, BeginSetsTheOutputRows) {
    struct Case {
        int width, height;
        uint32_t compression;
        uint16_t bits;
        bool begins;
        uint16_t outBits;
        uint32_t imageSize;
    };
    // Rows are padded to a multiple of 4 bytes: 101 pixels of 24 bits are 303 bytes, padded to
    // 304, and 304 * 50 = 15200; in YUY2 202 become 204, giving 10200. The depth must fit the
    // format, so YUY2 with 32 bits is refused.
    const Case cases[] = {
        {100, 50, 0, 32, true, 32, 20000},      {101, 50, 0, 24, true, 24, 15200},
        {101, 50, kYuy2, 16, true, 16, 10200},  {100, 50, 0, 0, true, 24, 15000}, // the source's 24 bits
        {100, 50, 0, 16, false, 0, 0},          {100, 50, kYuy2, 32, false, 0, 0},
        {100, 50, 0x3231564E, 12, false, 0, 0}, // NV12 is not offered
    };
    const EncodedVideo mjpeg = TestSupport::encodeVideo("mjpeg", 16, 16, 1, 1, 0);
    ASSERT_FALSE(mjpeg.packets.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bits " << c.bits);
        std::vector<uint8_t> format = mjpeg.format;
        // Offsets 4 and 8 are width and height in a BITMAPINFOHEADER. No packet is decoded, so the
        // stream's real size of 16 x 16 does not matter.
        std::memcpy(format.data() + 4, &c.width, 4);
        std::memcpy(format.data() + 8, &c.height, 4);
        Media::VideoDecompressor decoder(format);
        ASSERT_TRUE(decoder.open(0));
        ASSERT_EQ(decoder.begin(c.compression, c.bits), c.begins);
        if (!c.begins)
            continue;
        EXPECT_EQ(decoder.outputFormat().biBitCount, c.outBits);
        EXPECT_EQ(decoder.outputFormat().biSizeImage, c.imageSize);
        EXPECT_EQ(decoder.outputFormat().biHeight, c.height);
    }
}

// The codec comes from the handler FourCC, else from the compression; unknown ones and broken headers
// open nothing.
TEST(VideoDecompressor, OpensByHandlerThenByCompression) {
    const EncodedVideo mjpeg = TestSupport::encodeVideo("mjpeg", 16, 16, 1, 1, 0);
    ASSERT_FALSE(mjpeg.packets.empty());
    auto withCompression = [&](uint32_t compression, uint32_t width = 16) {
        std::vector<uint8_t> format = mjpeg.format;
        std::memcpy(format.data() + 16, &compression, 4);
        std::memcpy(format.data() + 4, &width, 4);
        return format;
    };
    constexpr uint32_t kMjpg = 0x47504A4D, kNone = 0x5A5A5A5A;
    struct Case {
        const char* name;
        std::vector<uint8_t> format;
        uint32_t handler;
        bool opens;
    };
    // Handler 0 leaves the choice to the compression, and a handler that names no codec falls back
    // to it as well. The compression's letters may be upper or lower case. The short header has 30
    // bytes where a BITMAPINFOHEADER needs 40.
    const Case cases[] = {
        {"compression", withCompression(kMjpg), 0, true},
        {"lower-case compression", withCompression(0x67706A6D), 0, true},
        {"handler", withCompression(kNone), kMjpg, true},
        {"unknown handler", withCompression(kMjpg), kNone, true},
        {"unknown", withCompression(kNone), kNone, false},
        {"short header", std::vector<uint8_t>(mjpeg.format.begin(), mjpeg.format.begin() + 30), kMjpg, false},
        {"empty", {}, kMjpg, false},
        {"too wide", withCompression(kMjpg, 16385), 0, false},
        {"no width", withCompression(kMjpg, 0), 0, false},
    };
    for (const Case& c : cases) {
        Media::VideoDecompressor decoder(c.format);
        EXPECT_EQ(decoder.open(c.handler), c.opens) << c.name;
    }
}

// A picture nobody asked for leaves no stale rows: before the first picture there is no output.
TEST(VideoDecompressor, NoPictureBeforeOneIsKept) {
    const EncodedVideo mjpeg = TestSupport::encodeVideo("mjpeg", kWidth, kHeight, 2, 1, 0);
    ASSERT_FALSE(mjpeg.packets.empty());
    Media::VideoDecompressor decoder(mjpeg.format);
    ASSERT_TRUE(decoder.open(0));
    ASSERT_TRUE(decoder.begin(0, 32));
    EXPECT_EQ(decoder.output(), nullptr);
    ASSERT_TRUE(decoder.decode(mjpeg.packets[0].data.data(), int32_t(mjpeg.packets[0].data.size()), false));
    // With false the picture is taken off the decoder but not kept, so output stays null. It is
    // gone after that, which is why the next call finds none.
    EXPECT_TRUE(decoder.takePicture(false));
    EXPECT_EQ(decoder.output(), nullptr);
    EXPECT_FALSE(decoder.takePicture(true));
}

// ---------------------------------------------------------------------------------------------------

struct AudioCase {
    const char* encoder;
    int channels;
    uint32_t rate;
    int tolerance; // largest sample difference; 0 compares loudness and pitch only (a lossy transform)
    int delay;     // samples the decoder gives before the tone
};

class AudioDecode : public ::testing::TestWithParam<AudioCase> {
protected:
    void SetUp() override {
        const AudioCase& c = GetParam();
        stream = TestSupport::encodeAudio(c.encoder, c.channels, c.rate, kSamples);
        if (stream.bytes.empty())
            GTEST_SKIP() << "the library has no " << c.encoder << " encoder";
        decoder = std::make_unique<Media::AudioDecompressor>(stream.format);
        ASSERT_TRUE(decoder->open());
    }

    // Feeds the stream in pieces of `piece` bytes and collects the samples.
    std::vector<int16_t> decodeAll(size_t piece) {
        // insertSourceData makes room for n bytes and returns where to write them; decode turns
        // them into samples and takeOutput hands those over. The 1 MiB output is ample even when
        // the whole stream comes in one piece, since one second of 44100 Hz stereo is 176400
        // bytes. Samples are 16-bit, hence got / 2.
        std::vector<int16_t> samples;
        std::vector<uint8_t> out(1 << 20);
        for (size_t at = 0; at < stream.bytes.size(); at += piece) {
            const auto n = uint32_t(std::min(piece, stream.bytes.size() - at));
            std::memcpy(decoder->insertSourceData(n), stream.bytes.data() + at, n);
            decoder->decode();
            const uint32_t got = decoder->takeOutput(out.data(), uint32_t(out.size()));
            EXPECT_EQ(got % (2 * GetParam().channels), 0u);
            const auto* s = reinterpret_cast<const int16_t*>(out.data());
            samples.insert(samples.end(), s, s + got / 2);
        }
        return samples;
    }

    static constexpr int kSamples = 44100;
    EncodedAudio stream;
    std::unique_ptr<Media::AudioDecompressor> decoder;
};

TEST_P(AudioDecode, SamplesFollowTheToneWithinTheCodecsTolerance) {
    const AudioCase& c = GetParam();
    // 997 is prime, so its pieces cut through the blocks of a block codec and the decoder has to
    // join them again; the last size hands over everything at once.
    for (size_t piece : {size_t(997), size_t(4096), stream.bytes.size()}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        decoder->clearSource();
        const std::vector<int16_t> samples = decodeAll(piece);
        const size_t frames = samples.size() / size_t(c.channels);
        // Codecs that work in whole frames may end early or late: up to 2048 samples may be
        // missing and up to 4096 added.
        ASSERT_GE(frames + 2048, size_t(kSamples));
        ASSERT_LE(frames, size_t(kSamples) + 4096);
        for (int ch = 0; ch < c.channels; ++ch) {
            double energy = 0, expected = 0;
            int crossings = 0, worst = 0;
            // Subtracting the delay keeps i + c.delay below frames. Starting at 1000 leaves the
            // codec's first samples out of the comparison and keeps i - 1 in range.
            const size_t end = std::min(frames, size_t(kSamples)) - size_t(c.delay);
            for (size_t i = 1000; i < end; ++i) {
                const int got = samples[(i + size_t(c.delay)) * size_t(c.channels) + size_t(ch)];
                const int want = TestSupport::toneAt(i, ch, c.rate);
                worst = std::max(worst, std::abs(got - want));
                energy += double(got) * got;
                expected += double(want) * want;
                const int before = samples[(i - 1 + size_t(c.delay)) * size_t(c.channels) + size_t(ch)];
                crossings += (before < 0) != (got < 0);
            }
            if (c.tolerance) {
                EXPECT_LE(worst, c.tolerance) << "channel " << ch;
            }
            EXPECT_NEAR(energy / expected, 1.0, 0.1) << "channel " << ch;
            // A sine crosses zero twice per cycle, and channel ch plays 441 * (ch + 1) Hz. For
            // mu-law at 22050 Hz with all 44100 samples that is 2 * 441 * 43100 / 22050 = 1724
            // crossings, give or take 38. This catches a wrong pitch or swapped channels even
            // where samples are not compared.
            const double tone = 2.0 * 441.0 * (ch + 1) * double(end - 1000) / c.rate;
            EXPECT_NEAR(crossings, tone, tone * 0.02 + 4) << "channel " << ch;
        }
    }
}

// Broken data gives silence or a report, never a crash.
TEST_P(AudioDecode, BrokenDataDoesNotCrash) {
    std::mt19937 random(3);
    std::vector<uint8_t> bytes = stream.bytes;
    for (int i = 0; i < 200; ++i)
        bytes[random() % bytes.size()] ^= uint8_t(1 << (random() % 8));
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 3000 && i < bytes.size(); ++i)
        bytes[i] = uint8_t(random());
    std::vector<uint8_t> out(1 << 20);
    for (size_t at = 0; at < bytes.size(); at += 1500) {
        const auto n = uint32_t(std::min<size_t>(1500, bytes.size() - at));
        // insertSourceData stands outside the try, so the decoder has to use up or drop bad bytes;
        // were they to pile up to the source limit, its exception would fail the test.
        std::memcpy(decoder->insertSourceData(n), bytes.data() + at, n);
        try {
            decoder->decode();
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("acmStreamConvert failed."), std::string::npos);
        }
        EXPECT_LE(decoder->takeOutput(out.data(), uint32_t(out.size())), out.size());
    }
}

TEST_P(AudioDecode, FaultInsideTheCallIsReportedAndTheDecoderReopened) {
    std::memcpy(decoder->insertSourceData(1000), stream.bytes.data(), 1000);
    decoder->setCallSeam([] { std::raise(SIGSEGV); });
    try {
        decoder->decode();
        ADD_FAILURE() << "no report";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("acmStreamConvert() structured exception"), std::string::npos) << text;
        EXPECT_NE(text.find("[Place]\nMedia::AudioDecompressor::decode()"), std::string::npos) << text;
    }
    decoder->setCallSeam(nullptr);
    // The bytes the faulted call was given are gone: the source has room for two seconds again.
    EXPECT_NO_THROW(decoder->insertSourceData(2 * 2 * GetParam().channels * GetParam().rate));
    // The two seconds were reserved but not written, so they must be dropped before real data is
    // decoded.
    decoder->clearSource();
    const std::vector<int16_t> samples = decodeAll(4096);
    EXPECT_GE(samples.size() / size_t(GetParam().channels) + 2048, size_t(kSamples));
}

INSTANTIATE_TEST_SUITE_P(Codecs, AudioDecode,
                         ::testing::Values(AudioCase{"adpcm_ima_wav", 2, 44100, 900, 0},
                                           AudioCase{"pcm_mulaw", 1, 22050, 300, 0},
                                           AudioCase{"libmp3lame", 2, 44100, 0, 1105}),
                         [](const auto& info) { return std::string(info.param.encoder); });

// Formats the decoder declines: PCM and float are copied by the readers, the others have no codec or a
// broken header.
TEST(AudioDecompressor, OpenDeclines) {
    // Lays out a WAVEFORMATEX field by field: tag, channels, rate, bytes per second, block align,
    // bits and extra size, 18 bytes in all. Cutting it to 10 bytes ends it inside the
    // bytes-per-second field.
    auto format = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign) {
        std::vector<uint8_t> f;
        TestSupport::put16(f, tag);
        TestSupport::put16(f, channels);
        TestSupport::put32(f, rate);
        TestSupport::put32(f, rate * blockAlign);
        TestSupport::put16(f, blockAlign);
        TestSupport::put16(f, 8);
        TestSupport::put16(f, 0);
        return f;
    };
    auto shortened = [](std::vector<uint8_t> f) {
        f.resize(10);
        return f;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> format;
        bool opens;
    };
    const Case cases[] = {
        {"mu-law", format(7, 1, 8000, 1), true},
        {"a-law", format(6, 2, 8000, 2), true},
        {"PCM", format(1, 2, 8000, 4), false},
        {"float", format(3, 2, 8000, 8), false},
        {"unknown tag", format(0x7777, 2, 8000, 4), false},
        {"no channels", format(7, 0, 8000, 1), false},
        {"no rate", format(7, 1, 0, 1), false},
        {"short", shortened(format(7, 1, 8000, 1)), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        Media::AudioDecompressor decoder(c.format);
        EXPECT_EQ(decoder.open(), c.opens) << c.name;
    }
}

// The source holds two seconds of the decoded format; more raises, and what a decode leaves over stays
// at its front.
TEST(AudioDecompressor, SourceHoldsTwoSecondsOfDecodedBytes) {
    // Mu-law stereo at 44100 Hz decodes to 44100 * 2 * 2 = 176400 bytes a second, so the source
    // takes 352800 bytes. The limit is worked out from decoded bytes but filled with encoded ones,
    // which makes it four seconds of this stream.
    std::vector<uint8_t> f;
    TestSupport::put16(f, 7);
    TestSupport::put16(f, 2);
    TestSupport::put32(f, 44100);
    TestSupport::put32(f, 88200);
    TestSupport::put16(f, 2);
    TestSupport::put16(f, 8);
    TestSupport::put16(f, 0);
    Media::AudioDecompressor decoder(f);
    ASSERT_TRUE(decoder.open());
    std::memset(decoder.insertSourceData(352800), 0xFF, 352800);
    try {
        decoder.insertSourceData(1);
        ADD_FAILURE() << "no report";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("not enough source buffer."), std::string::npos);
    }
    decoder.clearSource();
    // Of 1001 bytes, 500 two-byte blocks are decoded, each to two 16-bit samples: 500 * 4 = 2000
    // bytes. The second takeOutput shows that taking the output also empties it.
    std::memset(decoder.insertSourceData(1001), 0xFF, 1001);
    decoder.decode();
    std::vector<uint8_t> out(4000);
    EXPECT_EQ(decoder.takeOutput(out.data(), 4000), 2000u); // whole blocks of two channels only
    EXPECT_EQ(decoder.takeOutput(out.data(), 4000), 0u);
    // The odd byte waits at the front: one more makes a block.
    std::memset(decoder.insertSourceData(1), 0xFF, 1);
    decoder.decode();
    EXPECT_EQ(decoder.takeOutput(out.data(), 4000), 4u);
    EXPECT_NO_THROW(decoder.insertSourceData(352799));
}

} // namespace
