/*
 * Feeds constant-valued audio blocks to a level meter and checks the peak, RMS and held values it
 * reports in decibels. Two calls drive the meter: measure takes in a block and queues a record
 * under its frame number, and advance moves the reader to the played frame and returns the record
 * there. The tests pair the two calls, except where the queue itself is under test. Peak decay,
 * hold and RMS window carry over from block to block, so the order of measured frames matters
 * within a test.
 */
#include "media/AudioBuffer.h"
#include "render/MoviePlayer.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr float Floor = Render::LevelMeter::Floor;

// 1600 samples per channel, each channel one value.
Media::AudioBuffer block(std::vector<float> channels) {
    Media::AudioBuffer buffer;
    buffer.allocate(1600, static_cast<uint32_t>(channels.size()));
    for (uint32_t c = 0; c < channels.size(); ++c)
        std::fill_n(buffer.getChannel(c), 1600, channels[c]);
    return buffer;
}

// Full scale (1.0) is 0 dB and 0.5 is about -6.02 dB. Nothing is clamped here, so cases beyond the
// meter's limits name the limit instead.
float db(double amplitude) {
    return static_cast<float>(20.0 * std::log10(amplitude));
}

// At 30 frames per second: 2 dB of decay per frame, a hold of 90 frames, an RMS window of 12 blocks.
class LevelMeterTest : public testing::Test {
protected:
    void SetUp() override { meter.setup(30, 1); }
    Render::LevelRecord measure(int32_t frame, std::vector<float> channels) {
        meter.measure(frame, block(std::move(channels)));
        return meter.advance(frame);
    }

    // googletest builds a new fixture for each test, so no levels carry over between tests.
    Render::LevelMeter meter;
};

TEST_F(LevelMeterTest, OneBlockGivesItsPeakAndItsShareOfTheRmsWindow) {
    // The eleven blocks not yet measured count as silence: 20 * log10(sqrt(1/12)) is about -10.79
    // dB.
    const float oneOfTwelve = db(std::sqrt(1.0 / 12)); // one full-scale block in a window of twelve
    struct Case {
        const char* what;
        std::vector<float> channels;
        float leftPeak, leftRms, rightPeak, rightRms;
    };
    // The peak follows the signed maximum while the RMS squares the samples, so a block of -1 has
    // an RMS but no peak. An amplitude of 2000 is about 66 dB and is cut to 60, but its RMS share,
    // about 55.2 dB, stays under the limit.
    const Case cases[] = {
        {"silence", {0.0f, 0.0f}, Floor, Floor, Floor, Floor},
        {"full scale", {1.0f, 1.0f}, 0.0f, oneOfTwelve, 0.0f, oneOfTwelve},
        {"negative samples raise no peak", {-1.0f, -1.0f}, Floor, oneOfTwelve, Floor, oneOfTwelve},
        {"channels apart", {1.0f, 0.0f}, 0.0f, oneOfTwelve, Floor, Floor},
        {"one channel is both",
         {0.5f},
         db(0.5),
         db(0.5 / std::sqrt(12.0)),
         db(0.5),
         db(0.5 / std::sqrt(12.0))},
        {"clamped at 60 dB",
         {2000.0f, 2000.0f},
         60.0f,
         db(2000 / std::sqrt(12.0)),
         60.0f,
         db(2000 / std::sqrt(12.0))},
        {"quiet below the floor", {1e-5f, 1e-5f}, Floor, Floor, Floor, Floor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case measures frame 0 again, so the window and peaks of the case before must be
        // gone.
        meter.setup(30, 1);
        const Render::LevelRecord record = measure(0, c.channels);
        EXPECT_NEAR(record.left.peak, c.leftPeak, 1e-4);
        EXPECT_NEAR(record.left.rms, c.leftRms, 1e-4);
        EXPECT_NEAR(record.right.peak, c.rightPeak, 1e-4);
        EXPECT_NEAR(record.right.rms, c.rightRms, 1e-4);
        EXPECT_EQ(record.left.held, record.left.peak);
        EXPECT_EQ(record.left.floor, Floor);
        EXPECT_EQ(record.right.floor, Floor);
    }
}

TEST_F(LevelMeterTest, ThePeakFallsSixtyDecibelsASecondAndIsHeldThreeSeconds) {
    measure(0, {1.0f, 1.0f});
    struct Case {
        int32_t frame;
        float peak, held;
    };
    const Case cases[] = {
        {1, -2.0f, 0.0f}, {15, -30.0f, 0.0f}, {30, Floor, 0.0f}, {90, Floor, 0.0f}, {91, Floor, Floor},
    };
    // Declared outside the loop so that the cases share one timeline, with every frame measured
    // once. The case frames must therefore ascend.
    int32_t frame = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        Render::LevelRecord record;
        for (; frame <= c.frame; ++frame)
            record = measure(frame, {0.0f, 0.0f});
        EXPECT_NEAR(record.left.peak, c.peak, 1e-4);
        EXPECT_NEAR(record.left.held, c.held, 1e-4);
        EXPECT_NEAR(record.right.held, c.held, 1e-4);
    }
}

TEST_F(LevelMeterTest, OnlyAHigherPeakReplacesTheHeldOne) {
    measure(0, {0.5f, 0.5f});
    // Frames 1 to 4 are never measured, and the peak still falls by a single 2 dB step: decay
    // counts measured blocks, not the distance between frame numbers.
    Render::LevelRecord record = measure(5, {0.25f, 0.25f});
    EXPECT_NEAR(record.left.held, db(0.5), 1e-4) << "a lower peak leaves the hold";
    EXPECT_NEAR(record.left.peak, db(0.5) - 2.0f, 1e-4) << "one step of decay from the louder block";
    record = measure(6, {1.0f, 1.0f});
    EXPECT_NEAR(record.left.held, 0.0f, 1e-4);
    // Frame 95 is 89 frames after frame 6, inside the hold of 90, but 95 after frame 0.
    record = measure(95, {0.0f, 0.0f});
    EXPECT_NEAR(record.left.held, 0.0f, 1e-4) << "held from frame 6, not from frame 0";
}

TEST_F(LevelMeterTest, TheRmsIsTakenOverTheLastWindowOfBlocks) {
    Render::LevelRecord record;
    for (int32_t frame = 0; frame < 12; ++frame)
        record = measure(frame, {1.0f, 0.5f});
    EXPECT_NEAR(record.left.rms, 0.0f, 1e-4);
    EXPECT_NEAR(record.right.rms, db(0.5), 1e-4);
    // Six silent blocks push out six loud ones, leaving a mean square of 6/12, about -3.01 dB.
    for (int32_t frame = 12; frame < 18; ++frame)
        record = measure(frame, {0.0f, 0.0f});
    EXPECT_NEAR(record.left.rms, db(std::sqrt(0.5)), 1e-4) << "half the window is silent";
    for (int32_t frame = 18; frame < 24; ++frame)
        record = measure(frame, {0.0f, 0.0f});
    EXPECT_EQ(record.left.rms, Floor);
}

TEST_F(LevelMeterTest, TheReaderTakesTheRecordsUpToThePlayedFrame) {
    for (int32_t frame = 0; frame < 5; ++frame)
        meter.measure(frame, block({frame == 2 ? 1.0f : 0.0f}));
    EXPECT_EQ(meter.current().frame, 0);
    EXPECT_EQ(meter.current().left.peak, Floor);

    // Takes the records of frames 0, 1 and 2 and leaves those of 3 and 4 queued.
    Render::LevelRecord record = meter.advance(2);
    EXPECT_EQ(record.frame, 2);
    EXPECT_NEAR(record.left.peak, 0.0f, 1e-4);
    EXPECT_EQ(meter.queued(), 2u);
    record = meter.advance(1);
    EXPECT_EQ(record.frame, 2) << "an earlier frame keeps the current record";
    EXPECT_EQ(meter.queued(), 2u);
}

TEST_F(LevelMeterTest, ResetDropsTheQueueAndStartsFromTheFloor) {
    measure(0, {1.0f, 1.0f});
    // Measured but not read, so the reset has a queued record to drop as well as a current one.
    meter.measure(1, block({1.0f, 1.0f}));
    meter.reset();
    EXPECT_EQ(meter.queued(), 0u);
    const Render::LevelRecord current = meter.current();
    for (float value : {current.left.peak, current.left.rms, current.left.held, current.right.peak,
                        current.right.rms, current.right.held})
        EXPECT_EQ(value, Floor);

    // Had the loud peak survived the reset, this silent block would read -2 dB.
    const Render::LevelRecord record = measure(2, {0.0f, 0.0f});
    EXPECT_EQ(record.left.peak, Floor) << "nothing left to decay from";
    EXPECT_EQ(record.left.held, Floor);
}

TEST_F(LevelMeterTest, TheRatesSetDecayHoldAndWindow) {
    struct Case {
        int32_t rate, scale;
        int32_t framesToFloor; // 60 dB at the decay per frame
    };
    // The decay per frame is 60 * scale / rate: 1 dB at 60/1, 2.002 dB at 30000/1001 and 120 dB at
    // 1/2, which reaches the floor in one frame.
    const Case cases[] = {{60, 1, 60}, {30000, 1001, 30}, {1, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.scale);
        meter.setup(c.rate, c.scale);
        measure(0, {1.0f, 1.0f});
        Render::LevelRecord record;
        for (int32_t frame = 1; frame < c.framesToFloor; ++frame)
            record = measure(frame, {0.0f, 0.0f});
        // With one frame to the floor the loop above never runs, and there is no earlier record to
        // check.
        if (c.framesToFloor > 1) {
            EXPECT_GT(record.left.peak, Floor);
        }
        record = measure(c.framesToFloor, {0.0f, 0.0f});
        EXPECT_NEAR(record.left.peak, Floor, 1e-3);
    }
}

} // namespace
