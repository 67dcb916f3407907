#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Component {

// The audio level of both channels as the level meter shows it, in dB from -60 to 60.
struct LevelMeterValue {
    static constexpr float kFloor = -60.0f;
    static constexpr float kCeiling = 60.0f;

    struct Channel {
        float level = kFloor;    // the bar
        float average = kFloor;  // the rms mark
        float peakHold = kFloor; // the coloured mark
        float spare = kFloor;
    };

    // 20 log10 of the amplitude, held to the range; the floor for silence.
    static float decibels(float amplitude);
    // The bar and the peak hold from the peak, the average and the spare value from the rms.
    void setChannel(size_t channel, float peak, float rms);

    int32_t frame = 0;
    std::array<Channel, 2> channels;
};

// The peak and rms of one channel's samples.
struct SampleLevels {
    float peak = 0.0f; // the largest sample value, not the largest magnitude; never below 0
    float rms = 0.0f;
};

SampleLevels measureSamples(const float* samples, uint32_t count);

} // namespace Component
