/*
 * Checks how one object's sound is added to a mix: how many samples count, how channel layouts
 * combine, and which gains come out of volume, pan and enclosing groups. Small buffers are built
 * from literal samples, mixed in place by mixAudio and read back as vectors. The RenderObject
 * carries the object's gains and, through groupAudio, the gains of a group into the mixer. The
 * numbers are chosen to be exact in binary, so mixed samples are compared with plain equality.
 */
#include "render/OutputAudioEffect.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Effect;
using Media::AudioBuffer;

// An empty right side makes a mono buffer. The length comes from left alone, so right must be
// empty or exactly as long.
AudioBuffer buffer(const std::vector<float>& left, const std::vector<float>& right = {}) {
    AudioBuffer result;
    result.allocate(static_cast<uint32_t>(left.size()), right.empty() ? 1 : 2);
    std::copy(left.begin(), left.end(), result.getChannel(0));
    if (!right.empty())
        std::copy(right.begin(), right.end(), result.getChannel(1));
    return result;
}

// Copies the first count samples; count is not checked against the buffer's length.
std::vector<float> channel(const AudioBuffer& audio, uint32_t index, uint32_t count) {
    const float* samples = audio.getChannel(index);
    return {samples, samples + count};
}

// A gain source with fixed values in place of a group effect. The enclosing layer is a constant -1
// and a new one is ignored, because the mixer tests need just the two gains.
struct Gains : AudioGainSource {
    AudioGains gains;
    explicit Gains(AudioGains gains) : gains(gains) {}
    float leftGain() const override { return gains.left; }
    float rightGain() const override { return gains.right; }
    int32_t enclosingGroupLayer() const override { return -1; }
    void setEnclosingGroupLayer(int32_t) override {}
};

TEST(AudioMix, ShortObjectLeavesTheRestOfTheMixAlone) {
    AudioBuffer mix = buffer(std::vector<float>(16, 1.0f), std::vector<float>(16, 2.0f));
    AudioBuffer audio = buffer({0.5f, 0.25f, 1, 1, 1}, {1, 1, 1, 1, 1});
    // The object's blocks are sized in groups of eight; put something loud in the spare samples.
    for (uint32_t i = 5; i < 8; ++i)
        audio.getChannel(0)[i] = audio.getChannel(1)[i] = 99.0f;
    // A fresh RenderObject mixes at unity gain: 1 + 0.5 = 1.5 on the left, 2 + 1 = 3 on the right.
    Render::RenderObject render;
    OutputAudioEffect::mixAudio(render, mix, audio);
    // Samples 5 to 7 share the object's last block of eight; they must stay untouched all the same.
    EXPECT_EQ(channel(mix, 0, 8), (std::vector<float>{1.5f, 1.25f, 2, 2, 2, 1, 1, 1}));
    EXPECT_EQ(channel(mix, 1, 8), (std::vector<float>{3, 3, 3, 3, 3, 2, 2, 2}));
    EXPECT_EQ(mix.getChannel(0)[15], 1.0f);
}

TEST(AudioMix, LongObjectIsCutAtTheMixLength) {
    AudioBuffer mix = buffer({0, 0, 0}, {0, 0, 0});
    // Nine samples against a mix of three: the mix keeps its length and takes the first three.
    const AudioBuffer audio = buffer({1, 2, 3, 4, 5, 6, 7, 8, 9});
    Render::RenderObject render;
    OutputAudioEffect::mixAudio(render, mix, audio);
    EXPECT_EQ(channel(mix, 0, 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(channel(mix, 1, 3), (std::vector<float>{1, 2, 3}));
}

TEST(AudioMix, ChannelCombinations) {
    Render::RenderObject render;
    render.leftGain = 0.5f;
    render.rightGain = 0.25f;
    // Mono object into a stereo mix: both sides with their own gain.
    AudioBuffer stereoMix = buffer({0, 0}, {0, 0});
    OutputAudioEffect::mixAudio(render, stereoMix, buffer({1, -1}));
    EXPECT_EQ(channel(stereoMix, 0, 2), (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(channel(stereoMix, 1, 2), (std::vector<float>{0.25f, -0.25f}));
    // Stereo object into a mono mix: gL x left + gR x right.
    AudioBuffer monoMix = buffer({0, 0});
    OutputAudioEffect::mixAudio(render, monoMix, buffer({1, 1}, {4, 0}));
    // 0.5 x 1 + 0.25 x 4 = 1.5, then 0.5 x 1 + 0.25 x 0 = 0.5.
    EXPECT_EQ(channel(monoMix, 0, 2), (std::vector<float>{1.5f, 0.5f}));
    // Mono into mono: the mean of both sides, so unity gains keep the level.
    AudioBuffer mono = buffer({0.5f});
    Render::RenderObject unity;
    OutputAudioEffect::mixAudio(unity, mono, buffer({0.25f}));
    EXPECT_EQ(mono.getChannel(0)[0], 0.75f);
}

TEST(AudioMix, SumsBeyondFullScaleStay) {
    AudioBuffer mix = buffer({0.75f}, {0});
    Render::RenderObject render;
    OutputAudioEffect::mixAudio(render, mix, buffer({0.75f}));
    OutputAudioEffect::mixAudio(render, mix, buffer({0.75f}));
    // Three times 0.75. Clipping to 1.0 at any step would lose level that a later stage could
    // still bring down.
    EXPECT_EQ(mix.getChannel(0)[0], 2.25f);
}

TEST(AudioMix, EmptyObjectChangesNothing) {
    AudioBuffer mix = buffer({0.5f}, {0.5f});
    AudioBuffer empty;
    empty.allocate(0, 2);
    Render::RenderObject render;
    OutputAudioEffect::mixAudio(render, mix, empty);
    EXPECT_EQ(mix.getChannel(0)[0], 0.5f);
}

TEST(AudioGainRules, PanSilencesOrHalvesOneSide) {
    struct Case {
        double volume, pan;
        float left, right;
    } cases[] = {{100, 0, 1, 1},     {100, 100, 0, 1}, {100, -100, 1, 0},
                 {100, 50, 0.5f, 1}, {200, -50, 2, 1}, {0, 30, 0, 0}};
    // Volume 200 with pan -50 gives 2 on the left and 2 x 0.5 = 1 on the right: pan lowers the
    // opposite side and leaves the near side at the volume's gain.
    for (const auto& c : cases) {
        Render::RenderObject render;
        applyVolumeAndPan(render, c.volume, c.pan);
        EXPECT_FLOAT_EQ(render.leftGain, c.left) << c.volume << " " << c.pan;
        EXPECT_FLOAT_EQ(render.rightGain, c.right) << c.volume << " " << c.pan;
    }
    Render::RenderObject movie;
    applyVolume(movie, 50);
    EXPECT_FLOAT_EQ(movie.leftGain, 0.5f);
    EXPECT_FLOAT_EQ(movie.rightGain, 0.5f);
}

TEST(AudioGainRules, GroupControlsMultiply) {
    const Gains outer(groupAudioGains(200, 0, nullptr));
    // The gains of the source passed in are multiplied into the group's own, 2 x 2 = 4. With a
    // null source the group's own gains stand alone.
    const Gains inner(groupAudioGains(200, 0, &outer));
    EXPECT_FLOAT_EQ(inner.gains.left, 4);
    const Gains panned(groupAudioGains(100, 50, nullptr));
    EXPECT_FLOAT_EQ(panned.gains.left, 0.5f);
    EXPECT_FLOAT_EQ(panned.gains.right, 1);

    AudioBuffer mix = buffer({0}, {0});
    Render::RenderObject render;
    render.groupAudio = &inner;
    OutputAudioEffect::mixAudio(render, mix, buffer({0.25f}));
    // The group's 4 reaches the sample: 0.25 x 4 = 1.
    EXPECT_EQ(mix.getChannel(0)[0], 1.0f);
    const Gains silent(groupAudioGains(0, 0, nullptr));
    render.groupAudio = &silent;
    OutputAudioEffect::mixAudio(render, mix, buffer({0.25f}));
    // The silent group adds nothing, so the right side still holds the 1.0 from the mix before.
    EXPECT_EQ(mix.getChannel(1)[0], 1.0f);
}

} // namespace
