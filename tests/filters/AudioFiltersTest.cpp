/*
 * Runs the volume, mono and fade filters on small hand-made blocks and compares the samples, or
 * the gains of the render object, with worked-out numbers. The volume filter changes leftGain and
 * rightGain and leaves the samples alone; the mono and fade filters change the samples. A fade
 * also needs the object's frame range, the current time and the scene's frame rate, so those tests
 * fill in a scene and a range first.
 */
#include "filters/AudioFilters.h"

#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace Effect;

// A null right gives a one-channel block. Both vectors must have the same length, as the block is
// sized from left alone and a longer right would be written past its channel.
Media::AudioBufferPtr makeBlock(const std::vector<float>& left, const std::vector<float>* right) {
    auto block = std::make_unique<Media::AudioBuffer>();
    block->allocate(static_cast<uint32_t>(left.size()), right ? 2 : 1);
    std::copy(left.begin(), left.end(), block->getChannel(0));
    if (right)
        std::copy(right->begin(), right->end(), block->getChannel(1));
    return block;
}

std::vector<float> channel(const Media::AudioBuffer& block, uint32_t index) {
    return {block.getChannel(index), block.getChannel(index) + block.samples()};
}

TEST(AudioFilters, VolumeAndPanOnlyScaleTheGains) {
    struct Case {
        double volume, pan;
        float left, right; // from gains 1 and 0.5
    } cases[] = {
        {100, 0, 1.0f, 0.5f},   {50, 0, 0.5f, 0.25f},    {250, 0, 2.5f, 1.25f}, {0, 30, 0.0f, 0.0f},
        {100, 100, 0.0f, 0.5f}, {100, -100, 1.0f, 0.0f}, {200, 25, 1.5f, 1.0f}, {80, -50, 0.8f, 0.2f},
    };
    // Pan lowers one side: above 0 the left, below 0 the right. For 200 / 25 the left gain is 1 *
    // 2 * 0.75 = 1.5 and the right one 0.5 * 2 = 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " / " << c.pan);
        AudioVolume filter;
        filter.volume.storeValue(c.volume, 0);
        filter.pan.storeValue(c.pan, 0);
        Render::RenderObject render;
        render.leftGain = 1.0f;
        render.rightGain = 0.5f;
        const std::vector<float> left = {0.25f, -0.5f};
        auto block = makeBlock(left, nullptr);
        // Taken before the move empties block, to show that the same buffer comes back.
        auto* given = block.get();
        auto out = filter.filterAudio(render, std::move(block));
        EXPECT_EQ(out.get(), given);
        EXPECT_EQ(channel(*out, 0), left);
        EXPECT_FLOAT_EQ(render.leftGain, c.left);
        EXPECT_FLOAT_EQ(render.rightGain, c.right);
    }
}

// At 比率 0 the channels add up (not their mean); ±100 keeps one of them; a one-channel block is
// weighted by both sides.
TEST(AudioFilters, MonoMixesTheChannelsByTheirWeights) {
    const std::vector<float> left = {0.25f, 1.0f, -0.5f};
    const std::vector<float> right = {0.5f, 1.0f, 0.25f};
    struct Case {
        double ratio;
        bool stereo;
        std::vector<float> expected;
    } cases[] = {
        {0, true, {0.75f, 2.0f, -0.25f}},   {100, true, {0.5f, 1.0f, 0.25f}},
        {-100, true, {0.25f, 1.0f, -0.5f}}, {50, true, {0.625f, 1.5f, 0.0f}},
        {-50, true, {0.5f, 1.5f, -0.375f}}, {0, false, {0.5f, 2.0f, -1.0f}},
        {60, false, {0.35f, 1.4f, -0.7f}},
    };
    // At 50 the left weight falls to 0.5 and the right one stays 1, so the first sample is 0.25 *
    // 0.5 + 0.5 = 0.625. A one-channel block at 60 gets 0.4 + 1 = 1.4 times its samples, and the
    // result has two channels.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratio << (c.stereo ? " stereo" : " mono"));
        AudioMonoFilter filter;
        filter.ratio.storeValue(c.ratio, 0);
        Render::RenderObject render;
        auto out = filter.filterAudio(render, makeBlock(left, c.stereo ? &right : nullptr));
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(out->getChannel(0)[i], c.expected[i]) << i;
            EXPECT_FLOAT_EQ(out->getChannel(1)[i], c.expected[i]) << i;
        }
    }
}

// An object of frames 100 ... 129 at 30 fps: 29/30 s from its first to its last frame. The block of
// frame f is scaled from g0 (its start) to g1 (the next frame's start) over its samples.
TEST(AudioFilters, FadesRampOverTheBlockAndTheLowerGainWins) {
    struct Case {
        const char* name;
        double in, out, time;
        float g0, g1;
    } cases[] = {
        {"no fades", 0, 0, 100, 1.0f, 1.0f},
        {"first frame", 0.5, 0, 100, 0.0f, 1.0f / 15},
        {"second frame", 0.5, 0, 101, 1.0f / 15, 2.0f / 15},
        {"past the fade-in", 0.5, 0, 116, 1.0f, 1.0f},
        {"fade-in longer than the object", 10, 0, 129, 29.0f / 300, 30.0f / 300},
        {"last frame", 0, 0.5, 129, 0.0f, 0.0f},
        {"frame before the last", 0, 0.5, 128, 1.0f / 15, 0.0f},
        {"fade-out not reached", 0, 0.5, 110, 1.0f, 1.0f},
        {"overlapping: fade-out lower", 1, 1, 115, 14.0f / 30, 13.0f / 30},
        {"overlapping: fade-in lower", 1, 1, 105, 5.0f / 30, 6.0f / 30},
        {"fractional time", 0.5, 0, 100.5, 1.0f / 30, 1.0f / 10},
    };
    Edit::Scene scene(1, 0);
    scene.videoRate = 30;
    scene.videoScale = 1;
    const std::vector<float> ones(10, 1.0f);
    // A fade of 0.5 s lasts 15 frames, so frame 101 goes from 1/15 to 2/15. At frame 115 with two
    // fades of 30 frames, the fade-in gives 15/30 and the fade-out 14/30, so the fade-out decides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFadeFilter filter;
        filter.fadeIn.storeValue(c.in, 0);
        filter.fadeOut.storeValue(c.out, 0);
        Render::RenderObject render;
        render.scene = &scene;
        render.objectFrames.start = 100;
        render.objectFrames.end = 129;
        // The frame is cut to 100 while the time stays 100.5; the expected 0.5 / 15 = 1/30 comes
        // from the time.
        render.frame = static_cast<int32_t>(c.time);
        render.time = c.time;
        auto out = filter.filterAudio(render, makeBlock(ones, &ones));
        for (uint32_t i = 0; i < 10; ++i) {
            // Divided by the 10 samples, not by 9: the last sample stops short of g1, where the
            // next block begins.
            const float gain = c.g0 + (c.g1 - c.g0) * float(i) / 10;
            EXPECT_NEAR(out->getChannel(0)[i], gain, 1e-6f) << i;
            EXPECT_NEAR(out->getChannel(1)[i], gain, 1e-6f) << i;
        }
    }
}

TEST(AudioFilters, AFadeScalesAOneChannelBlockOnce) {
    Edit::Scene scene(1, 0);
    scene.videoRate = 30000;
    scene.videoScale = 1001;
    AudioFadeFilter filter;
    // With a fade of 1 s the gain equals the seconds since the start: 15 * 1001 / 30000 = 0.5005
    // at the first sample. Scaling the channel twice would square it and give about half the
    // expected sample.
    filter.fadeIn.storeValue(1, 0);
    filter.fadeOut.storeValue(0, 0);
    Render::RenderObject render;
    render.scene = &scene;
    render.objectFrames.start = 0;
    render.objectFrames.end = 1000;
    render.frame = 15;
    render.time = 15;
    auto out = filter.filterAudio(render, makeBlock({0.5f, 0.5f, 0.5f, 0.5f}, nullptr));
    EXPECT_EQ(out->channels(), 1u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(out->getChannel(0)[i], 0.5f * (15.0f + float(i) / 4) * 1001 / 30000, 1e-6f) << i;
}

} // namespace
