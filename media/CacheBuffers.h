#pragma once

#include "media/AudioBuffer.h"

#include <cstdint>
#include <vector>

// The cached forms of audio, waveforms and models. Made by one loader thread, then shared read-only.
namespace Media {

// One second of decoded audio of a file track or a scene.
struct AudioBlockBuffer {
    AudioBuffer audio;
    uint32_t sampleRate = 0;

    // What the audio cache counts: channels x the bytes of channel 0.
    uint64_t cacheSize() const { return uint64_t(audio.channels()) * audio.channelBlock(0).size(); }
};

// The peak pairs of an audio track that the timeline draws, 128 pairs (256 bytes) per second.
struct WaveformBuffer {
    static constexpr uint32_t kPairsPerBlock = 128;

    std::vector<uint8_t> data;
    uint32_t blocks = 0;
};

// A loaded 3D model; what the model cache counts is the vertex bytes of its objects.
struct ModelBuffer {
    uint64_t vertexBytes = 0;
};

} // namespace Media
