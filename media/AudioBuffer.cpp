#include "media/AudioBuffer.h"

#include "core/Error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Media {
namespace {

constexpr uint32_t kBlockBytes = 32;

uint32_t roundUp(uint32_t bytes, uint32_t multiple) {
    return (bytes + multiple - 1) / multiple * multiple;
}

// Bytes of `count` items of `size` bytes; a block that 32 bits cannot size, once rounded up to
// `multiple`, fails as memory that cannot be had.
uint32_t blockBytes(uint32_t count, uint32_t size, uint32_t multiple, const char* place) {
    const uint64_t bytes = uint64_t(count) * size;
    if (bytes > UINT32_MAX - (multiple - 1))
        throw System::Error::fromErrorCode(place, System::Error::OutOfMemory);
    return static_cast<uint32_t>(bytes);
}

// Room for bytes rounded up to a whole multiple, with bytes as the size.
void sizeBlock(System::AlignedBuffer& block, uint32_t bytes, uint32_t multiple) {
    block.allocMemory(roundUp(bytes, multiple));
    block.allocMemory(bytes);
}

// Zeroes `count` samples from `first`; from a block boundary whole groups of eight, tail included.
void zeroSamples(float* channel, uint32_t first, uint32_t count) {
    float* start = channel + first;
    if (reinterpret_cast<uintptr_t>(start) % kBlockBytes == 0)
        count = roundUp(count, AudioBuffer::kBlockSamples);
    std::memset(start, 0, size_t(count) * sizeof(float));
}

int16_t toPcm16(float sample) {
    if (std::isnan(sample))
        return 0;
    const float scaled = std::nearbyint(sample * 32768.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

} // namespace

void AudioBuffer::allocate(uint32_t samples, uint32_t channels) {
    const uint32_t bytes = blockBytes(samples, sizeof(float), kBlockBytes, "Media::AudioBuffer::allocate");
    // Empty until both blocks are there, so that a failed allocation leaves no sample count behind
    // that the blocks cannot hold.
    samples_ = 0;
    channels_ = 0;
    sizeBlock(channel0_, bytes, kBlockBytes);
    if (channels == 2)
        sizeBlock(channel1_, bytes, kBlockBytes);
    else
        channel1_ = System::AlignedBuffer();
    samples_ = samples;
    channels_ = channels;
}

void AudioBuffer::clear() {
    clearTail(0);
}

void AudioBuffer::clearTail(uint32_t from) {
    if (from >= samples_)
        return;
    zeroSamples(getChannel(0), from, samples_ - from);
    if (channels_ == 2)
        zeroSamples(getChannel(1), from, samples_ - from);
}

std::unique_ptr<AudioBuffer> AudioBuffer::clone() const {
    auto copy = std::make_unique<AudioBuffer>();
    copy->allocate(samples_, channels_);
    copy->copyRange(0, *this, 0, samples_);
    return copy;
}

uint32_t AudioBuffer::copyRange(uint32_t destination, const AudioBuffer& source, uint32_t sourceBegin,
                                uint32_t sourceEnd) {
    // Ranges outside either buffer are cut to what both hold.
    sourceEnd = std::min(sourceEnd, source.samples_);
    if (sourceEnd <= sourceBegin || destination >= samples_)
        return destination;
    const uint32_t count = std::min(samples_ - destination, sourceEnd - sourceBegin);
    if (count == 0)
        return destination;
    for (uint32_t channel = 0; channel < 2; ++channel)
        std::memmove(getChannel(channel) + destination, source.getChannel(channel) + sourceBegin,
                     size_t(count) * sizeof(float));
    return destination + count;
}

float* AudioBuffer::getChannel(uint32_t index) {
    auto* block = index == 0 || channels_ == 1 ? channel0_.data() : channel1_.data();
    return reinterpret_cast<float*>(block);
}

const float* AudioBuffer::getChannel(uint32_t index) const {
    const auto* block = index == 0 || channels_ == 1 ? channel0_.data() : channel1_.data();
    return reinterpret_cast<const float*>(block);
}

void AudioBuffer::convertTo(RawAudioBuffer& raw) const {
    const bool monoFloat = raw.channels == 1 && raw.formatTag == 3 && raw.bitsPerSample == 32;
    const bool stereoFloat = raw.channels == 2 && raw.formatTag == 3 && raw.bitsPerSample == 32;
    const bool stereoPcm16 = raw.channels == 2 && raw.formatTag == 1 && raw.bitsPerSample == 16;
    // A block align other than the frame size would write past the data block.
    const bool frameSized = raw.blockAlign == raw.channels * raw.bitsPerSample / 8;
    if ((!monoFloat && !stereoFloat && !stereoPcm16) || !frameSized) {
        throw System::Error::withNoteFormat("Media::AudioBuffer::convertTo", "audio format not supported.",
                                            u"format = %u, bit = %u, ch = %u", raw.formatTag,
                                            raw.bitsPerSample, raw.channels);
    }
    const uint32_t bytes = blockBytes(samples_, raw.blockAlign, 64, "Media::AudioBuffer::convertTo");
    raw.samples = samples_;
    sizeBlock(raw.data, bytes, 64);
    const float* left = getChannel(0);
    const float* right = getChannel(1);
    if (monoFloat) {
        auto* out = reinterpret_cast<float*>(raw.data.data());
        for (uint32_t i = 0; i < samples_; ++i)
            out[i] = left[i] + right[i];
    } else if (stereoFloat) {
        auto* out = reinterpret_cast<float*>(raw.data.data());
        for (uint32_t i = 0; i < samples_; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
    } else {
        auto* out = reinterpret_cast<int16_t*>(raw.data.data());
        for (uint32_t i = 0; i < samples_; ++i) {
            out[2 * i] = toPcm16(left[i]);
            out[2 * i + 1] = toPcm16(right[i]);
        }
    }
}

} // namespace Media
