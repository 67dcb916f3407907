/*
 * Turns planar audio into levels for drawing. Both public analyses cut the signal into 2048-sample
 * blocks, wrap a short last block round to the start of the signal and run the same in-place
 * transform. The spectrum path takes bin powers per block and channel, lifts dips, and folds them
 * into one array of band peaks; only after the last block are these smoothed, resampled to the
 * wanted count and smoothed again. The Fourier path skips the bands and returns scaled magnitudes
 * of the last block alone. The band edges are a table built on first use and then shared.
 */
#include "media/AudioSpectrum.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Media::AudioSpectrum {
namespace {

using Samples = std::array<float, kTransformSize>;
// One bin more than the transform gives, kept at 0, so the top band edge may read it.
using Powers = std::array<float, kBins + 1>;

constexpr float kMaxLevel = 32767.0f;
constexpr float kStepAngle = 0.0030679617f; // 2π / 2048

// Shifts the low bits out of value and into out, so the first one read ends up highest: 1 in 11
// bits gives 1024, 3 gives 1536.
uint32_t reverseBits(uint32_t value, uint32_t bits) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < bits; ++i, value >>= 1)
        out = out << 1 | (value & 1);
    return out;
}

float finite(float sample) {
    return std::isfinite(sample) ? sample : 0.0f;
}

float level(float value) {
    return std::clamp(value, 0.0f, kMaxLevel);
}

// The wrapped block of 2048 from `start` of a signal of `count` samples.
template <typename Sample> void fillBlock(Samples& x, uint32_t start, uint32_t count, Sample sample) {
    // The count must not be 0, as it is the divisor; both callers see to that. The sum is made in
    // 64 bits so that a start near the top of the 32-bit range cannot wrap before the remainder is
    // taken. A signal of 3 samples is read as 0, 1, 2, 0, 1, 2 and so on.
    for (uint32_t j = 0; j < kTransformSize; ++j)
        x[j] = finite(sample(uint32_t((uint64_t(start) + j) % count)));
}

Powers powersOf(const Samples& x) {
    Samples re = x;
    Samples im{};
    transform(re, im);
    Powers power{};
    // For real input the upper half of the transform mirrors the lower, so the first 1024 bins are
    // enough. The extra entry keeps its 0.
    for (uint32_t k = 0; k < kBins; ++k)
        power[k] = re[k] * re[k] + im[k] * im[k];
    return power;
}

// A bin below both neighbours is raised to the lower of them.
void fillDips(Powers& power) {
    // The comparison reads a copy, so a raised bin does not lift the next one in turn. Powers 9,
    // 1, 4 become 9, 4, 4, while a bin above either neighbour keeps its value.
    const Powers before = power;
    for (uint32_t k = 1; k <= 510; ++k)
        power[k] = std::max(before[k], std::min(before[k - 1], before[k + 1]));
}

// The power of P taken as a step function over [low, high).
float bandPower(const Powers& power, float low, float high) {
    const float width = high - low;
    const auto first = static_cast<uint32_t>(low);
    // A band narrower than a bin, as the lowest ones are, blends two bins by where its low edge
    // lies. From 2.25 to 2.75, f is 0.75 and the result is 0.5 x (0.75 x P[2] + 0.25 x P[3]).
    if (width < 1.0f) {
        const float f = float(first) + 1.0f - low;
        return width * (f * power[first] + (1.0f - f) * power[first + 1]);
    }
    float sum = 0.0f;
    uint32_t whole = first;
    // A wider band adds the part of its first bin, the whole bins and the part of its last. From
    // 2.5 to 5.25 that is 0.5 x P[2] + P[3] + P[4] + 0.25 x P[5]. With a low edge on a bin
    // boundary the first bin already counts as whole.
    if (low != float(first)) {
        sum += (float(first) + 1.0f - low) * power[first];
        whole = first + 1;
    }
    const auto last = static_cast<uint32_t>(high);
    for (uint32_t k = whole; k < last; ++k)
        sum += power[k];
    return sum + (high - float(last)) * power[last];
}

void takePeaks(std::array<float, kBands>& peaks, const Powers& power) {
    const auto& edges = bandEdges();
    for (uint32_t b = 0; b < kBands; ++b) {
        // The offset works as a floor: a band whose root of power is below 64 / 48, about 1.33,
        // goes negative and is clamped to 0.
        const float value = 48.0f * std::sqrt(bandPower(power, edges[b], edges[b + 1])) - 64.0f;
        peaks[b] = std::max(peaks[b], level(value));
    }
}

// Weights 1, 2, 1 over the neighbours inside the bands; one band more, at 0, for the resampling.
std::array<float, kBands + 1> smoothBands(const std::array<float, kBands>& peaks) {
    std::array<float, kBands + 1> out{};
    for (uint32_t b = 0; b < kBands; ++b) {
        float sum = 2.0f * peaks[b];
        float weights = 2.0f;
        if (b > 0) {
            sum += peaks[b - 1];
            weights += 1.0f;
        }
        if (b + 1 < kBands) {
            sum += peaks[b + 1];
            weights += 1.0f;
        }
        // Dividing by the weights in use keeps the end bands on the same scale: band 0 is (2 x p0
        // + p1) / 3, an inner band is divided by 4.
        out[b] = sum / weights;
    }
    return out;
}

std::vector<float> resample(const std::array<float, kBands + 1>& smooth, uint32_t n) {
    std::vector<float> out(n, 0.0f);
    if (n <= kBands) {
        for (uint32_t j = 0; j < kBands; ++j) {
            // With no more values than bands, each band goes to its nearest slot and the largest
            // one there wins. For n = 256, bands 1 and 2 both land in slot 1; band 511 rounds to
            // 256, outside the result, and is left out.
            const uint32_t t = (n * j + 256) / kBands;
            if (t < n)
                out[t] = std::max(out[t], smooth[j]);
        }
        return out;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // With more values than bands, neighbours are interpolated. For n = 1024, value 1 lies at
        // 0.5, halfway between bands 0 and 1; value 1023 lies at 511.5 and reads the extra zero
        // entry.
        const double x = double(i) * kBands / n;
        const auto lower = static_cast<uint32_t>(x);
        const auto f = static_cast<float>(double(lower) + 1.0 - x);
        out[i] = f * smooth[lower] + (1.0f - f) * smooth[lower + 1];
    }
    return out;
}

// The weighted mean over neighbours inside 0 ... n - 1; `weight` of a distance d, for |d| <= reach.
template <typename Weight>
std::vector<float> smoothValues(const std::vector<float>& values, int32_t reach, Weight weight) {
    const auto n = static_cast<int32_t>(values.size());
    std::vector<float> out(values.size());
    for (int32_t i = 0; i < n; ++i) {
        float sum = 0.0f;
        float weights = 0.0f;
        // The bounds on d keep i + d inside the values, and the division by the weights met makes
        // up for neighbours cut off at the ends.
        for (int32_t d = std::max(-reach, -i); d <= reach && i + d < n; ++d) {
            const float w = weight(d);
            sum += w * values[size_t(i + d)];
            weights += w;
        }
        out[size_t(i)] = sum / weights;
    }
    return out;
}

std::vector<float> finalSmoothing(const std::vector<float>& values) {
    const auto n = static_cast<int32_t>(values.size());
    // The window widens with the count: 256 values give reach 2 and weights 1, 2, 3, 2, 1. Below
    // 128 the reach stays 1 and only the side weight shrinks, 128 against 512 for n = 64. At 128
    // both formulas give the ratio 1 : 2 : 1, so there is no jump. Fewer than 16 values pass
    // unchanged.
    if (n >= 128) {
        const int32_t reach = n / 128;
        return smoothValues(values, reach, [reach](int32_t d) { return float(reach + 1 - std::abs(d)); });
    }
    if (n >= 16) {
        const float side = 2.0f * float(n);
        return smoothValues(values, 1, [side](int32_t d) { return d == 0 ? 512.0f : side; });
    }
    return values;
}

} // namespace

const std::array<float, kBands + 1>& bandEdges() {
    // A local static is initialised once even when several threads arrive together. The edges run
    // from 2 to 1024, so bins 0 and 1 lie below the lowest band.
    static const std::array<float, kBands + 1> edges = [] {
        std::array<float, kBands + 1> out{};
        float growth = 1.0f; // 384^(b/512), one factor per band
        for (uint32_t b = 0; b <= kBands; ++b) {
            const float t = float(b) / float(kBands);
            const float t2 = t * t;
            const float t8 = t2 * t2 * t2 * t2;
            out[b] = 2.0f * growth + 256.0f * t8 * t;
            growth *= 1.01169014f;
        }
        // The top edge is half the rate; rounding of the product must not carry it past the last bin.
        out[kBands] = std::min(out[kBands], float(kBins));
        return out;
    }();
    return edges;
}

// Reordering the input by reversed bits first lets the butterflies leave the bins in natural
// order. The passes then join groups of 2, 4 and so on up to 2048.
void transform(Samples& re, Samples& im) {
    for (uint32_t j = 0; j < kTransformSize; ++j) {
        const uint32_t r = reverseBits(j, 11);
        // Swapping only when j is the smaller index exchanges each pair once; without the test the
        // second visit would undo the first.
        if (j < r) {
            std::swap(re[j], re[r]);
            std::swap(im[j], im[r]);
        }
    }
    for (uint32_t span = 2; span <= kTransformSize; span *= 2) {
        const uint32_t half = span / 2;
        for (uint32_t g = 0; g * span < kTransformSize; ++g) {
            // The angle is the same for a whole group, so sine and cosine are computed once per
            // group. In the first pass group 1 gives 512 steps, a quarter turn, and joins input
            // samples 512 and 1536. The turn is positive, which for real input leaves the powers
            // as they would be with a negative one.
            const float angle = float(reverseBits(g, 10)) * kStepAngle;
            const float wr = std::cos(angle);
            const float wi = std::sin(angle);
            for (uint32_t k = g * span; k < g * span + half; ++k) {
                const float ar = re[k], ai = im[k];
                const float br = re[k + half], bi = im[k + half];
                re[k] = ar + br;
                im[k] = ai + bi;
                const float dr = ar - br, di = ai - bi;
                re[k + half] = dr * wr - di * wi;
                im[k + half] = dr * wi + di * wr;
            }
        }
    }
}

std::vector<float> spectrum(const AudioBuffer& audio, int32_t bands) {
    if (bands < 1)
        return {};
    const uint32_t n = std::min(uint32_t(bands), kBins);
    const uint32_t count = audio.samples();
    std::array<float, kBands> peaks{};
    Samples x;
    // A 64-bit start lets the loop end for counts near the 32-bit limit. 5000 samples give blocks
    // at 0, 2048 and 4096, the last wrapping after 904 samples. With no samples the peaks stay 0
    // and n zeros come back.
    for (uint64_t start = 0; start < count; start += kTransformSize) {
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const float* samples = audio.getChannel(channel);
            fillBlock(x, uint32_t(start), count, [samples](uint32_t i) { return samples[i]; });
            Powers power = powersOf(x);
            fillDips(power);
            takePeaks(peaks, power);
        }
    }
    return finalSmoothing(resample(smoothBands(peaks), n));
}

std::vector<float> fourier(const AudioBuffer& audio) {
    const uint32_t count = audio.samples();
    std::vector<float> out(kBins, 0.0f);
    if (count == 0)
        return out;
    const float* left = audio.getChannel(0);
    const float* right = audio.getChannel(1);
    // Subtracting 1 keeps a full last block: 2048 samples start at 0, 5000 at 4096.
    const uint32_t start = (count - 1) / kTransformSize * kTransformSize;
    Samples re;
    // Each channel is made finite before the addition, so a NaN in one does not wipe out the
    // other. One-channel audio is added to itself and counts double.
    fillBlock(re, start, count, [left, right](uint32_t i) { return finite(left[i]) + finite(right[i]); });
    Samples im{};
    transform(re, im);
    for (uint32_t k = 0; k < kBins; ++k)
        out[k] = level(48.0f * std::sqrt(re[k] * re[k] + im[k] * im[k]));
    return out;
}

} // namespace Media::AudioSpectrum
