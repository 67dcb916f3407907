#include "AviBuilder.h"
#include "CodecStreams.h"
#include "media/CacheBuffers.h"
#include "plugin/WaveFileReader.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// A WAV of the stream; a "fact" chunk with the count of samples unless it is 0.
std::string wavOf(const TestSupport::EncodedAudio& audio, uint32_t factSamples = 0) {
    TestSupport::Bytes b;
    const size_t riff = b.openList("RIFF", "WAVE");
    b.chunk("fmt ", std::string(audio.format.begin(), audio.format.end()));
    if (factSamples) {
        const size_t fact = b.open("fact");
        b.u32(factSamples);
        b.close(fact);
    }
    b.chunk("data", std::string(audio.bytes.begin(), audio.bytes.end()));
    b.close(riff);
    return b.data;
}

struct WavCase {
    const char* encoder;
    int channels;
    uint32_t rate;
    int tolerance;  // largest sample difference after the codec's first samples
    bool exactSeek; // one-sample codec blocks: any block starts on its own first sample
};

class CompressedWav : public ::testing::TestWithParam<WavCase> {};

// The blocks of a compressed WAV read back as the tone, in order and, where the codec's blocks allow,
// in any order.
TEST_P(CompressedWav, BlocksReadBackAsTheTone) {
    const WavCase& c = GetParam();
    const TestSupport::EncodedAudio audio =
        TestSupport::encodeAudio(c.encoder, c.channels, c.rate, int(c.rate * 3));
    ASSERT_FALSE(audio.bytes.empty());
    TestSupport::TempFolder folder;
    folder.writeFile("in.wav", wavOf(audio));
    Plugin::WaveFileReader reader;
    const auto file = reader.open(folder.wide("in.wav"), 0);
    ASSERT_TRUE(file);
    const Plugin::MediaInfo& info = file->mediaInfo();
    EXPECT_EQ(info.audioFormat, 1);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.sampleRate, int32_t(c.rate));
    // The last codec block is padded and the byte rate rounded down.
    EXPECT_NEAR(double(info.audioSamples), 3.0 * c.rate, 0.03 * c.rate);
    std::vector<int32_t> order{0, 1, 2};
    if (c.exactSeek) {
        order.insert(order.end(), {2, 0, 1, 1});
    }
    for (const int32_t block : order) {
        const auto read = file->readAudio(block);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->samples(), c.rate);
        for (int ch = 0; ch < c.channels; ++ch) {
            const float* samples = read->getChannel(uint32_t(ch));
            int worst = 0;
            // The codec's step size adapts over the first samples of the stream.
            for (uint32_t i = block == 0 ? 64 : 0; i < read->samples(); ++i) {
                const int want = TestSupport::toneAt(uint64_t(block) * c.rate + i, ch, c.rate);
                worst = std::max(worst, std::abs(int(std::lround(samples[i] * 32768.0f)) - want));
            }
            EXPECT_LE(worst, c.tolerance) << "block " << block << " channel " << ch;
        }
    }
}

// Cut and bit-flipped copies open or not and read without a crash.
TEST_P(CompressedWav, DamagedCopiesNeverCrash) {
    const WavCase& c = GetParam();
    const TestSupport::EncodedAudio audio =
        TestSupport::encodeAudio(c.encoder, c.channels, c.rate, int(c.rate));
    ASSERT_FALSE(audio.bytes.empty());
    const std::string good = wavOf(audio);
    TestSupport::TempFolder folder;
    Plugin::WaveFileReader reader;
    auto readAll = [&](const std::string& bytes) {
        folder.writeFile("in.wav", bytes);
        const auto file = reader.open(folder.wide("in.wav"), 0);
        if (!file)
            return;
        for (const int32_t block : {0, 1, -1, 0, 5})
            EXPECT_TRUE(file->readAudio(block));
    };
    for (size_t size = 0; size < good.size(); size += good.size() / 53 + 1)
        readAll(good.substr(0, size));
    std::mt19937 random(17);
    for (int i = 0; i < 100; ++i) {
        std::string bytes = good;
        bytes[random() % 80] ^= char(1 << (random() % 8));
        readAll(bytes);
    }
}

// ADPCM files whose header byte rate is far from their data's place their samples by the codec's blocks:
// the length is the "fact" chunk's count, or the whole blocks' without one, and any block read after a
// jump holds exactly the samples it holds when the blocks are read in order.
TEST(CompressedWavTiming, AdpcmSamplesArePlacedByTheCodecBlocks) {
    struct Case {
        const char* encoder;
        int channels;
        uint32_t rate;
        bool fact;
    };
    const Case cases[] = {
        {"adpcm_ima_wav", 2, 22050, true},
        {"adpcm_ima_wav", 1, 11025, false},
        {"adpcm_ms", 1, 22050, true},
        {"adpcm_ms", 2, 8000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoder << " " << c.channels << "ch " << c.rate
                                        << (c.fact ? " with fact" : " without fact"));
        const uint32_t samples = c.rate * 3 + c.rate / 3;
        TestSupport::EncodedAudio audio =
            TestSupport::encodeAudio(c.encoder, c.channels, c.rate, int(samples));
        ASSERT_FALSE(audio.bytes.empty());
        const uint32_t wrongByteRate = 16000;
        std::memcpy(audio.format.data() + 8, &wrongByteRate, 4);
        TestSupport::TempFolder folder;
        folder.writeFile("in.wav", wavOf(audio, c.fact ? samples : 0));
        Plugin::WaveFileReader reader;
        const auto file = reader.open(folder.wide("in.wav"), 0);
        ASSERT_TRUE(file);
        const uint64_t length = file->mediaInfo().audioSamples;
        if (c.fact)
            EXPECT_EQ(length, samples);
        else // the last block is padded
            EXPECT_TRUE(length >= samples && length < samples + 2048) << length;

        const int32_t blocks = int32_t(length / c.rate) + 1;
        std::vector<std::vector<float>> inOrder;
        for (int32_t b = 0; b < blocks; ++b) {
            const auto read = file->readAudio(b);
            ASSERT_TRUE(read);
            inOrder.emplace_back(read->getChannel(0), read->getChannel(0) + read->samples());
            const float* last = read->getChannel(uint32_t(c.channels - 1));
            inOrder.back().insert(inOrder.back().end(), last, last + read->samples());
        }
        // Nothing sounds past the length.
        const uint64_t inLast = length - uint64_t(blocks - 1) * c.rate;
        for (uint64_t i = inLast; i < c.rate; ++i)
            ASSERT_EQ(inOrder.back()[i], 0.0f) << "sample " << i << " of the last block";
        for (const int32_t b : {2, 0, 3, 1, 1, 3}) {
            const auto read = file->readAudio(b);
            ASSERT_TRUE(read);
            std::vector<float> jumped(read->getChannel(0), read->getChannel(0) + read->samples());
            const float* last = read->getChannel(uint32_t(c.channels - 1));
            jumped.insert(jumped.end(), last, last + read->samples());
            EXPECT_TRUE(jumped == inOrder[size_t(b)]) << "block " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, CompressedWav,
                         ::testing::Values(WavCase{"adpcm_ima_wav", 2, 44100, 900, false},
                                           WavCase{"pcm_mulaw", 1, 22050, 300, true}),
                         [](const auto& info) { return std::string(info.param.encoder); });

} // namespace
