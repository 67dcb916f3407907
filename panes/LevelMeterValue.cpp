/*
 * Reduces samples to a peak and an rms and converts both to the clamped dB values of a meter
 * channel.
 */
#include "panes/LevelMeterValue.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Component {

float LevelMeterValue::decibels(float amplitude) {
    // Written as a negation so that NaN also gives the floor. An amplitude of 1 gives 0 dB, 0.5
    // about -6 dB.
    if (!(amplitude > 0.0f))
        return kFloor;
    return std::clamp(20.0f * std::log10(amplitude), kFloor, kCeiling);
}

void LevelMeterValue::setChannel(size_t channel, float peak, float rms) {
    assert(channel < channels.size());
    Channel& c = channels[channel];
    c.level = c.peakHold = decibels(peak);
    c.average = c.spare = decibels(rms);
}

SampleLevels measureSamples(const float* samples, uint32_t count) {
    SampleLevels levels;
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        levels.peak = std::max(levels.peak, samples[i]);
        // Summed in double so that small squares still count in a long run.
        sum += double(samples[i]) * double(samples[i]);
    }
    if (sum > 0.0)
        levels.rms = float(std::sqrt(sum / double(std::max(count, 1u))));
    return levels;
}

} // namespace Component
