#pragma once

#include "core/Buffer.h"

#include <cstdint>
#include <memory>

namespace Media {

// One interleaved block of PCM for the edges of the program (export, player).
struct RawAudioBuffer {
    System::AlignedBuffer data; // samples x blockAlign bytes
    uint32_t samples = 0;
    uint32_t blockAlign = 0; // bytes per frame
    uint32_t formatTag = 0;  // 1 integer PCM, 3 IEEE float
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
};

// Planar 32-bit float audio with one or two channels, each in its own 32-byte aligned block that is
// sized in whole groups of eight samples, so sample loops may run over the rounded tail. A buffer is
// used by one thread at a time and handed on uniquely owned.
class AudioBuffer {
public:
    static constexpr uint32_t kBlockSamples = 8;

    // Sizes the channel blocks; a block already large enough keeps its contents.
    void allocate(uint32_t samples, uint32_t channels);
    void clear();
    void clearTail(uint32_t from);
    std::unique_ptr<AudioBuffer> clone() const;
    // Copies [sourceBegin, sourceEnd) of the source to `destination`; returns the index after the last
    // sample written.
    uint32_t copyRange(uint32_t destination, const AudioBuffer& source, uint32_t sourceBegin,
                       uint32_t sourceEnd);
    // A one-channel buffer answers channel 0 for channel 1.
    float* getChannel(uint32_t index);
    const float* getChannel(uint32_t index) const;
    // Fills a raw buffer whose channels, format tag, bits and block align the caller has set.
    void convertTo(RawAudioBuffer& raw) const;

    uint32_t channels() const { return channels_; }
    uint32_t samples() const { return samples_; }
    const System::AlignedBuffer& channelBlock(uint32_t index) const {
        return index == 0 ? channel0_ : channel1_;
    }

private:
    System::AlignedBuffer channel0_;
    System::AlignedBuffer channel1_; // empty with one channel; released before channel 0
    uint32_t channels_ = 0;
    uint32_t samples_ = 0;
};

using AudioBufferPtr = std::unique_ptr<AudioBuffer>;

} // namespace Media
