/*
 * Checks an OpenAL output by queueing blocks of constant stereo samples and looking at what comes
 * out. With the loopback set, render pulls a chosen number of frames by hand, so the position in
 * the queue is known to the frame and no clock is involved. The fixture's tests queue, play and
 * render, then call releaseProcessed, which drops finished blocks and returns how many are left.
 * The remaining tests cover the default device on the null driver and a library that cannot be
 * loaded.
 */
#include "platform/audio/Output.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Platform::Audio;

constexpr uint32_t Rate = 48000;

std::vector<float> constantBlock(uint32_t frames, float left, float right) {
    // Samples are interleaved, two per frame: frame i has its left sample at i · 2 and its right
    // one behind it.
    std::vector<float> block(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        block[i * 2] = left;
        block[i * 2 + 1] = right;
    }
    return block;
}

// Mixes `frames` frames and checks that every one is (left, right).
void expectRendered(uint32_t frames, float left, float right) {
    // -9 lies outside the range of the samples, so a frame that render leaves unwritten is caught,
    // even where silence is expected.
    std::vector<float> out(frames * 2, -9.0f);
    Testing::render(out.data(), frames);
    for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_FLOAT_EQ(out[i * 2], left) << "frame " << i;
        ASSERT_FLOAT_EQ(out[i * 2 + 1], right) << "frame " << i;
    }
}

class LoopbackOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The driver choice and the loopback are set before the library is loaded and the devices
        // are opened.
        setenv("ALSOFT_DRIVERS", "null", 1);
        Testing::useLoopback(Rate);
        loadLibrary();
    }
    // A rate of 0 ends the loopback, so later tests open an ordinary device.
    static void TearDownTestSuite() { Testing::useLoopback(0); }

    void queue(uint32_t frames, float left, float right) {
        // The block is gone when this helper returns, while rendering comes later, so the tests
        // rely on the source keeping its own copy. The size goes in bytes: 256 frames are 2048.
        const std::vector<float> block = constantBlock(frames, left, right);
        source.queue(block.data(), static_cast<uint32_t>(block.size() * sizeof(float)), Rate);
    }

    // Declared before the source, so the device is opened first and closed last.
    Device device;
    Source source;
};

TEST_F(LoopbackOutput, PlaysBlocksInOrderAndCountsWhatIsLeft) {
    queue(256, 0.5f, -0.25f);
    queue(128, 0.125f, 0.75f);
    queue(256, 0.2f, 0.3f);
    source.play();
    struct Step {
        uint32_t frames;
        float left, right;
        uint32_t stillQueued;
        bool playing;
    };
    // The first five steps add up to the 640 queued frames. A block counts as queued until its
    // last frame is out: 3 after 255 frames, 2 after one more.
    const Step steps[] = {
        {255, 0.5f, -0.25f, 3, true}, // one frame short of the first block's end
        {1, 0.5f, -0.25f, 2, true},   {128, 0.125f, 0.75f, 1, true},
        {200, 0.2f, 0.3f, 1, true},   {56, 0.2f, 0.3f, 0, false}, // ran dry
        {64, 0.0f, 0.0f, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frames);
        expectRendered(step.frames, step.left, step.right);
        EXPECT_EQ(source.releaseProcessed(), step.stillQueued);
        EXPECT_EQ(source.playing(), step.playing);
    }
}

TEST_F(LoopbackOutput, PauseKeepsThePositionAndTheQueue) {
    queue(100, 0.5f, 0.5f);
    queue(100, 0.25f, 0.25f);
    source.play();
    expectRendered(60, 0.5f, 0.5f);
    source.pause();
    // Rendering more than the 200 queued frames while paused shows that time passes without using
    // them up.
    expectRendered(300, 0.0f, 0.0f);
    EXPECT_EQ(source.releaseProcessed(), 2u);
    source.play();
    // 60 of the first block's 100 frames were played, so 40 are left.
    expectRendered(40, 0.5f, 0.5f);
    EXPECT_EQ(source.releaseProcessed(), 1u);
    expectRendered(100, 0.25f, 0.25f);
}

TEST_F(LoopbackOutput, ARestartAfterRunningDryPlaysOnlyTheNewBlocks) {
    queue(64, 0.5f, 0.5f);
    source.play();
    expectRendered(64, 0.5f, 0.5f);
    expectRendered(16, 0.0f, 0.0f);
    // In OpenAL a stopped source that is played again starts at the head of its queue, finished
    // buffers included. The spent block must therefore be gone before the next play.
    EXPECT_EQ(source.releaseProcessed(), 0u);
    queue(32, 0.25f, 0.25f);
    source.play();
    expectRendered(32, 0.25f, 0.25f);
    expectRendered(16, 0.0f, 0.0f);
}

TEST_F(LoopbackOutput, ClearDropsEveryBlockAndTheSourceStartsAfresh) {
    queue(100, 0.5f, 0.5f);
    queue(100, 0.25f, 0.25f);
    source.play();
    expectRendered(30, 0.5f, 0.5f);
    // Clears in the middle of the first block, with one block playing and one waiting.
    source.clear();
    EXPECT_EQ(source.releaseProcessed(), 0u);
    EXPECT_FALSE(source.playing());
    expectRendered(100, 0.0f, 0.0f);
    queue(50, 0.75f, -0.5f);
    source.play();
    expectRendered(50, 0.75f, -0.5f);
}

TEST_F(LoopbackOutput, ClearDropsTheBlocksOfASourceThatNeverStarted) {
    queue(100, 0.5f, 0.5f);
    queue(100, 0.25f, 0.25f);
    // OpenAL lets finished buffers be taken off a queue, and those of a source that never played
    // do not count as finished, so clear needs more than that here.
    source.clear();
    EXPECT_EQ(source.releaseProcessed(), 0u);
    queue(50, 0.75f, -0.5f);
    source.play();
    expectRendered(50, 0.75f, -0.5f);
    expectRendered(10, 0.0f, 0.0f);
}

TEST_F(LoopbackOutput, GainScalesTheOutput) {
    source.setGain(0.37f);
    EXPECT_FLOAT_EQ(source.gain(), 0.37f);
    queue(64, 0.5f, -0.25f);
    source.play();
    // 0.5 · 0.37 is 0.185 and -0.25 · 0.37 is -0.0925: the sign is kept and both channels scale
    // alike.
    expectRendered(64, 0.185f, -0.0925f);
}

// The null driver mixes on its own clock, so only what holds at once is checked.
TEST(AudioDefaultDevice, PlaysAndPausesOnTheNullDriver) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    loadLibrary();
    Device device;
    Source source;
    const std::vector<float> second = constantBlock(Rate, 0.5f, 0.5f);
    source.queue(second.data(), static_cast<uint32_t>(second.size() * sizeof(float)), Rate);
    source.play();
    EXPECT_TRUE(source.playing());
    source.pause();
    EXPECT_FALSE(source.playing());
    // The block lasts a full second, so it is still unfinished after a pause that follows at once.
    EXPECT_EQ(source.releaseProcessed(), 1u);
}

TEST(AudioLibrary, AMissingLibraryFailsAndIsTriedAgain) {
    Testing::setLibraryName("libzelto-no-such-sound.so.1");
    try {
        loadLibrary();
        FAIL() << "a missing library loaded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.origin, Failure::Origin::Library);
        EXPECT_EQ(failure.code, ENOENT);
    }
    Testing::setLibraryName("libopenal.so.1");
    // The failed attempt must not be remembered: once the name is right, loading works in the same
    // process.
    EXPECT_NO_THROW(loadLibrary());
}

} // namespace
