/*
 * Converts loaded media into the forms kept for playback and drawing. Interleaved PCM is matched
 * by channel count, format tag and bit depth, then split into planar floats. A waveform must be
 * allocated before blocks are written to it; each update reduces one planar block to 128 byte
 * pairs at the place its index gives. Model parts expand their vertices into lists ready to draw.
 */
#include "media/CacheBuffers.h"

#include "core/Error.h"
#include "core/Log.h"
#include "media/VertexList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Media {
namespace {

constexpr float kPcm16Scale = 1.0f / 32768.0f;      // 2^-15
constexpr float kPcm32Scale = 1.0f / 2147483648.0f; // 2^-31

// Built from single bytes, so the result does not depend on the byte order of the machine. Bytes
// 00 80 give -32768, which scales to -1.
int16_t readPcm16(const uint8_t* bytes) {
    return static_cast<int16_t>(uint16_t(bytes[0]) | uint16_t(bytes[1]) << 8);
}

// Three little-endian bytes as the top of a 32-bit signed integer.
int32_t readPcm24(const uint8_t* bytes) {
    // Placing the sample in the top three bytes puts its sign bit at bit 31, so no sign extension
    // is needed and the 32-bit scale fits. FF FF FF becomes -256, which scales to -2^-23.
    const uint32_t word = uint32_t(bytes[0]) << 8 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 24;
    return static_cast<int32_t>(word);
}

// Interleaved integer frames of `size` bytes a channel; `read` gives one sample as a float.
template <typename Read>
void splitFrames(AudioBuffer& out, const uint8_t* bytes, uint32_t frames, uint32_t channels, uint32_t size,
                 Read read) {
    out.allocate(frames, 2);
    float* left = out.getChannel(0);
    float* right = out.getChannel(1);
    for (uint32_t i = 0; i < frames; ++i) {
        // The offset is computed as size_t so that a long block does not overflow 32 bits.
        const uint8_t* frame = bytes + size_t(i) * channels * size;
        left[i] = read(frame);
        right[i] = channels == 2 ? read(frame + size) : left[i];
    }
}

void splitFloat(AudioBuffer& out, const uint8_t* bytes, uint32_t byteCount, uint32_t channels) {
    // The division drops an incomplete frame at the end, so the copies below stay inside the
    // bytes.
    const uint32_t frames = byteCount / (4 * channels);
    out.allocate(frames, channels);
    if (channels == 1) {
        std::memcpy(out.getChannel(0), bytes, size_t(frames) * 4);
        return;
    }
    float* left = out.getChannel(0);
    float* right = out.getChannel(1);
    for (uint32_t i = 0; i < frames; ++i) {
        // Float samples are copied bit for bit: values beyond 1 and NaN pass through, and later
        // readers have to deal with them.
        std::memcpy(&left[i], bytes + size_t(i) * 8, 4);
        std::memcpy(&right[i], bytes + size_t(i) * 8 + 4, 4);
    }
}

} // namespace

AudioBlockBuffer::AudioBlockBuffer(const DecodedAudioBlock& block) {
    const uint8_t* bytes = block.bytes.data();
    const uint32_t n = block.bytes.size();
    const bool stereo = block.channels == 2;
    // Each branch tests this first, which also keeps a channel count of 0 out of the divisions
    // below.
    const bool channelsKnown = block.channels == 1 || stereo;
    if (channelsKnown && block.formatTag == 3 && block.bitsPerSample == 32) {
        splitFloat(*this, bytes, n, block.channels);
        return;
    }
    if (channelsKnown && block.formatTag == 1 && block.bitsPerSample == 16) {
        splitFrames(*this, bytes, n / (2 * block.channels), block.channels, 2,
                    [](const uint8_t* p) { return readPcm16(p) * kPcm16Scale; });
        return;
    }
    if (channelsKnown && block.formatTag == 1 && block.bitsPerSample == 24) {
        splitFrames(*this, bytes, n / (3 * block.channels), block.channels, 3,
                    [](const uint8_t* p) { return static_cast<float>(readPcm24(p)) * kPcm32Scale; });
        return;
    }
    System::Log::warn("Media::AudioBlockBuffer::AudioBlockBuffer",
                      "can not convert audio data. format=%d bit=%d channel=%d", int(block.formatTag),
                      int(block.bitsPerSample), int(block.channels));
    allocate(0, 2);
}

void WaveformBuffer::allocate(uint32_t blocks) {
    // The product is checked in 64 bits because the pair count has to fit the signed 32-bit
    // entries field; 16777215 blocks are the most that pass.
    const uint64_t pairs = uint64_t(blocks) * kPairsPerBlock;
    if (pairs > uint64_t(std::numeric_limits<int32_t>::max()))
        throw System::Error::fromErrorCode("Media::WaveformBuffer::allocate", System::Error::OutOfMemory);
    data.assign(size_t(pairs) * 2, 0);
    entries = static_cast<int32_t>(pairs);
}

uint8_t WaveformBuffer::encode(float value) {
    if (!std::isfinite(value))
        value = 0.0f;
    // Silence encodes as 128, -1 as 0 and 0.5 as 192. A value of 1 would give 256 and is held at
    // 255; the clamp comes before the cast because a float outside the byte range must not be
    // converted.
    return static_cast<uint8_t>(std::clamp(std::trunc((value + 1.0f) * 128.0f), 0.0f, 255.0f));
}

void WaveformBuffer::update(const AudioBuffer* block, uint32_t index) {
    // In 64 bits: a huge index must not wrap into the buffer.
    if ((uint64_t(index) + 1) * kPairsPerBlock > uint64_t(std::max(entries, 0)))
        return;
    uint8_t* pairs = data.data() + size_t(index) * kPairsPerBlock * 2;
    // The zero pair stays distinct from silence, which is written as (128, 128).
    if (!block) {
        std::memset(pairs, 0, kPairsPerBlock * 2);
        return;
    }
    const uint64_t n = block->samples();
    const float* channels[2] = {block->getChannel(0), block->getChannel(1)};
    for (uint32_t k = 0; k < kPairsPerBlock; ++k) {
        // Neighbouring ranges share their bounds, so each sample falls into exactly one pair. With
        // 300 samples the first ranges are 0 to 2, 2 to 4 and 4 to 7. With fewer than 128 samples
        // some ranges are empty and come out as silence.
        const uint64_t begin = k * n / kPairsPerBlock;
        const uint64_t end = (k + 1) * n / kPairsPerBlock;
        // Both start at 0, so the pair encloses the zero line even when all samples of its range
        // lie on one side.
        float low = 0.0f;
        float high = 0.0f;
        for (const float* channel : channels) {
            for (uint64_t i = begin; i < end; ++i) {
                const float v = std::isfinite(channel[i]) ? channel[i] : 0.0f;
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
        pairs[2 * k] = encode(low);
        pairs[2 * k + 1] = encode(high);
    }
}

std::shared_ptr<VertexList> ModelObject::makeVertexList(bool textured) const {
    if (textured) {
        auto list = std::make_shared<VertexListTrianglePosUvNorm>();
        // The list takes the normal before u and v, the other way round from ModelVertex, so the
        // fields are passed one by one.
        for (const ModelVertex& v : vertices)
            list->vertices.push_back({v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, 1.0f, 0.0f});
        return list;
    }
    auto list = std::make_shared<VertexListTrianglePosColorNorm>();
    for (const ModelVertex& v : vertices)
        list->vertices.push_back({v.x, v.y, v.z, v.nx, v.ny, v.nz, color[0], color[1], color[2], alpha});
    return list;
}

// The lists hold copies of positions, colour and alpha. After a change to the vertices, colour,
// alpha or texture name they are out of date until this runs again.
void ModelObject::buildVertexLists() {
    coloredList = makeVertexList(false);
    texturedList = texture.empty() ? nullptr : makeVertexList(true);
}

} // namespace Media
