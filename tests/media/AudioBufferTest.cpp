/*
 * Checks Media::AudioBuffer, a sample store with one aligned float block per channel, and its
 * conversion to the interleaved bytes of a RawAudioBuffer. Each test sizes its own buffers with
 * allocate, fills samples through the getChannel pointers and reads back what an operation left
 * there. A buffer of one channel answers for both, so several checks turn on whether two channels
 * are separate or the same block. Refused requests throw std::runtime_error.
 */
#include "media/AudioBuffer.h"

#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Media::AudioBuffer;
using Media::RawAudioBuffer;

TEST(AudioBuffer, BlocksAreWholeGroupsOfEightSamples) {
    AudioBuffer audio;
    audio.allocate(1, 2);
    EXPECT_EQ(audio.channelBlock(0).capacity(), 32u);
    EXPECT_EQ(audio.channelBlock(0).size(), 4u);
    EXPECT_EQ(audio.channelBlock(1).capacity(), 32u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(audio.getChannel(0)) % 32, 0u);
    // Writes past the one requested sample on purpose: all eight floats lie inside the 32-byte
    // capacity, and clear must zero the padding along with the sample.
    for (int i = 0; i < 8; ++i)
        audio.getChannel(0)[i] = 1.0f;
    audio.clear();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(audio.getChannel(0)[i], 0.0f) << i;
}

TEST(AudioBuffer, OneChannelReleasesTheSecondAndAnswersForIt) {
    AudioBuffer audio;
    audio.allocate(1000, 2);
    audio.getChannel(0)[0] = 0.5f;
    audio.allocate(1000, 1);
    EXPECT_EQ(audio.channelBlock(1).data(), nullptr);
    EXPECT_EQ(audio.channelBlock(1).capacity(), 0u);
    EXPECT_EQ(audio.getChannel(1), audio.getChannel(0));
    // A block large enough keeps its contents.
    EXPECT_EQ(audio.getChannel(0)[0], 0.5f);
}

TEST(AudioBuffer, ClearTailFromTheMiddle) {
    AudioBuffer audio;
    audio.allocate(10, 2);
    for (int i = 0; i < 10; ++i)
        audio.getChannel(0)[i] = audio.getChannel(1)[i] = 1.0f;
    audio.clearTail(3);
    EXPECT_EQ(audio.getChannel(0)[2], 1.0f);
    EXPECT_EQ(audio.getChannel(0)[3], 0.0f);
    EXPECT_EQ(audio.getChannel(1)[9], 0.0f);
    audio.clearTail(10); // nothing to clear
}

TEST(AudioBuffer, CopyRangeStopsAtTheEnd) {
    AudioBuffer source, target;
    source.allocate(100, 2);
    for (int i = 0; i < 100; ++i) {
        source.getChannel(0)[i] = float(i);
        source.getChannel(1)[i] = float(-i);
    }
    target.allocate(50, 2);
    // The arguments are the target start, the source and a half-open source range; the result is
    // the target position after the last sample written. From 10 there is room for 40 of the 100
    // samples, so it returns 50, and target[49] holds source[39], which is -39 in channel 1.
    EXPECT_EQ(target.copyRange(10, source, 0, 100), 50u);
    EXPECT_EQ(target.getChannel(0)[10], 0.0f);
    EXPECT_EQ(target.getChannel(1)[49], -39.0f);
    EXPECT_EQ(target.copyRange(5, source, 7, 7), 5u);

    // A one-channel target ends up with the source's channel 1.
    AudioBuffer mono;
    mono.allocate(4, 1);
    mono.copyRange(0, source, 2, 6);
    EXPECT_EQ(mono.getChannel(0)[0], -2.0f);

    // Ranges beyond either buffer copy only what both hold.
    EXPECT_EQ(target.copyRange(60, source, 0, 10), 60u);
    // The source ends at 100, so 95 to 200 yields five samples. target[4] is source[99], and
    // target[10] still holds the 0 of the first copy.
    EXPECT_EQ(target.copyRange(0, source, 95, 200), 5u);
    EXPECT_EQ(target.getChannel(0)[4], 99.0f);
    EXPECT_EQ(target.getChannel(0)[10], 0.0f);
}

// A sample count whose blocks 32-bit sizes cannot hold fails instead of making short blocks.
TEST(AudioBuffer, CountBeyondThirtyTwoBitBlocksFails) {
    AudioBuffer audio;
    audio.allocate(8, 2);
    // 0x40000000 samples of 4 bytes make 2^32 bytes, which wraps to 0 in 32 bits. The failed call
    // must leave the buffer as it was, hence the old count and capacity below.
    EXPECT_THROW(audio.allocate(0x40000000u, 2), std::runtime_error);
    EXPECT_EQ(audio.samples(), 8u);
    EXPECT_EQ(audio.channelBlock(1).capacity(), 32u);
}

TEST(AudioBuffer, CloneCopiesEverything) {
    AudioBuffer audio;
    audio.allocate(3, 2);
    const float left[] = {1, 2, 3}, right[] = {4, 5, 6};
    std::memcpy(audio.getChannel(0), left, sizeof left);
    std::memcpy(audio.getChannel(1), right, sizeof right);
    const auto copy = audio.clone();
    EXPECT_EQ(copy->channels(), 2u);
    EXPECT_EQ(copy->samples(), 3u);
    EXPECT_EQ(copy->getChannel(1)[2], 6.0f);
    EXPECT_NE(copy->getChannel(0), audio.getChannel(0));
}

// Describes an output without samples; convertTo fills in samples and data. blockAlign is the size
// of one frame, for example 2 * 16 / 8 = 4 bytes for 16-bit stereo.
RawAudioBuffer raw(uint32_t channels, uint32_t formatTag, uint32_t bits) {
    RawAudioBuffer result;
    result.channels = channels;
    result.formatTag = formatTag;
    result.bitsPerSample = bits;
    result.blockAlign = channels * bits / 8;
    return result;
}

TEST(AudioBuffer, ConvertsToSixteenBitStereo) {
    AudioBuffer audio;
    audio.allocate(4, 2);
    // Samples scale by 32768: 1.0 would be 32768 and clamps to 32767, while -1.0 fits as -32768.
    // The last two land on 0.5 and 1.5, and halves go to the even neighbour, giving 0 and 2.
    const float left[] = {1.0f, -1.0f, 0.5f / 32768, 1.5f / 32768};
    const float right[] = {2.0f, -2.0f, 0, std::numeric_limits<float>::quiet_NaN()};
    std::memcpy(audio.getChannel(0), left, sizeof left);
    std::memcpy(audio.getChannel(1), right, sizeof right);
    RawAudioBuffer out = raw(2, 1, 16);
    audio.convertTo(out);
    ASSERT_EQ(out.samples, 4u);
    ASSERT_EQ(out.data.size(), 16u);
    // Frames are interleaved: left sample i is pcm[2 * i] and right sample i is pcm[2 * i + 1], so
    // pcm[6] is the left 1.5.
    const auto* pcm = reinterpret_cast<const int16_t*>(out.data.data());
    EXPECT_EQ(pcm[0], 32767);
    EXPECT_EQ(pcm[1], 32767);
    EXPECT_EQ(pcm[2], -32768);
    EXPECT_EQ(pcm[3], -32768);
    EXPECT_EQ(pcm[4], 0);
    EXPECT_EQ(pcm[6], 2);
    EXPECT_EQ(pcm[7], 0); // NaN has no level: silence
}

TEST(AudioBuffer, ConvertsToFloat) {
    AudioBuffer stereo;
    stereo.allocate(1, 2);
    stereo.getChannel(0)[0] = 0.25f;
    stereo.getChannel(1)[0] = 0.5f;
    RawAudioBuffer out = raw(1, 3, 32);
    stereo.convertTo(out);
    // One output channel is the sum of both, not their mean. A one-channel source counts twice, so
    // 0.25 gives 0.5 below.
    EXPECT_EQ(reinterpret_cast<const float*>(out.data.data())[0], 0.75f);

    AudioBuffer mono;
    mono.allocate(1, 1);
    mono.getChannel(0)[0] = 0.25f;
    mono.convertTo(out);
    EXPECT_EQ(reinterpret_cast<const float*>(out.data.data())[0], 0.5f);

    RawAudioBuffer both = raw(2, 3, 32);
    stereo.convertTo(both);
    EXPECT_EQ(reinterpret_cast<const float*>(both.data.data())[1], 0.5f);
}

TEST(AudioBuffer, UnsupportedFormatsFail) {
    AudioBuffer audio;
    audio.allocate(1, 2);
    const uint32_t forms[][3] = {{2, 1, 24}, {1, 1, 16}, {2, 3, 64}};
    for (const auto& form : forms) {
        auto out = raw(form[0], form[1], form[2]);
        EXPECT_THAT([&] { audio.convertTo(out); }, testing::ThrowsMessage<std::runtime_error>(
                                                       testing::HasSubstr("audio format not supported.")));
    }
    // A block align smaller or larger than the frame would write past the data or leave gaps in it.
    for (const uint32_t blockAlign : {0u, 2u, 6u}) {
        auto out = raw(2, 1, 16);
        out.blockAlign = blockAlign;
        EXPECT_THAT([&] { audio.convertTo(out); }, testing::ThrowsMessage<std::runtime_error>(
                                                       testing::HasSubstr("audio format not supported.")));
    }
    auto out = raw(2, 1, 24);
    try {
        audio.convertTo(out);
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("format = 1, bit = 24, ch = 2"));
        EXPECT_THAT(e.what(), testing::HasSubstr("Media::AudioBuffer::convertTo()"));
    }
}

} // namespace
