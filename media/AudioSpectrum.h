#pragma once

#include "media/AudioBuffer.h"

#include <array>
#include <cstdint>
#include <vector>

// Sound turned into levels for drawing and scripts, on a scale of 0 ... 32767. Runs on the calling
// thread with its own temporaries. NaN and infinite samples count as 0.
namespace Media::AudioSpectrum {

constexpr uint32_t kTransformSize = 2048;
constexpr uint32_t kBins = kTransformSize / 2;
constexpr uint32_t kBands = 512;

// Smoothed band levels on a logarithmic frequency scale, min(bands, 1024) of them; none when bands < 1.
// Every 2048-sample block of both channels is analysed and the peaks kept.
std::vector<float> spectrum(const AudioBuffer& audio, int32_t bands);

// The 1024 magnitudes of the last (whole or partial, wrapped) 2048-sample block of the channels' sum.
std::vector<float> fourier(const AudioBuffer& audio);

// The bin edges of the 512 bands, in bins: 2 x 384^(b/512) + 256 x (b/512)^9.
const std::array<float, kBands + 1>& bandEdges();

// The unnormalised 2048-point transform of real samples, in place: re holds the samples on entry.
void transform(std::array<float, kTransformSize>& re, std::array<float, kTransformSize>& im);

} // namespace Media::AudioSpectrum
