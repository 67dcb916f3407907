/*
 * Compares Media::AudioSpectrum with results worked out independently: transform and fourier
 * against a slow double-precision transform, spectrum against band levels computed by hand. Input
 * comes from a seeded generator or a sine and is packed by makeAudio into an AudioBuffer of one or
 * two channels. fourier gives 1024 bin magnitudes; spectrum gives smoothed levels of 512 bands,
 * resampled to the count asked for. Where two inputs must be treated alike, results are compared
 * exactly.
 */
#include "media/AudioSpectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using Media::AudioBuffer;
namespace Spectrum = Media::AudioSpectrum;

constexpr uint32_t kSize = Spectrum::kTransformSize;

// A fixed pseudo-random signal in -0.5 ... 0.5.
std::vector<float> noise(uint32_t count, uint32_t seed) {
    // The state wraps modulo 2^32, which unsigned arithmetic defines. Its upper 24 bits fit a
    // float exactly, so a seed gives the same samples on each run.
    std::vector<float> out(count);
    uint32_t state = seed;
    for (float& v : out) {
        state = state * 1664525u + 1013904223u;
        v = float(state >> 8) / float(1u << 24) - 0.5f;
    }
    return out;
}

// The plain transform, in double precision: |Σ x[j] exp(2πi·jk/2048)| for k < 1024.
std::vector<double> plainMagnitudes(const std::vector<float>& x) {
    // Takes 1024 * 2048 steps, slow but simple enough to serve as the reference. Half the bins
    // suffice because real input gives mirrored magnitudes in the other half.
    std::vector<double> out(kSize / 2);
    for (uint32_t k = 0; k < kSize / 2; ++k) {
        std::complex<double> sum;
        for (uint32_t j = 0; j < kSize; ++j)
            sum += double(x[j]) * std::polar(1.0, 2 * std::numbers::pi * double(j) * k / kSize);
        out[k] = std::abs(sum);
    }
    return out;
}

AudioBuffer makeAudio(const std::vector<float>& left, const std::vector<float>* right) {
    AudioBuffer audio;
    audio.allocate(static_cast<uint32_t>(left.size()), right ? 2 : 1);
    std::copy(left.begin(), left.end(), audio.getChannel(0));
    if (right)
        std::copy(right->begin(), right->end(), audio.getChannel(1));
    return audio;
}

TEST(AudioSpectrum, TransformMatchesAPlainTransform) {
    for (uint32_t seed : {1u, 77u}) {
        const std::vector<float> x = noise(kSize, seed);
        std::array<float, kSize> re;
        std::array<float, kSize> im{};
        std::copy(x.begin(), x.end(), re.begin());
        Spectrum::transform(re, im);
        const std::vector<double> expected = plainMagnitudes(x);
        for (uint32_t k = 0; k < kSize / 2; ++k)
            EXPECT_NEAR(std::hypot(re[k], im[k]), expected[k], 2e-3) << "seed " << seed << " bin " << k;
    }
}

// fourier analyses the last block of the channels' sum, wrapped around to the start.
TEST(AudioSpectrum, FourierTakesTheLastBlockWrapped) {
    // With 5000 samples the last block starts at 4096, holds 904 samples up to 4999 and takes the
    // other 1144 from the start of the buffer, so j = 904 maps to 0. With exactly 4096 the last
    // block is the full second one, not an empty third.
    struct Case {
        const char* name;
        uint32_t samples;
        bool stereo;
        std::function<uint32_t(uint32_t)> source; // index of x[j] in the buffer
    } cases[] = {
        {"2048 stereo", 2048, true, [](uint32_t j) { return j; }},
        {"1000 repeated", 1000, true, [](uint32_t j) { return j % 1000; }},
        {"5000: 4096 ... 4999 then 0 ... 1143", 5000, true,
         [](uint32_t j) { return j < 904 ? 4096 + j : j - 904; }},
        {"4096: the second block", 4096, true, [](uint32_t j) { return 2048 + j; }},
        {"one channel counts twice", 1500, false, [](uint32_t j) { return j % 1500; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> left = noise(c.samples, 3);
        const std::vector<float> right = noise(c.samples, 4);
        const AudioBuffer audio = makeAudio(left, c.stereo ? &right : nullptr);
        std::vector<float> mixed(kSize);
        for (uint32_t j = 0; j < kSize; ++j) {
            const uint32_t i = c.source(j);
            mixed[j] = left[i] + (c.stereo ? right[i] : left[i]);
        }
        const std::vector<double> expected = plainMagnitudes(mixed);
        const std::vector<float> result = Spectrum::fourier(audio);
        ASSERT_EQ(result.size(), 1024u);
        for (uint32_t k = 0; k < 1024; ++k)
            EXPECT_NEAR(result[k], std::min(48 * expected[k], 32767.0), 0.5) << k;
    }
}

// bin is the number of whole cycles in 2048 samples, so a full block puts the tone into that one
// bin, with magnitude amplitude * 1024, and only rounding error into the others.
std::vector<float> sine(uint32_t count, double amplitude, uint32_t bin) {
    std::vector<float> out(count);
    for (uint32_t j = 0; j < count; ++j)
        out[j] = float(amplitude * std::sin(2 * std::numbers::pi * bin * j / kSize));
    return out;
}

TEST(AudioSpectrum, FourierOfASineAndItsClamp) {
    const std::vector<float> silence(kSize, 0.0f);
    // The factor 48 gives 48 * 0.5 * 1024 = 24576 for the first tone; the second would reach 49152
    // and is held at 32767. The silent right channel keeps the sum equal to the tone, where a
    // one-channel buffer would double it.
    for (const auto& [amplitude, peak] : {std::pair{0.5, 24576.0f}, std::pair{1.0, 32767.0f}}) {
        const std::vector<float> tone = sine(kSize, amplitude, 64);
        const std::vector<float> result = Spectrum::fourier(makeAudio(tone, &silence));
        for (uint32_t k = 0; k < 1024; ++k)
            EXPECT_NEAR(result[k], k == 64 ? peak : 0.0f, k == 64 ? 1.0f : 0.5f) << amplitude << " bin " << k;
    }
    EXPECT_EQ(Spectrum::fourier(AudioBuffer()), std::vector<float>(1024, 0.0f));
}

// NaN and infinite samples count as 0 in both analyses.
TEST(AudioSpectrum, SamplesThatAreNotFiniteCountAsZero) {
    std::vector<float> clean = sine(3000, 0.25, 100);
    std::vector<float> dirty = clean;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // clean holds a plain 0 where dirty holds a bad value, so the results must match exactly. A
    // NaN reaching the transform would spread through its sums into the bins.
    for (uint32_t i = 0; i < 3; ++i) {
        clean[10 + 900 * i] = 0.0f;
        dirty[10 + 900 * i] = bad[i];
    }
    const AudioBuffer cleanAudio = makeAudio(clean, nullptr);
    const AudioBuffer dirtyAudio = makeAudio(dirty, nullptr);
    EXPECT_EQ(Spectrum::fourier(dirtyAudio), Spectrum::fourier(cleanAudio));
    EXPECT_EQ(Spectrum::spectrum(dirtyAudio, 256), Spectrum::spectrum(cleanAudio, 256));
}

TEST(AudioSpectrum, BandsRunFromBinTwoToHalfTheRate) {
    // 513 edges bound 512 bands, measured in bins: edge b is 2 * 384^t + 256 * t^9 with t = b /
    // 512. That gives 2 at the bottom and 768 + 256 = 1024 at the top, which must not be passed
    // because bin 1023 is the last.
    const auto& edges = Spectrum::bandEdges();
    EXPECT_FLOAT_EQ(edges[0], 2.0f);
    EXPECT_NEAR(edges[512], 1024.0f, 0.05f);
    EXPECT_LE(edges[512], 1024.0f);
    for (uint32_t b : {1u, 100u, 315u, 400u, 511u}) {
        const double t = b / 512.0;
        EXPECT_NEAR(edges[b], 2 * std::pow(384.0, t) + 256 * std::pow(t, 9), 0.01 * edges[b]) << b;
    }
    // Counts the leading bands narrower than one bin. The tone test searches from band 320, where
    // the bands are wide enough to hold a whole bin.
    uint32_t narrow = 0;
    while (narrow < 512 && edges[narrow + 1] - edges[narrow] < 1.0f)
        ++narrow;
    EXPECT_EQ(narrow, 315u);
    for (uint32_t b = narrow; b < 512; ++b)
        EXPECT_GE(edges[b + 1] - edges[b], 1.0f) << b;
}

TEST(AudioSpectrum, CountsAndSilence) {
    const AudioBuffer silence = makeAudio(std::vector<float>(5000, 0.0f), nullptr);
    const std::pair<int32_t, size_t> cases[] = {{-5, 0},    {0, 0},       {1, 1},      {15, 15},
                                                {16, 16},   {64, 64},     {128, 128},  {512, 512},
                                                {700, 700}, {1024, 1024}, {2000, 1024}};
    for (const auto& [requested, size] : cases)
        EXPECT_EQ(Spectrum::spectrum(silence, requested), std::vector<float>(size, 0.0f)) << requested;
    EXPECT_EQ(Spectrum::spectrum(AudioBuffer(), 32), std::vector<float>(32, 0.0f));
}

TEST(AudioSpectrum, OneChannelIsAnalysedAsTwoEqualChannels) {
    const std::vector<float> left = noise(4500, 9);
    for (int32_t count : {10, 64, 300, 1024}) {
        EXPECT_EQ(Spectrum::spectrum(makeAudio(left, nullptr), count),
                  Spectrum::spectrum(makeAudio(left, &left), count))
            << count;
    }
}

// A quiet tone filling one whole bin of a wide band: that band's level L = 48 x |X| - 64, every other
// band 0. Smoothing over bands makes 2L/4 and L/4 of its neighbours; the final smoothing then weighs them.
TEST(AudioSpectrum, AToneInOneBandThroughBothSmoothings) {
    const auto& edges = Spectrum::bandEdges();
    // A bin inside band b, with b - 1 ... b + 1 in one group of eight for the 64-band resampling.
    uint32_t bin = 0;
    uint32_t band = 0;
    for (uint32_t b = 320; b < 510 && bin == 0; ++b) {
        const auto first = static_cast<uint32_t>(std::ceil(edges[b]));
        // The first condition asks for a whole bin between the band's edges. The second looks at
        // b's place in its group of eight, since floor((64 b + 256) / 512) equals floor((b + 4) /
        // 8); places 0 and 7 would put a neighbour into another group.
        if (first + 1 <= edges[b + 1] && (b + 4) % 8 >= 1 && (b + 4) % 8 <= 6) {
            bin = first;
            band = b;
        }
    }
    ASSERT_NE(bin, 0u);
    const double amplitude = 0.01;
    const float level = float(48 * amplitude * 1024 - 64); // 427.52
    const std::vector<float> silence(kSize, 0.0f);
    const AudioBuffer audio = makeAudio(sine(kSize, amplitude, bin), &silence);

    // 512 bands: triangular weights 5, 4, 3, 2, 1 over ±4 bands (sum 25).
    const std::vector<float> bands = Spectrum::spectrum(audio, 512);
    // After the first smoothing three bands hold L/4, L/2, L/4. The centre gathers 5 * L/2 plus 4
    // * L/4 from either side, 1923.84 / 25 or about 76.95. Five bands away only the outermost
    // weight 1 still touches an L/4; six away nothing does, hence the exact 0.
    EXPECT_NEAR(bands[band], (5 * level / 2 + 2 * 4 * level / 4) / 25, 0.05f);
    EXPECT_NEAR(bands[band + 1], (4 * level / 2 + 5 * level / 4 + 3 * level / 4) / 25, 0.05f);
    EXPECT_NEAR(bands[band + 5], (1 * level / 4) / 25, 0.05f);
    EXPECT_EQ(bands[band + 6], 0.0f);
    EXPECT_EQ(bands[band - 6], 0.0f);

    // 64 bands: band j goes to floor((64 j + 256) / 512), the peak of a group kept; weights 128, 512, 128.
    const uint32_t group = (64 * band + 256) / 512;
    const std::vector<float> coarse = Spectrum::spectrum(audio, 64);
    // The three smoothed bands share one group, whose peak is L/2 = 213.76. The weights sum to
    // 768, so the group keeps two thirds, about 142.51, and each neighbour gets a sixth, about
    // 35.63.
    EXPECT_NEAR(coarse[group], 512 * level / 2 / 768, 0.05f);
    EXPECT_NEAR(coarse[group + 1], 128 * level / 2 / 768, 0.05f);
    EXPECT_NEAR(coarse[group - 1], 128 * level / 2 / 768, 0.05f);
    EXPECT_EQ(coarse[group + 2], 0.0f);

    // 1024 values interpolate between bands: 2b is band b itself before the final smoothing.
    const std::vector<float> fine = Spectrum::spectrum(audio, 1024);
    EXPECT_EQ(std::max_element(fine.begin(), fine.end()) - fine.begin(), 2 * band);
}

} // namespace
