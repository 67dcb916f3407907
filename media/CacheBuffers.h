#pragma once

#include "core/Buffer.h"
#include "media/AudioBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The cached forms of audio, waveforms and models. Made by one loader thread, then shared read-only.
namespace Media {

class VertexList;

// One decoded block of a file's audio track as a reader hands it over: interleaved PCM.
struct DecodedAudioBlock {
    System::AlignedBuffer bytes; // size = the byte count
    uint32_t formatTag = 0;      // 1 integer PCM, 3 IEEE float
    uint32_t samples = 0;        // frames; the conversion goes by the byte count
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
};

// One block of a file track or a scene, planar. Integer mono blocks become two equal channels; float
// mono stays one channel. A format it cannot convert gives an empty two-channel buffer and a WARN line.
struct AudioBlockBuffer : AudioBuffer {
    AudioBlockBuffer() = default;
    explicit AudioBlockBuffer(const DecodedAudioBlock& block);

    // What the audio cache counts: channels x the bytes of channel 0.
    uint64_t cacheSize() const { return uint64_t(channels()) * channelBlock(0).size(); }
};

// The peak pairs of an audio track that the timeline draws: per block of a file, 128 pairs of encoded
// (minimum, maximum). A pair whose block was not available is (0, 0). Blocks of one buffer may be
// updated from different threads; they touch disjoint bytes.
struct WaveformBuffer {
    static constexpr uint32_t kPairsPerBlock = 128;

    std::vector<uint8_t> data; // pairs (minimum byte, maximum byte)
    int32_t entries = 0;       // pairs: blocks x 128

    // Room for `blocks` blocks, all pairs (0, 0).
    void allocate(uint32_t blocks);
    // Fills the pairs of block `index` from `block`, or zeroes them when there is none; an index past
    // the buffer changes nothing.
    void update(const AudioBuffer* block, uint32_t index);
    // clamp(trunc((v + 1) x 128), 0, 255); NaN and infinities count as 0.
    static uint8_t encode(float value);
};

// One corner of a model triangle.
struct ModelVertex {
    float x, y, z;
    float u, v;
    float nx, ny, nz;
};

// One part of a model: a flat triangle list with one material.
struct ModelObject {
    // The entry of the sampler list the part draws with: linear, wrapping.
    static constexpr size_t kSampler = 2;

    std::vector<ModelVertex> vertices; // three per triangle
    std::u16string texture;            // empty: the part is drawn in its colour
    std::array<float, 3> color{0.5f, 0.5f, 0.5f};
    float alpha = 1.0f;
    std::array<float, 3> scale{100.0f, 100.0f, 100.0f}; // one model unit is drawn as 100 pixels
    // What the part draws with, built once with the model: the coloured list always (a texture that does
    // not load draws the colour), the textured one only for a part with a texture.
    std::shared_ptr<VertexList> coloredList;
    std::shared_ptr<VertexList> texturedList;

    // Coloured vertices with the part's colour and alpha; textured ones carry u, v and opacity 1, the
    // part's alpha then goes to the whole drawing.
    std::shared_ptr<VertexList> makeVertexList(bool textured) const;
    // Fills coloredList and texturedList from the vertices.
    void buildVertexLists();
};

// A loaded 3D model; what the model cache counts is the vertex bytes of its objects.
struct ModelBuffer {
    std::vector<ModelObject> objects;
    uint64_t vertexBytes = 0;
};

} // namespace Media
