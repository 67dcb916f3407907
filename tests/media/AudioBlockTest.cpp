/*
 * Checks two steps of audio caching: decoded bytes become planar float blocks, and blocks shrink
 * to minimum and maximum byte pairs for a waveform. The first tests build raw bytes with small
 * helpers, wrap them in a DecodedAudioBlock and compare the channels that come out, along with any
 * warning logged. The waveform tests fill an AudioBuffer from a function per channel, pass it to
 * update() and read the pairs back by block index. Most cases sit in tables whose expected values
 * are worked out by hand and compared exactly.
 */
#include "media/CacheBuffers.h"
#include "support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<int, int>>;
using Media::AudioBlockBuffer;
using Media::AudioBuffer;
using Media::DecodedAudioBlock;
using Media::WaveformBuffer;

// Copies the floats in the machine's own byte order, four bytes per value.
std::vector<uint8_t> floatBytes(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// Writes the low byte first. The cast to uint16_t keeps the shift on an unsigned value: -32768 is
// 0x8000 and gives the bytes 00 80.
std::vector<uint8_t> pcm16Bytes(std::initializer_list<int16_t> values) {
    std::vector<uint8_t> out;
    for (int16_t v : values) {
        out.push_back(uint8_t(uint16_t(v) & 0xff));
        out.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return out;
}

// Lets a table row append the stray bytes of an unfinished frame to its whole samples.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Allocates exactly as many bytes as given. The copy is skipped for empty input, where the
// vector's data pointer may be null.
DecodedAudioBlock decoded(uint32_t tag, uint32_t bits, uint32_t channels, const std::vector<uint8_t>& bytes) {
    DecodedAudioBlock block;
    block.bytes.allocMemory(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(block.bytes.data(), bytes.data(), bytes.size());
    block.formatTag = tag;
    block.bitsPerSample = bits;
    block.channels = channels;
    block.samples = 99; // the byte count rules, not the frame count
    return block;
}

// Copies a channel into a vector so that a whole channel compares in one expectation; a block
// without samples gives an empty vector.
std::vector<float> channel(const AudioBuffer& audio, uint32_t index) {
    return {audio.getChannel(index), audio.getChannel(index) + audio.samples()};
}

// Every conversion row; the trailing bytes of a partial frame are dropped.
TEST(AudioBlockBuffer, DecodedBlocksBecomePlanarFloat) {
    // One step of a signed 24-bit sample, 1 / 2^23: the bytes ff ff ff are -1 and become -lsb24.
    const float lsb24 = 1.0f / 8388608.0f;
    struct Case {
        const char* name;
        uint32_t tag, bits, channels;
        std::vector<uint8_t> bytes;
        // Float mono stays at one channel, whereas 16-bit and 24-bit mono are expected as two.
        uint32_t expectedChannels;
        // Mono rows list the same samples twice: channel 1 must read like channel 0 even where the
        // block reports a single channel.
        std::vector<float> left, right;
    } cases[] = {
        {"float stereo",
         3,
         32,
         2,
         floatBytes({0.25f, -0.5f, 1.5f, 0.125f}) + std::vector<uint8_t>{1, 2, 3},
         2,
         {0.25f, 1.5f},
         {-0.5f, 0.125f}},
        {"float mono",
         3,
         32,
         1,
         floatBytes({0.25f, -0.5f, 2.0f}) + std::vector<uint8_t>{1, 2},
         1,
         {0.25f, -0.5f, 2.0f},
         {0.25f, -0.5f, 2.0f}},
        {"16-bit stereo",
         1,
         16,
         2,
         pcm16Bytes({16384, -32768, 32767, 0}) + std::vector<uint8_t>{7},
         2,
         {0.5f, 0.999969482421875f},
         {-1.0f, 0.0f}},
        {"16-bit mono",
         1,
         16,
         1,
         pcm16Bytes({16384, -32768, 1}) + std::vector<uint8_t>{7},
         2,
         {0.5f, -1.0f, 3.0517578125e-5f},
         {0.5f, -1.0f, 3.0517578125e-5f}},
        {"24-bit stereo",
         1,
         24,
         2,
         {0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 9, 9},
         2,
         {-1.0f, -lsb24},
         {0.5f, lsb24}},
        {"24-bit mono",
         1,
         24,
         1,
         {0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 9, 9},
         2,
         {-1.0f, 0.5f},
         {-1.0f, 0.5f}},
        {"empty float stereo", 3, 32, 2, {}, 2, {}, {}},
    };
    // One capture spans all rows, so a warning from any supported format fails the check after the
    // loop.
    TestSupport::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioBlockBuffer block(decoded(c.tag, c.bits, c.channels, c.bytes));
        EXPECT_EQ(block.channels(), c.expectedChannels);
        EXPECT_EQ(channel(block, 0), c.left);
        EXPECT_EQ(channel(block, 1), c.right);
        // Four bytes per float and stored channel: three samples of float mono take 12 bytes,
        // three of 16-bit mono take 24.
        EXPECT_EQ(block.cacheSize(), uint64_t(c.expectedChannels) * c.left.size() * 4);
    }
    EXPECT_THAT(log.of(System::Log::Type::Warn), testing::IsEmpty());
}

TEST(AudioBlockBuffer, OtherFormatsGiveAnEmptyStereoBlockAndAWarning) {
    struct Case {
        uint32_t tag, bits, channels;
        const char* warning;
    } cases[] = {
        {1, 8, 1, "format=1 bit=8 channel=1"},   {1, 32, 2, "format=1 bit=32 channel=2"},
        {3, 64, 2, "format=3 bit=64 channel=2"}, {1, 16, 6, "format=1 bit=16 channel=6"},
        {3, 32, 0, "format=3 bit=32 channel=0"}, {2, 16, 2, "format=2 bit=16 channel=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // A new capture per row, so that ElementsAre sees the one warning of this format and none
        // from earlier rows.
        TestSupport::LogCapture log;
        // The 48 bytes hold whole frames in every row that has channels, so the empty result comes
        // from the format and not from a lack of data.
        const AudioBlockBuffer block(decoded(c.tag, c.bits, c.channels, std::vector<uint8_t>(48, 0x11)));
        EXPECT_EQ(block.channels(), 2u);
        EXPECT_EQ(block.samples(), 0u);
        EXPECT_THAT(
            log.of(System::Log::Type::Warn),
            testing::ElementsAre("Media::AudioBlockBuffer::AudioBlockBuffer: can not convert audio data. " +
                                 std::string(c.warning)));
    }
}

TEST(WaveformBuffer, SamplesAreEncodedAsBytes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Finite values map to 128 + 128 * value, cut to 0...255 and rounded down: 0.5 gives 192, 1.0
    // would give 256 and becomes 255, and -1/256 gives 127.5 and becomes 127. NaN and both
    // infinities give 128, the byte of silence, instead of a limit.
    const std::pair<float, int> cases[] = {{-1.0f, 0},  {0.0f, 128},        {0.5f, 192}, {1.0f, 255},
                                           {2.0f, 255}, {-1.5f, 0},         {nan, 128},  {inf, 128},
                                           {-inf, 128}, {-1.0f / 256, 127}, {0.99f, 254}};
    for (const auto& [value, byte] : cases)
        EXPECT_EQ(WaveformBuffer::encode(value), byte) << value;
}

// Reads the pairs of one block as (minimum, maximum). The bytes alternate, so block 1 starts at
// byte 1 * 128 * 2 = 256.
std::vector<std::pair<int, int>> pairsOf(const WaveformBuffer& waveform, uint32_t index) {
    std::vector<std::pair<int, int>> out;
    for (uint32_t k = 0; k < WaveformBuffer::kPairsPerBlock; ++k) {
        const size_t at = (size_t(index) * WaveformBuffer::kPairsPerBlock + k) * 2;
        out.emplace_back(waveform.data[at], waveform.data[at + 1]);
    }
    return out;
}

// The right function is called only for two channels, and neither is called for zero samples,
// which is why cases may pass nullptr there.
AudioBuffer makeBlock(uint32_t samples, uint32_t channels, float (*left)(uint32_t),
                      float (*right)(uint32_t)) {
    AudioBuffer block;
    block.allocate(samples, channels);
    for (uint32_t i = 0; i < samples; ++i) {
        block.getChannel(0)[i] = left(i);
        if (channels == 2)
            block.getChannel(1)[i] = right(i);
    }
    return block;
}

// Pair k of a block of N samples takes samples k·N/128 ... (k + 1)·N/128 - 1 of both channels; its
// minimum and maximum start at 0.
TEST(WaveformBuffer, EachPairHoldsThePeaksOfItsShareOfTheBlock) {
    struct Case {
        const char* name;
        AudioBuffer block;
        // Worked through encode(): at a constant 0.25 the minimum stays at its starting 0, giving
        // 128, and the maximum gives 160. With 64 samples, pair 0 covers none and pair 1 covers
        // sample 0, hence {128, 128} and then {96, 128}.
        std::vector<std::pair<int, int>> expected; // repeats to 128 pairs
    };
    Case cases[] = {
        {"256 samples at 0.25, one channel",
         makeBlock(
             256, 1, [](uint32_t) { return 0.25f; }, nullptr),
         {{128, 160}}},
        {"256 samples, 2k and 2k + 1 of both channels",
         makeBlock(
             256, 2, [](uint32_t i) { return i % 2 ? 0.5f : -1.0f; },
             [](uint32_t i) { return i % 2 ? 0.0f : 0.75f; }),
         {{0, 224}}},
        {"64 samples: every other pair is empty",
         makeBlock(
             64, 2, [](uint32_t) { return -0.25f; }, [](uint32_t) { return 0.0f; }),
         {{128, 128}, {96, 128}}},
        {"out of range and not finite",
         makeBlock(
             128, 1,
             [](uint32_t i) {
                 // With 128 samples each pair holds one sample, so these seven values line up with
                 // the seven expected pairs.
                 const float values[] = {2.0f,
                                         -2.0f,
                                         std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         -0.5f,
                                         0.99f};
                 return values[i % 7];
             },
             nullptr),
         {{128, 255}, {0, 128}, {128, 128}, {128, 128}, {128, 128}, {64, 128}, {128, 254}}},
        {"NaN beside a value",
         makeBlock(
             256, 2, [](uint32_t i) { return i % 2 ? 0.5f : 0.0f; },
             [](uint32_t i) { return i % 2 ? 0.0f : std::numeric_limits<float>::quiet_NaN(); }),
         {{128, 192}}},
        {"empty block", makeBlock(0, 2, nullptr, nullptr), {{128, 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveformBuffer waveform;
        // Three blocks with only the middle one updated, so a write that strays to either side
        // shows up.
        waveform.allocate(3);
        waveform.update(&c.block, 1);
        std::vector<std::pair<int, int>> expected;
        for (uint32_t k = 0; k < WaveformBuffer::kPairsPerBlock; ++k)
            expected.push_back(c.expected[k % c.expected.size()]);
        EXPECT_EQ(pairsOf(waveform, 1), expected);
        // The neighbours stay unavailable.
        EXPECT_EQ(pairsOf(waveform, 0), Pairs(128, {0, 0}));
        // {0, 0} marks a block without data and differs from silence, which is {128, 128}.
        EXPECT_EQ(pairsOf(waveform, 2), Pairs(128, {0, 0}));
    }
}

TEST(WaveformBuffer, AMissingBlockZeroesItsPairsAndIndicesPastTheEndChangeNothing) {
    const AudioBuffer block = makeBlock(
        256, 1, [](uint32_t) { return 0.25f; }, nullptr);
    WaveformBuffer waveform;
    waveform.allocate(2);
    EXPECT_EQ(waveform.entries, 256);
    // An assertion that stops the test, because pairsOf() indexes the data unchecked: 2 blocks *
    // 128 pairs * 2 bytes = 512.
    ASSERT_EQ(waveform.data.size(), 512u);
    waveform.update(&block, 0);
    waveform.update(&block, 1);
    // Block 0 already holds {128, 160}, so the zeros expected next must come from this call, while
    // block 1 has to keep its pairs.
    waveform.update(nullptr, 0);
    EXPECT_EQ(pairsOf(waveform, 0), Pairs(128, {0, 0}));
    EXPECT_EQ(pairsOf(waveform, 1), Pairs(128, {128, 160}));
    const std::vector<uint8_t> before = waveform.data;
    // (index + 1) x 128 wraps to 0 in 32 bits for the second one.
    for (uint32_t index : {2u, 33554431u, std::numeric_limits<uint32_t>::max()}) {
        // Both the clearing and the filling path must refuse the index. Index 2 is the first past
        // the end, and for the largest one index + 1 itself wraps to 0.
        waveform.update(nullptr, index);
        waveform.update(&block, index);
        EXPECT_EQ(waveform.data, before) << index;
    }
}

} // namespace
